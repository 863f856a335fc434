// Old or new, never neither: every command that writes the data folder is
// stopped at each of its system calls (a child process that dies there, as a
// crash or a power cut would leave it) and failed at each of them with EIO and
// ENOSPC. Afterwards a fresh process, typing the passwords the user could
// believe in, must find exactly the old or exactly the new content, and must
// still be able to save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "core/platform/posix_file_ops.h"
#include "json/codec.h"
#include "vault/group_store.h"
#include "vault/starter_data.h"

namespace tessera {
namespace {
namespace fs = std::filesystem;
using platform::PosixFileOps;
using testing::TempProfile;

// ---- The injector: counts every file system call once armed, and at the
// chosen one either ends the process or fails the call.

enum class Fault { Crash, Eio, Enospc, EveryStatEio, EveryStatEacces };

struct Injection {
  Fault fault = Fault::Crash;
  int target = 0;
  int steps = 0;
  bool armed = false;
};

Injection injection;
constexpr int kCrashed = 77;
constexpr int kCompleted = 0;

bool strikes_stat() {
  return injection.armed && (injection.fault == Fault::EveryStatEio || injection.fault == Fault::EveryStatEacces);
}

// True when this call is the one to fail; ends the process for a crash.
bool strikes() {
  if (!injection.armed || strikes_stat() || ++injection.steps != injection.target) return false;
  if (injection.fault == Fault::Crash) _exit(kCrashed);
  errno = injection.fault == Fault::Eio ? EIO : ENOSPC;
  return true;
}

const PosixFileOps& real() { return platform::system_file_ops(); }

int stat_fault() {
  errno = injection.fault == Fault::EveryStatEio ? EIO : EACCES;
  return -1;
}

const PosixFileOps kInjectingOps{
    .open = [](const char* p, int f, mode_t m) { return strikes() ? -1 : real().open(p, f, m); },
    .read = [](int fd, void* b, std::size_t n) -> ssize_t { return strikes() ? -1 : real().read(fd, b, n); },
    .write = [](int fd, const void* b, std::size_t n) -> ssize_t { return strikes() ? -1 : real().write(fd, b, n); },
    .fsync = [](int fd) { return strikes() ? -1 : real().fsync(fd); },
    .fchmod = [](int fd, mode_t m) { return strikes() ? -1 : real().fchmod(fd, m); },
    .rename = [](const char* a, const char* b) { return strikes() ? -1 : real().rename(a, b); },
    .rename_noreplace = [](const char* a, const char* b) { return strikes() ? -1 : real().rename_noreplace(a, b); },
    .unlink = [](const char* p) { return strikes() ? -1 : real().unlink(p); },
    // A failing close still releases the descriptor, as on Linux.
    .close = [](int fd) { return strikes() ? (real().close(fd), -1) : real().close(fd); },
    .stat = [](const char* p,
               struct stat* s) { return strikes_stat() ? stat_fault()
                                        : strikes()    ? -1
                                                       : real().stat(p, s); },
    .lstat = [](const char* p,
                struct stat* s) { return strikes_stat() ? stat_fault()
                                         : strikes()    ? -1
                                                        : real().lstat(p, s); },
    .mkdir = [](const char* p, mode_t m) { return strikes() ? -1 : real().mkdir(p, m); },
    .flock = [](int fd, int op) { return strikes() ? -1 : real().flock(fd, op); },
};

// ---- The scenarios: a state before, one command, and what may be found.

const std::string kGroupsOld =
    R"([{"id":"g","name":"before","columns":[{"id":"c","name":"pw","isPassword":true}],"rows":[{"id":"r","cells":{"c":"old secret"}}]}])";
const std::string kGroupsNew =
    R"([{"id":"g","name":"after","columns":[],"rows":[]},{"id":"h","name":"second","columns":[],"rows":[]}])";
const std::string kSettingsOld = R"({"theme":"dark","language":"en","auto_lock_enabled":true,"auto_lock_time":5})";
const std::string kSettingsNew = R"({"theme":"light","language":"ja","auto_lock_enabled":false,"auto_lock_time":30})";

std::string starter() { return json_encode(starter_groups(), JsonStyle::Compact); }

struct Scenario {
  const char* name;
  // How the folder looks before: "" (nothing), or a vault under this password...
  const char* vault_password;
  bool with_verifier = true;  // ...with or without its auth.json...
  bool with_data = true;      // ...with or without its data.enc
  bool unlocked = false;      // the command runs in a session opened before
  std::string command;
  std::string arguments;
  // The passwords the user may type afterwards, in the order they would.
  std::vector<std::string> passwords;
  // The group lists that count as the old and the new content.
  std::vector<std::string> contents;
  // First run: finding no vault at all (the set-up screen) is the old state.
  bool may_find_no_vault = false;
  bool settings = false;
  // data.enc is damaged (cut in half) and the session was opened over it,
  // as an unlock does when the verifier knows the password: the old state
  // is that damaged file, which must never be lost.
  bool damaged_data = false;
};

std::string backup_of(const std::string& groups, const std::string& password);

// The backup that the import scenarios restore; sealing it costs derivations,
// so it is made once, and only when a case runs.
const std::string& backup() {
  static const std::string text = backup_of(kGroupsNew, "backup pw");
  return text;
}

constexpr const char* kScenarioNames[] = {"SetOnFirstRun",
                                          "Change",
                                          "Save",
                                          "ImportUnlocked",
                                          "ImportOnFirstRun",
                                          "UnlockCreatingMissingData",
                                          "UnlockRebuildingVerifier",
                                          "SaveSettings",
                                          "ImportOverUnreadable"};
constexpr int kScenarioCount = static_cast<int>(std::size(kScenarioNames));

std::vector<Scenario> scenarios() {
  const std::string& backup = tessera::backup();
  return {
      {.name = "SetOnFirstRun",
       .vault_password = "",
       .command = "set_master_password",
       .arguments = R"({"password":"new pw"})",
       .passwords = {"new pw"},
       .contents = {starter()},
       .may_find_no_vault = true},
      {.name = "Change",
       .vault_password = "old pw",
       .command = "change_master_password",
       .arguments = R"({"currentPassword":"old pw","newPassword":"new pw"})",
       .passwords = {"old pw", "new pw"},
       .contents = {kGroupsOld}},
      {.name = "Save",
       .vault_password = "old pw",
       .unlocked = true,
       .command = "save_groups",
       .arguments = R"({"groups":)" + kGroupsNew + "}",
       .passwords = {"old pw"},
       .contents = {kGroupsOld, kGroupsNew}},
      {.name = "ImportUnlocked",
       .vault_password = "old pw",
       .unlocked = true,
       .command = "import_data",
       .arguments = R"({"importPassword":"backup pw","rawContent":)" + json_quote(backup) + "}",
       .passwords = {"old pw"},
       .contents = {kGroupsOld, kGroupsNew}},
      {.name = "ImportOnFirstRun",
       .vault_password = "",
       .command = "import_data",
       .arguments = R"({"importPassword":"backup pw","rawContent":)" + json_quote(backup) + "}",
       .passwords = {"backup pw"},
       .contents = {kGroupsNew},
       .may_find_no_vault = true},
      {.name = "UnlockCreatingMissingData",
       .vault_password = "old pw",
       .with_data = false,
       .command = "verify_master_password",
       .arguments = R"({"password":"old pw"})",
       .passwords = {"old pw"},
       .contents = {starter()}},
      {.name = "UnlockRebuildingVerifier",
       .vault_password = "old pw",
       .with_verifier = false,
       .command = "verify_master_password",
       .arguments = R"({"password":"old pw"})",
       .passwords = {"old pw"},
       .contents = {kGroupsOld}},
      {.name = "SaveSettings",
       .vault_password = "old pw",
       .command = "save_settings",
       .arguments = R"({"settings":)" + kSettingsNew + "}",
       .passwords = {"old pw"},
       .contents = {kGroupsOld},
       .settings = true},
      {.name = "ImportOverUnreadable",
       .vault_password = "old pw",
       .unlocked = true,
       .command = "import_data",
       .arguments = R"({"importPassword":"backup pw","rawContent":)" + json_quote(backup) + "}",
       .passwords = {"old pw"},
       .contents = {kGroupsNew},
       .damaged_data = true},
  };
}

// ---- Running commands as separate processes of the user would.

class RefusingShell final : public ShellControl {
 public:
  Status request_relaunch() override { return unexpected(VaultError::other("no relaunch here")); }
};

struct Process {
  AppState state;
  RefusingShell shell;
  CommandContext context{state, shell, "0.1.6"};
  CommandAnswer call(std::string_view command, std::string_view arguments = "{}") {
    return dispatch(context, command, arguments);
  }
};

std::string backup_of(const std::string& groups, const std::string& password) {
  TempProfile scratch;
  Process p;
  p.call("set_master_password", R"({"password":"x"})");
  p.call("save_groups", R"({"groups":)" + groups + "}");
  auto text =
      json_decode<std::string>(p.call("export_data", R"({"exportPassword":)" + json_quote(password) + "}").body);
  return text ? *text : std::string();
}

void copy_folder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  if (fs::exists(from)) fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Whether the damaged data.enc is still in the folder, under its own name or
// kept aside.
bool damaged_kept(const fs::path& folder, const std::string& damaged) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "data.enc" && name.rfind("data.enc.unreadable-", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str() == damaged) return true;
  }
  return false;
}

