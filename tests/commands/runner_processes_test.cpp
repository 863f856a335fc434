// Several headless runners of the same user on one data folder at once, as
// the desktop program and a script (or two desktop sessions) would be.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "core/byte_view.h"
#include "json/codec.h"
#include "runner_process.h"
#include "temp_profile.h"
#include "vault/kdf/kdf.h"
#include "vault/payload_cipher.h"

namespace tessera {
namespace {
namespace fs = std::filesystem;

// Starts the runner with the lines as its standard input (then closed); its
// answers go to a file read back by `answers`.
std::unique_ptr<testing::RunnerProcess> start_runner(const testing::TempProfile& profile, const std::string& name,
                                                     const std::vector<std::string>& lines) {
  auto runner = std::make_unique<testing::RunnerProcess>(profile, profile.root() / (name + ".out"));
  runner->send_lines(lines);
  runner->close_input();
  return runner;
}

std::vector<std::string> answers(const testing::TempProfile& profile, const std::string& name) {
  std::ifstream in(profile.root() / (name + ".out"), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int wait_for(const std::unique_ptr<testing::RunnerProcess>& runner) { return runner->wait(); }

std::string one_group(const std::string& writer, int round) {
  return R"([{"id":")" + writer + R"(","name":")" + std::to_string(round) + R"(","columns":[],"rows":[]}])";
}

std::vector<std::string> session_lines(const std::string& writer, int saves) {
  std::vector<std::string> lines{R"({"cmd":"verify_master_password","args":{"password":"pw"}})"};
  for (int round = 0; round < saves; ++round) {
    lines.push_back(R"({"cmd":"save_groups","args":{"groups":)" + one_group(writer, round) + "}}");
  }
  lines.push_back(R"({"cmd":"get_groups"})");
  return lines;
}

TEST(RunnerProcesses, TwoWritersSavingAtOnceNeverLeaveAnUnreadableVaultNorOverwriteUnseen) {
  testing::TempProfile profile;
  const auto setup = start_runner(profile, "setup", {R"({"cmd":"set_master_password","args":{"password":"pw"}})"});
  ASSERT_EQ(wait_for(setup), 0);
  ASSERT_EQ(answers(profile, "setup"), std::vector<std::string>{R"({"ok": null})"});
  auto payload = json_decode<EncryptedPayload>(profile.read("data.enc"));
  ASSERT_TRUE(payload);
  auto salt = base64_decode(payload->salt);
  ASSERT_TRUE(salt);
  const DerivedKey key = derive_key(byte_view("pw"), *salt);

  constexpr int kSaves = 100;
  const auto first = start_runner(profile, "a", session_lines("a", kSaves));
  const auto second = start_runner(profile, "b", session_lines("b", kSaves));
  // Meanwhile the file at rest must always open: a reader sees the old or
  // the new vault, never a mixture or a half-written one.
  int reads = 0;
  std::vector<std::string> unreadable;
  for (int exited = 0; exited == 0; ++reads) {
    exited = !first->running() && !second->running() ? 1 : 0;
    auto at_rest = json_decode<EncryptedPayload>(profile.read("data.enc"));
    if (!at_rest || !open_payload(key.span(), *at_rest)) unreadable.push_back(profile.read("data.enc").substr(0, 80));
    // A reader that never lets go would be a fault of its own: on Windows a
    // file held open without shared deletion cannot be replaced, and the
    // writers' two seconds of patience would run out against it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " of " << reads << " reads failed, first: " << unreadable[0];

  // Each save either lands or, once the other writer replaced the file this
  // session last wrote, is refused rather than overwriting that change
  // unseen; a refused writer stays refused until it reads again. A writer
  // that saves back to back can also keep the lock past another's patience
  // (a slow machine, wine's polled file locks): that save answers busy and
  // writes nothing.
  const std::string saved = R"({"ok": null})";
  const std::string refused =
      R"({"err": "その他のエラー: 保管庫のデータが別の Tessera プロセスまたは同期ツールによって更新されたため、)"
      R"(変更を保存しませんでした。ロックしてもう一度開くと、更新後の内容が表示されます"})";
  const std::string busy =
      R"({"err": "その他のエラー: 保管庫は別の Tessera プロセスが使用中です。しばらく待ってからもう一度お試しください"})";
  std::vector<std::string> last_landed;
  for (const std::string writer : {"a", "b"}) {
    SCOPED_TRACE(writer);
    const std::vector<std::string> lines = answers(profile, writer);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSaves + 2));
    EXPECT_EQ(lines.front(), R"({"ok": true})");
    int last = -1;
    for (int round = 1; round <= kSaves; ++round) {
      const std::string& line = lines[static_cast<std::size_t>(round)];
      EXPECT_TRUE(line == saved || line == refused || line == busy) << round << ": " << line;
      if (line == saved) last = round - 1;
    }
    if (last >= 0) last_landed.push_back(one_group(writer, last));
  }
  ASSERT_FALSE(last_landed.empty());
  // What remains is the last landed save of one writer, whole.
  auto final_payload = json_decode<EncryptedPayload>(profile.read("data.enc"));
  ASSERT_TRUE(final_payload);
  auto final_plaintext = open_payload(key.span(), *final_payload);
  ASSERT_TRUE(final_plaintext);
  const std::string final_groups(text_view(*final_plaintext));
  EXPECT_NE(std::find(last_landed.begin(), last_landed.end(), final_groups), last_landed.end()) << final_groups;
  EXPECT_FALSE(profile.has("data.tmp"));
}

