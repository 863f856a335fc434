// The ways back into a vault after something went wrong, tried through the
// real runner as a user's own program would meet them: a verifier that is
// not one, a damaged data.enc with a backup at hand, a vault.lock that
// cannot be used, a holder of the lock that stopped, a second writer under
// the same key, and a lock file deleted while held. Every row ends with the
// user inside, with the right password or through the backup, and checks
// the text they see on the way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/codec.h"
#include "runner_process.h"
#include "temp_profile.h"

namespace tessera {
namespace {
namespace fs = std::filesystem;
using testing::TempProfile;

const std::string kGroups =
    R"([{"id":"g","name":"銀行","columns":[{"id":"c","name":"PIN","isPassword":true}],"rows":[{"id":"r","cells":{"c":"2468"}}]}])";
const std::string kOtherGroups = R"([{"id":"h","name":"other","columns":[],"rows":[]}])";

const std::string kTrue = R"({"ok": true})";
const std::string kFalse = R"({"ok": false})";
const std::string kNull = R"({"ok": null})";
std::string ok_list(const std::string& groups) { return R"({"ok": )" + groups + "}"; }
std::string err(const std::string& text) { return R"({"err": )" + json_quote(text) + "}"; }

const std::string kMismatch = "マスターパスワードが一致しません";
const std::string kInUse =
    "その他のエラー: 保管庫は別の Tessera プロセスが使用中です。しばらく待ってからもう一度お試しください";
const std::string kLockUnusable = "その他のエラー: ロックファイル vault.lock を使用できません: ";
const std::string kChangedElsewhere =
    "その他のエラー: 保管庫のデータが別の Tessera プロセスまたは同期ツールによって更新されたため、"
    "変更を保存しませんでした。ロックしてもう一度開くと、更新後の内容が表示されます";

std::string unlock(const std::string& password) {
  return R"({"cmd":"verify_master_password","args":{"password":)" + json_quote(password) + "}}";
}
const std::string kGet = R"({"cmd":"get_groups"})";
std::string save(const std::string& groups) { return R"({"cmd":"save_groups","args":{"groups":)" + groups + "}}"; }
std::string import(const std::string& backup) {
  return R"({"cmd":"import_data","args":{"importPassword":"backup pw","rawContent":)" + json_quote(backup) + "}}";
}
const std::string kExport = R"({"cmd":"export_data","args":{"exportPassword":"backup pw"}})";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One run of the runner with these lines as its input; its answers (standard
// output only). `wrapper` is a command put in front of the runner, as a user
// starting it under another identity or mount namespace would.
std::vector<std::string> run(const TempProfile& profile, const std::vector<std::string>& lines,
                             const std::string& wrapper = "") {
  const fs::path input = profile.root() / "input.txt";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
  }
  ::chmod(input.c_str(), 0644);
  const fs::path output = profile.root() / "answers.txt";
  fs::remove(output);
  const std::string command = "XDG_DATA_HOME='" + (profile.root() / "share").string() + "' " + wrapper + " '" +
                              testing::runner_program().string() + "' < '" + input.string() + "' > '" +
                              output.string() + "' 2> '" + (profile.root() / "errors.txt").string() + "'";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command << "\n" << read_text(profile.root() / "errors.txt");
  return lines_of(output);
}

// A vault under "pw" holding kGroups; answers the backup of it (under
// "backup pw") that the user saved before anything went wrong.
std::string make_vault(const TempProfile& profile) {
  const auto answers =
      run(profile, {R"({"cmd":"set_master_password","args":{"password":"pw"}})", save(kGroups), kExport});
  EXPECT_EQ(answers.size(), 3u);
  if (answers.size() != 3u) return {};
  const std::string& line = answers[2];
  auto backup = json_decode<std::string>(std::string_view(line).substr(7, line.size() - 8));
  EXPECT_TRUE(backup) << line;
  return backup ? *backup : std::string();
}

// The user's way in afterwards: a fresh runner, the right password, the
// groups as they were.
void expect_user_gets_in(const TempProfile& profile, const std::string& groups = kGroups) {
  EXPECT_EQ(run(profile, {unlock("pw"), kGet}), (std::vector<std::string>{kTrue, ok_list(groups)}));
}

// ---- A verifier that is not one: data.enc decides.

struct MalformedVerifier {
  const char* name;
  std::function<std::string(const std::string& good)> form;
};

class RecoveryMalformedVerifier : public ::testing::TestWithParam<MalformedVerifier> {};

TEST_P(RecoveryMalformedVerifier, TheRightPasswordUnlocksThroughDataAndRebuildsTheVerifier) {
  TempProfile profile;
  make_vault(profile);
  const std::string good = profile.read("auth.json");
  profile.write("auth.json", GetParam().form(good));

  // Set-up stays closed (a vault exists); the wrong password is refused, the
  // right one opens the groups.
  EXPECT_EQ(run(profile, {R"({"cmd":"is_master_password_set"})", unlock("wrong"), unlock("pw"), kGet}),
            (std::vector<std::string>{kTrue, kFalse, kTrue, ok_list(kGroups)}));
  EXPECT_TRUE(json_decode<PasswordAuthData>(profile.read("auth.json"))) << "the verifier is rebuilt";
  expect_user_gets_in(profile);
  EXPECT_EQ(run(profile, {unlock("wrong")}), std::vector<std::string>{kFalse});
}

INSTANTIATE_TEST_SUITE_P(
    NineForms, RecoveryMalformedVerifier,
    ::testing::Values(
        MalformedVerifier{"Empty", [](const std::string&) { return std::string(); }},
        MalformedVerifier{"CutInHalf", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        MalformedVerifier{"EmptyObject", [](const std::string&) { return std::string("{}"); }},
        MalformedVerifier{"Array", [](const std::string&) { return std::string("[]"); }},
        MalformedVerifier{"MissingMember",
                          [](const std::string& good) {
                            auto auth = json_decode<PasswordAuthData>(good);
                            return R"({"salt": ")" + (auth ? auth->salt : std::string()) + R"("})";
                          }},
        MalformedVerifier{"WrongTypes", [](const std::string&) { return std::string(R"({"salt": 1, "hash": [2]})"); }},
        MalformedVerifier{"ByteOrderMark", [](const std::string& good) { return "\xEF\xBB\xBF" + good; }},
        MalformedVerifier{"TrailingText", [](const std::string& good) { return good + "\nsaved by an editor"; }},
        MalformedVerifier{"Garbage", [](const std::string&) { return std::string("\x01\x7f garbage \xff", 12); }}),
    [](const ::testing::TestParamInfo<MalformedVerifier>& row) { return std::string(row.param.name); });

TEST(Recovery, AMalformedVerifierWithoutDataFileIsRefusedAndMakesNoVault) {
  TempProfile profile;
  make_vault(profile);
  profile.write("auth.json", "[]");
  fs::remove(profile.file("data.enc"));
  const auto answers = run(profile, {unlock("anything"), kGet});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].rfind(R"({"err": "JSONシリアライズ/デシリアライズエラー: invalid type: sequence)", 0), 0u)
      << answers[0];
  EXPECT_EQ(answers[1], err("認証セッションが無効またはロックされています"));
  EXPECT_FALSE(profile.has("data.enc"));
}

// ---- A damaged data.enc with a good backup: the session opens, reads tell
// the damage, the import replaces the file and keeps the damaged one.

struct DamagedData {
  const char* name;
  std::function<std::string(const std::string& good)> damage;
  std::string seen_prefix;  // what get_groups answers, from its start
};

class RecoveryDamagedData : public ::testing::TestWithParam<DamagedData> {};

TEST_P(RecoveryDamagedData, TheBackupRestoresAndTheDamagedFileIsKept) {
  TempProfile profile;
  const std::string backup = make_vault(profile);
  const std::string damaged = GetParam().damage(profile.read("data.enc"));
  profile.write("data.enc", damaged);

  const auto answers = run(profile, {unlock("pw"), kGet, import(backup), kGet});
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], kTrue);
  EXPECT_EQ(answers[1].rfind(R"({"err": ")" + GetParam().seen_prefix, 0), 0u) << answers[1];
  EXPECT_EQ(answers[2], ok_list(kGroups));
  EXPECT_EQ(answers[3], ok_list(kGroups));
  expect_user_gets_in(profile);

  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(profile.folder())) {
    if (entry.path().filename().string().rfind("data.enc.unreadable-", 0) == 0) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_text(kept[0]), damaged);
  EXPECT_EQ(testing::access_of(kept[0]), testing::kPrivateFile);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeDamages, RecoveryDamagedData,
    ::testing::Values(DamagedData{"OneChangedByte",
                                  [](const std::string& good) {
                                    std::string damaged = good;
                                    const std::size_t at = damaged.find("\"ciphertext\": \"") + 20;
                                    damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
                                    return damaged;
                                  },
                                  kMismatch},
                      DamagedData{"CutInHalf", [](const std::string& good) { return good.substr(0, good.size() / 2); },
                                  "JSONシリアライズ/デシリアライズエラー: EOF while parsing"},
                      DamagedData{
                          "Empty", [](const std::string&) { return std::string(); },
                          "JSONシリアライズ/デシリアライズエラー: EOF while parsing a value at line 1 column 0"}),
    [](const ::testing::TestParamInfo<DamagedData>& row) { return std::string(row.param.name); });