// What a fresh process finds, as a user would look: the set-up or the lock
// screen, then each password in turn. Empty when the state is sound.
std::string judge(const Scenario& s, bool answered_ok, const fs::path& folder, const std::string& damaged) {
  std::ostringstream problems;
  if (s.damaged_data && !damaged_kept(folder, damaged)) problems << "the damaged data.enc is gone; ";
  Process fresh;
  const CommandAnswer is_set = fresh.call("is_master_password_set");
  if (!is_set.ok) return "is_master_password_set failed: " + is_set.body;
  if (is_set.body == "false") {
    if (!s.may_find_no_vault) problems << "the vault is gone (set-up screen); ";
    if (answered_ok) problems << "answered ok but left no vault; ";
    return problems.str();
  }
  bool opened = false;
  for (const std::string& password : s.passwords) {
    const CommandAnswer unlock = fresh.call("verify_master_password", R"({"password":)" + json_quote(password) + "}");
    if (!unlock.ok || unlock.body != "true") continue;
    const CommandAnswer groups = fresh.call("get_groups");
    if (!groups.ok && s.damaged_data && !answered_ok) {
      // The old state: the damaged file, still there to be restored over.
      opened = true;
      fresh.call("lock_app");
      break;
    }
    if (!groups.ok) {
      problems << "'" << password << "' unlocks but reading fails: " << groups.body << "; ";
      continue;
    }
    if (std::find(s.contents.begin(), s.contents.end(), groups.body) == s.contents.end()) {
      problems << "'" << password << "' opens neither the old nor the new content: " << groups.body << "; ";
      continue;
    }
    if (answered_ok && s.command != "save_settings" && groups.body != s.contents.back()) {
      problems << "answered ok but the new content is not there; ";
    }
    if (answered_ok && password != s.passwords.back()) {
      problems << "answered ok but the replaced password '" << password << "' still opens; ";
    }
    opened = true;
    // The vault must still take a write: nothing left behind blocks the next save.
    const CommandAnswer save = fresh.call("save_groups", R"({"groups":)" + groups.body + "}");
    if (!save.ok) problems << "saving afterwards fails: " << save.body << "; ";
    fresh.call("lock_app");
    break;
  }
  if (!opened) problems << "no password the user could type opens the vault; ";
  if (s.settings) {
    const CommandAnswer settings = fresh.call("get_settings");
    if (settings.body != kSettingsOld && settings.body != kSettingsNew) {
      problems << "settings are neither old nor new: " << settings.body << "; ";
    } else if (answered_ok && settings.body != kSettingsNew) {
      problems << "answered ok but the new settings are not there; ";
    }
    const CommandAnswer again = fresh.call("save_settings", R"({"settings":)" + kSettingsNew + "}");
    if (!again.ok) problems << "saving settings afterwards fails: " << again.body << "; ";
  }
  return problems.str();
}

