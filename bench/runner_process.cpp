#include "runner_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tessera::bench {

namespace {

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "runner: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

}  // namespace

RunnerProcess::RunnerProcess(const std::filesystem::path& program, const std::filesystem::path& data_dir) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) give_up("pipe");
  pid_ = ::fork();
  if (pid_ < 0) give_up("fork");
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    const std::string folder = data_dir.string();
    ::execl(program.c_str(), program.c_str(), "--data-dir", folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_runner_ = in[1];
  from_runner_ = out[0];
}

RunnerProcess::~RunnerProcess() {
  ::close(to_runner_);
  ::close(from_runner_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string RunnerProcess::call(std::string_view line) {
  std::string sent(line);
  sent += '\n';
  for (std::size_t done = 0; done < sent.size();) {
    const ssize_t written = ::write(to_runner_, sent.data() + done, sent.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) give_up("write to the runner");
    done += static_cast<std::size_t>(written);
  }
  // Only what arrived since the last look is searched: an answer of tens of
  // megabytes must not cost the benchmark's side more than the runner's.
  std::size_t searched = 0;
  std::size_t end;
  while ((end = pending_.find('\n', searched)) == std::string::npos) {
    searched = pending_.size();
    char chunk[1 << 16];
    const ssize_t got = ::read(from_runner_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) give_up("read from the runner");
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
  std::string answer = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (answer.rfind("{\"ok\"", 0) != 0) {
    std::fprintf(stderr, "runner answered %.200s\n", answer.c_str());
    std::exit(1);
  }
  return answer;
}

std::size_t RunnerProcess::status_bytes(const char* field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
  }
  return 0;
}

bool RunnerProcess::reset_peak() const {
  std::ofstream clear("/proc/" + std::to_string(pid_) + "/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

}  // namespace tessera::bench