TEST(RunnerProcesses, SessionOfAnotherRunnerIsRefusedAfterAPasswordChange) {
  testing::TempProfile profile;
  ASSERT_EQ(wait_for(start_runner(profile, "setup", {R"({"cmd":"set_master_password","args":{"password":"old"}})"})),
            0);
  // The first runner unlocks, then waits for its input while the second
  // changes the password; its next line is held back meanwhile.
  const fs::path output = profile.root() / "stale.out";
  testing::RunnerProcess stale(profile, output);
  stale.send(std::string(R"({"cmd":"verify_master_password","args":{"password":"old"}})") + "\n");
  // The answer and its line break are written apart: wait for the whole line.
  for (int waited = 0; waited < 600 && !read_text(output).ends_with('\n'); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(read_text(output), "{\"ok\": true}\n");

  const std::string changed =
      R"({"cmd":"change_master_password","args":{"currentPassword":"old","newPassword":"new"}})";
  ASSERT_EQ(wait_for(start_runner(profile, "change", {changed})), 0);
  ASSERT_EQ(answers(profile, "change"), std::vector<std::string>{R"({"ok": null})"});
  const std::string after_change = profile.read("data.enc");

  stale.send_lines({R"({"cmd":"save_groups","args":{"groups":[]}})", R"({"cmd":"get_groups"})"});
  stale.close_input();
  ASSERT_EQ(stale.wait(), 0);
  const std::string refused = R"({"err": "認証セッションが無効またはロックされています"})";
  EXPECT_EQ(read_text(output), "{\"ok\": true}\n" + refused + "\n" + refused + "\n");
  EXPECT_EQ(profile.read("data.enc"), after_change);

  ASSERT_EQ(wait_for(start_runner(
                profile, "check",
                {R"({"cmd":"verify_master_password","args":{"password":"new"}})", R"({"cmd":"get_groups"})"})),
            0);
  const std::vector<std::string> check = answers(profile, "check");
  ASSERT_EQ(check.size(), 2u);
  EXPECT_EQ(check[0], R"({"ok": true})");
  EXPECT_EQ(check[1].rfind(R"({"ok": [{"id":"default-group")", 0), 0u) << check[1];
}

}  // namespace
}  // namespace tessera