struct Tally {
  int tried = 0;
  std::vector<std::string> lost;
};

class VaultFaults : public ::testing::TestWithParam<std::tuple<int, Fault>> {
 protected:
  void SetUp() override {
    all_ = scenarios();
    ASSERT_EQ(all_.size(), std::size(kScenarioNames));
    scenario_ = &all_[static_cast<std::size_t>(std::get<0>(GetParam()))];
    ASSERT_STREQ(scenario_->name, kScenarioNames[std::get<0>(GetParam())]);
    fault_ = std::get<1>(GetParam());
    prepare_template();
  }

  // The state before the command, made once and copied for every case.
  void prepare_template() {
    const Scenario& s = *scenario_;
    if (*s.vault_password == '\0') return;
    Process p;
    const std::string password = R"({"password":)" + json_quote(s.vault_password) + "}";
    ASSERT_TRUE(p.call("set_master_password", password).ok);
    ASSERT_TRUE(p.call("save_groups", R"({"groups":)" + kGroupsOld + "}").ok);
    ASSERT_TRUE(p.call("save_settings", R"({"settings":)" + kSettingsOld + "}").ok);
    if (s.unlocked) {
      auto key = open_vault_key(s.vault_password);
      ASSERT_TRUE(key);
      key_ = *key;
    }
    if (!s.with_verifier) fs::remove(template_.file("auth.json"));
    if (!s.with_data) fs::remove(template_.file("data.enc"));
    if (s.damaged_data) {
      const std::string whole = template_.read("data.enc");
      damaged_ = whole.substr(0, whole.size() / 2);
      template_.write("data.enc", damaged_);
      auto key = new_vault_key(s.vault_password);
      ASSERT_TRUE(key);
      key_ = *key;
      seen_ = DataSeen{mark_of_data_text(damaged_), true};
    }
  }

