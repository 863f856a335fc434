#pragma once
// A real tessera-cmd process for black-box tests: its standard input is a
// pipe the test writes to, its standard output and error go to a file, and
// its data folder is the profile's (XDG_DATA_HOME on POSIX, --data-dir on
// Windows, where the profile has no variable to set).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_profile.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
// clang-format on
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace tessera::testing {

// The runner next to this build's tests.
inline std::filesystem::path runner_program() {
#ifdef _WIN32
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return (std::filesystem::path(own).parent_path() / TESSERA_CMD_PATH).lexically_normal();
#else
  return TESSERA_CMD_PATH;
#endif
}

class RunnerProcess {
 public:
  // Arguments come after the profile's own; `use_profile` false starts the
  // runner with only the given ones.
  RunnerProcess(const TempProfile& profile, const std::filesystem::path& output,
                const std::vector<std::filesystem::path>& arguments = {}, bool use_profile = true) {
    std::vector<std::filesystem::path> all;
#ifdef _WIN32
    if (use_profile) all = {"--data-dir", profile.folder()};
#endif
    all.insert(all.end(), arguments.begin(), arguments.end());
    start(profile, output, all, use_profile);
  }
  ~RunnerProcess() {
    close_input();
    wait();
  }
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  void send(const std::string& text) {
#ifdef _WIN32
    for (std::size_t done = 0; input_ != nullptr && done < text.size();) {
      DWORD written = 0;
      if (!WriteFile(input_, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr)) break;
      done += written;
    }
#else
    for (std::size_t done = 0; input_ >= 0 && done < text.size();) {
      const ssize_t written = ::write(input_, text.data() + done, text.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
#endif
  }
  void send_lines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) send(line + "\n");
  }
  void close_input() {
#ifdef _WIN32
    if (input_ != nullptr) CloseHandle(input_);
    input_ = nullptr;
#else
    if (input_ >= 0) ::close(input_);
    input_ = -1;
#endif
  }

  // Whether the process is still running; never blocks.
  bool running() {
    if (exit_code_) return false;
#ifdef _WIN32
    if (process_ == nullptr) return false;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) return true;
#else
    if (child_ <= 0) return false;
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == 0) return true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
#endif
    return wait(), false;
  }

  // The exit status, -1 when it ended by a signal or never started.
  int wait() {
    if (exit_code_) return *exit_code_;
#ifdef _WIN32
    if (process_ == nullptr) return -1;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    exit_code_ = static_cast<int>(code);
#else
    if (child_ <= 0) return -1;
    int status = 0;
    waitpid(child_, &status, 0);
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return *exit_code_;
  }

 private:
#ifdef _WIN32
  void start(const TempProfile&, const std::filesystem::path& output, const std::vector<std::filesystem::path>& all,
             bool) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    // Room for every line a test sends before the runner reads them.
    if (!CreatePipe(&read_end, &input_, &inheritable, 1 << 20)) return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring command_line = L"\"" + runner_program().wstring() + L"\"";
    for (const auto& argument : all) command_line += L" \"" + argument.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
    }
    CloseHandle(read_end);
    CloseHandle(out);
  }

  HANDLE input_ = nullptr;
  HANDLE process_ = nullptr;
#else
  void start(const TempProfile& profile, const std::filesystem::path& output,
             const std::vector<std::filesystem::path>& all, bool use_profile) {
    // Close-on-exec, so a runner started meanwhile never holds another
    // runner's input open.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    // A runner that exits before reading everything must not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string program = runner_program().string();
    std::vector<std::string> arguments{program};
    for (const auto& argument : all) arguments.push_back(argument.string());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string data_home = (profile.root() / "share").string();
    child_ = fork();
    if (child_ == 0) {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0) _exit(126);
      dup2(ends[0], 0);
      dup2(out, 1);
      dup2(out, 2);
      ::close(ends[0]);
      ::close(ends[1]);
      if (use_profile) setenv("XDG_DATA_HOME", data_home.c_str(), 1);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    ::close(ends[0]);
    input_ = ends[1];
  }

  int input_ = -1;
  pid_t child_ = -1;
#endif
  std::optional<int> exit_code_;
};

}  // namespace tessera::testing
