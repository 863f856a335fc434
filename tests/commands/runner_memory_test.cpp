// What another process can learn from a running tessera-cmd: it cannot be
// dumped or traced by its own user, writes no core file, creates nothing
// others can read, and once locked its memory (read whole, as root) holds
// neither the master password nor a cell of the last session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "json/codec.h"
#include "temp_profile.h"

namespace tessera {
namespace {
namespace fs = std::filesystem;

// A runner talked to line by line through pipes.
class Runner {
 public:
  // `as_user` >= 0: the child takes that user (and group) id before exec.
  explicit Runner(int as_user = -1) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      if (as_user >= 0 && (::setgid(static_cast<gid_t>(as_user)) != 0 || ::setuid(static_cast<uid_t>(as_user)) != 0))
        _exit(126);
      ::execl(TESSERA_CMD_PATH, TESSERA_CMD_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_ = ::fdopen(from_child[0], "r");
  }
  ~Runner() {
    if (input_ >= 0) ::close(input_);
    if (output_ != nullptr) std::fclose(output_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  pid_t pid() const { return pid_; }

  std::string ask(const std::string& cmd, const std::string& args = "{}") {
    const std::string line = R"({"cmd":")" + cmd + R"(","args":)" + args + "}\n";
    if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "(write failed)";
    std::string answer;
    for (int c = std::fgetc(output_); c != EOF && c != '\n'; c = std::fgetc(output_)) answer += static_cast<char>(c);
    return answer;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::FILE* output_ = nullptr;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

TEST(RunnerMemory, TheRunnerWritesNoCoreAndIsNotDumpable) {
  testing::TempProfile profile;
  // /proc/<pid> of a process that is not dumpable belongs to root whoever
  // runs it; as root the runner is therefore started as another user to tell.
  const int user = ::geteuid() == 0 ? 65534 : -1;
  Runner runner(user);
  ASSERT_GT(runner.pid(), 0);
  // Answered once main() has run its start-up.
  EXPECT_EQ(runner.ask("get_app_version").rfind(R"({"ok": ")", 0), 0U);
  const fs::path proc = "/proc/" + std::to_string(runner.pid());
  const std::string limits = read_text(proc / "limits");
  std::istringstream lines(limits);
  std::string core_line;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Max core file size", 0) == 0) core_line = line;
  }
  std::istringstream fields(core_line.substr(std::string("Max core file size").size()));
  std::string soft;
  std::string hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << core_line;
  EXPECT_EQ(hard, "0") << core_line;
  struct stat info {};
  ASSERT_EQ(::stat((proc / "status").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0U) << "the runner is dumpable: /proc/" << runner.pid() << " belongs to its user";
  const std::string status = read_text(proc / "status");
  EXPECT_NE(status.find("\nUid:\t" + std::to_string(user >= 0 ? user : static_cast<int>(::geteuid()))),
            std::string::npos)
      << "the runner does not run as the expected user";
  // Whatever it creates is its user's only, whatever umask it was started with.
  EXPECT_NE(status.find("\nUmask:\t0077\n"), std::string::npos) << status;
}

std::size_t peak_kib(pid_t pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6));
}

// A huge backup that looks like a real one is refused before any copy of it
// is decoded: the runner's peak stays within a small multiple of the line.
TEST(RunnerMemory, AnOversizedBackupIsRefusedWithinASmallMultipleOfItsSize) {
  testing::TempProfile profile;
  Runner runner;
  ASSERT_GT(runner.pid(), 0);
  ASSERT_EQ(runner.ask("get_app_version").rfind(R"({"ok": ")", 0), 0U);
  const std::size_t before = peak_kib(runner.pid());
  std::string backup = R"({\n  \"version\": 1,\n  \"salt\": \"AAAAAAAAAAAAAAAAAAAAAA==\",\n  )"
                       R"(\"nonce\": \"AAAAAAAAAAAAAAAA\",\n  \"ciphertext\": \")";
  const std::size_t text_size = std::size_t{80} * 1024 * 1024;
  backup.append(text_size, 'A');
  backup += R"(\"\n})";
  EXPECT_EQ(runner.ask("import_data", R"({"importPassword":"pw","rawContent":")" + backup + "\"}"),
            "{\"err\": \"データフォーマットが無効です: バックアップファイルが大きすぎます (上限 32 MiB)\"}");
  const std::size_t grown = (peak_kib(runner.pid()) - before) * 1024;
  EXPECT_LT(grown, 4 * text_size) << "the runner grew by " << grown / (1024 * 1024) << " MiB";
}

TEST(RunnerMemory, ALockedRunnerHoldsNeitherTheMasterPasswordNorACell) {
  if (::geteuid() != 0) GTEST_SKIP() << "reading another process's whole memory with gcore needs root";
  if (read_text("/proc/sys/kernel/yama/ptrace_scope").rfind('3', 0) == 0) {
    GTEST_SKIP() << "the kernel forbids ptrace altogether (yama ptrace_scope 3)";
  }
  ASSERT_EQ(std::system("command -v gdb >/dev/null 2>&1"), 0) << "gdb is not installed (scripts/setup.sh)";
  testing::TempProfile profile;
  // Longer than any string kept inside its own object, so a copy is a copy of
  // these bytes and not of a pointer to them.
  const std::string master = "master-6f1c0b27-4d93-a8e5-password";
  const std::string secret = "cell-secret-93e2a1f7-b04c-5d68-value";
  // A second row makes the vault's texts vault-sized, so that they pass
  // through the pages of their own that dumps leave out.
  const std::string groups = R"([{"id":"g","name":"bank","columns":[{"id":"c","name":"pw","isPassword":true}],)"
                             R"("rows":[{"id":"r","cells":{"c":)" +
                             json_quote(secret) + R"(}},{"id":"p","cells":{"c":)" +
                             json_quote(std::string(16384, 'p')) + "}}]}]";
  const std::string password_args = R"({"password":)" + json_quote(master) + "}";

  Runner runner;
  ASSERT_GT(runner.pid(), 0);
  ASSERT_EQ(runner.ask("set_master_password", password_args), R"({"ok": null})");
  ASSERT_EQ(runner.ask("save_groups", R"({"groups":)" + groups + "}"), R"({"ok": null})");
  ASSERT_EQ(runner.ask("lock_app"), R"({"ok": null})");
  ASSERT_EQ(runner.ask("verify_master_password", password_args), R"({"ok": true})");
  ASSERT_EQ(runner.ask("get_groups"), R"({"ok": )" + groups + "}");
  ASSERT_EQ(runner.ask("lock_app"), R"({"ok": null})");

  // gcore's own way, with the pages kept out of dumps (the vault-sized
  // buffers') written too: whoever reads the memory itself sees them.
  const fs::path core_file = profile.root() / ("core." + std::to_string(runner.pid()));
  const std::string command = "gdb -batch -nx -p " + std::to_string(runner.pid()) +
                              " -ex 'set dump-excluded-mappings on' -ex 'gcore " + core_file.string() + "' >'" +
                              (profile.root() / "gcore.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_text(profile.root() / "gcore.log");
  const std::string core = read_text(core_file);
  ASSERT_GT(core.size(), 100000U) << "gcore wrote no real core";
  // The core is a real one: the runner's environment (on its stack) is in it.
  EXPECT_GT(count_of(core, profile.root().string()), 0U);
  EXPECT_EQ(count_of(core, master), 0U) << "the master password is still in memory";
  EXPECT_EQ(count_of(core, secret), 0U) << "a cell of the last session is still in memory";
  std::filesystem::remove(core_file);
}

}  // namespace
}  // namespace tessera