  // Runs the command in a process of its own, as the given process would
  // before a crash, with the injector armed once the session is ready.
  CommandAnswer run_armed(Process& p) {
    if (key_) {
      VaultKey copy = *key_;
      EXPECT_TRUE(p.state.open_session(copy, std::nullopt, seen_));
    }
    injection.steps = 0;
    injection.armed = true;
    const platform::ScopedFileOps injected(kInjectingOps);
    CommandAnswer answer = p.call(scenario_->command, scenario_->arguments);
    injection.armed = false;
    return answer;
  }

  // One case at step `target`: false once the command no longer reaches it.
  bool try_step(int target, Tally& tally) {
    TempProfile profile;
    copy_folder(template_.folder(), profile.folder());
    injection = Injection{.fault = fault_, .target = target};
    bool answered_ok = false;
    if (fault_ == Fault::Crash) {
      const pid_t child = fork();
      if (child == 0) {
        Process p;
        run_armed(p);
        _exit(kCompleted);
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (!WIFEXITED(status)) ADD_FAILURE() << "child ended abnormally at step " << target;
      if (WEXITSTATUS(status) != kCrashed) return false;
    } else {
      Process p;
      answered_ok = run_armed(p).ok;
      if (injection.steps < target) return false;
      for (const auto& entry : fs::directory_iterator(profile.folder())) {
        if (entry.path().extension() == ".tmp") {
          tally.lost.push_back("step " + std::to_string(target) + ": a failed write left " +
                               entry.path().filename().string());
        }
      }
    }
    ++tally.tried;
    if (std::string problems = judge(*scenario_, answered_ok, profile.folder(), damaged_); !problems.empty()) {
      tally.lost.push_back("step " + std::to_string(target) + ": " + problems);
    }
    return true;
  }

  std::vector<Scenario> all_;
  const Scenario* scenario_ = nullptr;
  Fault fault_ = Fault::Crash;
  TempProfile template_;
  std::optional<VaultKey> key_;
  std::optional<DataSeen> seen_;
  std::string damaged_;
};

TEST_P(VaultFaults, OldOrNewNeverNeither) {
  Tally tally;
  if (fault_ == Fault::EveryStatEio || fault_ == Fault::EveryStatEacces) {
    try_step(0, tally);
  } else {
    for (int target = 1; target < 1000 && try_step(target, tally); ++target) {
    }
    EXPECT_GT(tally.tried, 5) << "the command should make several file steps";
  }
  std::ostringstream report;
  for (const std::string& line : tally.lost) report << "\n  " << line;
  EXPECT_TRUE(tally.lost.empty()) << scenario_->name << ": " << tally.lost.size() << " of " << tally.tried
                                  << " cases lost:" << report.str();
  std::cout << "[ cases    ] " << scenario_->name << ": " << tally.tried << " tried, " << tally.lost.size()
            << " lost\n";
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<int, Fault>>& info) {
  static const char* const faults[] = {"Crash", "Eio", "Enospc", "EveryStatEio", "EveryStatEacces"};
  return std::string(kScenarioNames[std::get<0>(info.param)]) + faults[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, VaultFaults,
                         ::testing::Combine(::testing::Range(0, kScenarioCount),
                                            ::testing::Values(Fault::Crash, Fault::Eio, Fault::Enospc,
                                                              Fault::EveryStatEio, Fault::EveryStatEacces)),
                         case_name);

}  // namespace
}  // namespace tessera