// ---- A vault.lock that cannot be used: reading goes on, writing says why.

bool is_root() { return ::geteuid() == 0; }

bool command_works(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Lets an unprivileged user (nobody) reach the profile's data folder, owning
// it, as it would own its own.
bool hand_profile_to_nobody(const TempProfile& profile) {
  bool handed = ::chmod(profile.root().c_str(), 0755) == 0 && ::chmod((profile.root() / "share").c_str(), 0755) == 0;
  for (const auto& entry : fs::recursive_directory_iterator(profile.folder())) {
    handed = handed && ::lchown(entry.path().c_str(), 65534, 65534) == 0;
  }
  return handed && ::chown(profile.folder().c_str(), 65534, 65534) == 0;
}
const std::string kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

struct UnusableLock {
  const char* name;
  // Spoils the lock; answers the wrapper to run the runner under, or
  // nullopt when this machine cannot make the case.
  std::function<std::optional<std::string>(const TempProfile&)> spoil;
  std::function<void(const TempProfile&)> undo = [](const TempProfile&) {};
};

class RecoveryUnusableLock : public ::testing::TestWithParam<UnusableLock> {};

TEST_P(RecoveryUnusableLock, ReadingWorksAndAWriteNamesTheLockAndTheReason) {
  TempProfile profile;
  make_vault(profile);
  const std::optional<std::string> wrapper = GetParam().spoil(profile);
  if (!wrapper) GTEST_SKIP() << "this machine cannot make the case";
  const std::string before = profile.read("data.enc");
  const auto answers = run(profile, {unlock("pw"), kGet, kExport, save(kOtherGroups)}, *wrapper);
  GetParam().undo(profile);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], kTrue);
  EXPECT_EQ(answers[1], ok_list(kGroups));
  EXPECT_EQ(answers[2].rfind(R"({"ok": "{)", 0), 0u) << answers[2];
  EXPECT_EQ(answers[3].rfind(R"({"err": ")" + kLockUnusable, 0), 0u) << answers[3];
  EXPECT_NE(answers[3].find("(os error "), std::string::npos) << answers[3];
  EXPECT_EQ(profile.read("data.enc"), before);
}

INSTANTIATE_TEST_SUITE_P(
    SixForms, RecoveryUnusableLock,
    ::testing::Values(UnusableLock{"ReadOnlyFileSystem",
                                   [](const TempProfile& profile) -> std::optional<std::string> {
                                     if (!command_works("unshare -rm true")) return std::nullopt;
                                     const std::string folder = profile.folder().string();
                                     return "unshare -rm sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"' '" +
                                            folder + "'";
                                   }},
                      UnusableLock{"Symlink",
                                   [](const TempProfile& profile) -> std::optional<std::string> {
                                     fs::remove(profile.file("vault.lock"));
                                     fs::create_symlink(profile.root() / "elsewhere.lock", profile.file("vault.lock"));
                                     return "";
                                   }},
                      UnusableLock{"Directory",
                                   [](const TempProfile& profile) -> std::optional<std::string> {
                                     fs::remove(profile.file("vault.lock"));
                                     fs::create_directory(profile.file("vault.lock"));
                                     return "";
                                   }},
                      UnusableLock{"OwnedByRoot",
                                   [](const TempProfile& profile) -> std::optional<std::string> {
                                     if (!is_root() || !command_works(kAsNobody + " true")) return std::nullopt;
                                     if (!hand_profile_to_nobody(profile)) return std::nullopt;
                                     if (::chown(profile.file("vault.lock").c_str(), 0, 0) != 0) return std::nullopt;
                                     return kAsNobody;
                                   }},
                      UnusableLock{"ModeZero",
                                   [](const TempProfile& profile) -> std::optional<std::string> {
                                     std::string wrapper;
                                     if (is_root()) {
                                       if (!command_works(kAsNobody + " true")) return std::nullopt;
                                       if (!hand_profile_to_nobody(profile)) return std::nullopt;
                                       wrapper = kAsNobody;
                                     }
                                     ::chmod(profile.file("vault.lock").c_str(), 0);
                                     return wrapper;
                                   }},
                      UnusableLock{"Immutable",
                                   [](const TempProfile& profile) -> std::optional<std::string> {
                                     const std::string lock = profile.file("vault.lock").string();
                                     if (!is_root() || !command_works("chattr +i '" + lock + "'")) return std::nullopt;
                                     return "";
                                   },
                                   [](const TempProfile& profile) {
                                     command_works("chattr -i '" + profile.file("vault.lock").string() + "'");
                                   }}),
    [](const ::testing::TestParamInfo<UnusableLock>& row) { return std::string(row.param.name); });

// ---- Another process holds vault.lock: a stopped holder, or one whose lock
// file was deleted while held.

// A process that takes vault.lock and then stops, as one stopped by a
// signal, a debugger or a hung disk would hold it.
class StoppedHolder {
 public:
  explicit StoppedHolder(const fs::path& lock) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
      if (::write(ready[1], "x", 1) != 1) _exit(1);
      ::raise(SIGSTOP);
      _exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    held_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~StoppedHolder() { end(); }
  StoppedHolder(const StoppedHolder&) = delete;
  StoppedHolder& operator=(const StoppedHolder&) = delete;

  bool held() const { return held_; }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

TEST(Recovery, AStoppedHolderOfTheLockMakesWritersGiveUpWithATextAndReadersGoOn) {
  TempProfile profile;
  make_vault(profile);
  StoppedHolder holder(profile.file("vault.lock"));
  ASSERT_TRUE(holder.held());
  EXPECT_EQ(run(profile, {unlock("pw"), kGet, save(kOtherGroups)}),
            (std::vector<std::string>{kTrue, ok_list(kGroups), err(kInUse)}));
  holder.end();
  EXPECT_EQ(run(profile, {unlock("pw"), save(kOtherGroups), kGet}),
            (std::vector<std::string>{kTrue, kNull, ok_list(kOtherGroups)}));
}

TEST(Recovery, ALockFileDeletedWhileHeldLeavesTheVaultOpenWithTheLastSave) {
  TempProfile profile;
  make_vault(profile);
  StoppedHolder holder(profile.file("vault.lock"));
  ASSERT_TRUE(holder.held());
  fs::remove(profile.file("vault.lock"));
  EXPECT_EQ(run(profile, {unlock("pw"), save(kOtherGroups)}), (std::vector<std::string>{kTrue, kNull}));
  holder.end();
  expect_user_gets_in(profile, kOtherGroups);
  EXPECT_FALSE(profile.has("data.tmp"));
}

// ---- A second writer under the same key (another runner, or a sync client
// putting back a data.enc saved elsewhere): never overwritten unseen.

TEST(Recovery, ASecondWriterUnderTheSameKeyIsNeverOverwrittenUnseen) {
  TempProfile profile;
  make_vault(profile);
  const fs::path output = profile.root() / "first.out";
  testing::RunnerProcess first(profile, output);
  const auto answered = [&output](std::size_t count) {
    for (int waited = 0; waited < 1200 && lines_of(output).size() < count; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines_of(output);
  };
  first.send(unlock("pw") + "\n");
  ASSERT_EQ(answered(1), std::vector<std::string>{kTrue});

  // Another runner saves meanwhile: the first one's save is refused, its
  // next read shows the other change, and a save after that lands.
  EXPECT_EQ(run(profile, {unlock("pw"), save(kOtherGroups)}), (std::vector<std::string>{kTrue, kNull}));
  first.send_lines({save(kGroups), kGet});
  EXPECT_EQ(answered(3), (std::vector<std::string>{kTrue, err(kChangedElsewhere), ok_list(kOtherGroups)}));

  // A sync client puts back an older data.enc made under the same key.
  const std::string older = profile.read("data.enc");
  first.send(save(kGroups) + "\n");
  ASSERT_EQ(answered(4).back(), kNull);
  profile.write("data.enc", older);
  first.send_lines({save(R"([])"), kGet, save(R"([])")});
  first.close_input();
  ASSERT_EQ(first.wait(), 0);
  EXPECT_EQ(lines_of(output), (std::vector<std::string>{kTrue, err(kChangedElsewhere), ok_list(kOtherGroups), kNull,
                                                        err(kChangedElsewhere), ok_list(kOtherGroups), kNull}));
  expect_user_gets_in(profile, "[]");
}

}  // namespace
}  // namespace tessera
