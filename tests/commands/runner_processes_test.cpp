// Several headless runners of the same user on one data folder at once, as
// the desktop program and a script (or two desktop sessions) would be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/byte_view.h"
#include "json/codec.h"
#include "temp_profile.h"
#include "vault/kdf/kdf.h"
#include "vault/payload_cipher.h"

namespace tessera {
namespace {
namespace fs = std::filesystem;

// Starts the runner with the lines as its standard input; its answers go to
// a file read back by `answers`.
pid_t start_runner(const testing::TempProfile& profile, const std::string& name,
                   const std::vector<std::string>& lines) {
  const fs::path input = profile.root() / (name + ".in");
  {
    std::ofstream out(input);
    for (const auto& line : lines) out << line << '\n';
  }
  const fs::path output = profile.root() / (name + ".out");
  const pid_t child = fork();
  if (child == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    execl(TESSERA_CMD_PATH, TESSERA_CMD_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

std::vector<std::string> answers(const testing::TempProfile& profile, const std::string& name) {
  std::ifstream in(profile.root() / (name + ".out"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int wait_for(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

TEST(RunnerProcesses, TwoWritersSavingAtOnceNeverLeaveAnUnreadableVault) {
  testing::TempProfile profile;
  const pid_t setup = start_runner(profile, "setup", {R"({"cmd":"set_master_password","args":{"password":"pw"}})"});
  ASSERT_EQ(wait_for(setup), 0);
  ASSERT_EQ(answers(profile, "setup"), std::vector<std::string>{R"({"ok": null})"});
  auto payload = json_decode<EncryptedPayload>(profile.read("data.enc"));
  ASSERT_TRUE(payload);
  auto salt = base64_decode(payload->salt);
  ASSERT_TRUE(salt);
  const DerivedKey key = derive_key(byte_view("pw"), *salt);

  constexpr int kSaves = 100;
  const pid_t first = start_runner(profile, "a", session_lines("a", kSaves));
  const pid_t second = start_runner(profile, "b", session_lines("b", kSaves));
  // Meanwhile the file at rest must always open: a reader sees the old or
  // the new vault, never a mixture or a half-written one.
  int reads = 0;
  std::vector<std::string> unreadable;
  for (int exited = 0; exited == 0; ++reads) {
    exited = waitpid(first, nullptr, WNOHANG) != 0 && waitpid(second, nullptr, WNOHANG) != 0 ? 1 : 0;
    auto at_rest = json_decode<EncryptedPayload>(profile.read("data.enc"));
    if (!at_rest || !open_payload(key.span(), *at_rest)) unreadable.push_back(profile.read("data.enc").substr(0, 80));
  }
  EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " of " << reads << " reads failed, first: " << unreadable[0];

  const std::string saved = R"({"ok": null})";
  for (const std::string writer : {"a", "b"}) {
    SCOPED_TRACE(writer);
    const std::vector<std::string> lines = answers(profile, writer);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSaves + 2));
    EXPECT_EQ(lines.front(), R"({"ok": true})");
    for (int round = 1; round <= kSaves; ++round) EXPECT_EQ(lines[static_cast<std::size_t>(round)], saved) << round;
  }
  // The last save of either writer is what remains, whole.
  auto final_payload = json_decode<EncryptedPayload>(profile.read("data.enc"));
  ASSERT_TRUE(final_payload);
  auto final_plaintext = open_payload(key.span(), *final_payload);
  ASSERT_TRUE(final_plaintext);
  const std::string final_groups(text_view(*final_plaintext));
  EXPECT_TRUE(final_groups == one_group("a", kSaves - 1) || final_groups == one_group("b", kSaves - 1)) << final_groups;
  EXPECT_FALSE(profile.has("data.tmp"));
}

TEST(RunnerProcesses, SessionOfAnotherRunnerIsRefusedAfterAPasswordChange) {
  testing::TempProfile profile;
  ASSERT_EQ(wait_for(start_runner(profile, "setup", {R"({"cmd":"set_master_password","args":{"password":"old"}})"})),
            0);
  // The first runner unlocks, then waits for its input while the second
  // changes the password; a FIFO holds the first runner's next line back.
  const fs::path fifo = profile.root() / "hold";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path output = profile.root() / "stale.out";
  const pid_t stale = fork();
  if (stale == 0) {
    const int in = ::open(fifo.c_str(), O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    execl(TESSERA_CMD_PATH, TESSERA_CMD_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::ofstream feed(fifo);
  feed << R"({"cmd":"verify_master_password","args":{"password":"old"}})" << '\n' << std::flush;
  for (int waited = 0; waited < 600 && read_text(output).empty(); ++waited) usleep(50000);
  ASSERT_EQ(read_text(output), "{\"ok\": true}\n");

  const std::string changed =
      R"({"cmd":"change_master_password","args":{"currentPassword":"old","newPassword":"new"}})";
  ASSERT_EQ(wait_for(start_runner(profile, "change", {changed})), 0);
  ASSERT_EQ(answers(profile, "change"), std::vector<std::string>{R"({"ok": null})"});
  const std::string after_change = profile.read("data.enc");

  feed << R"({"cmd":"save_groups","args":{"groups":[]}})" << '\n' << R"({"cmd":"get_groups"})" << '\n';
  feed.close();
  ASSERT_EQ(wait_for(stale), 0);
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
