#include "runner_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  // Close-on-exec: a runner started later must not hold this one's pipes
  // open, or this one would never see the end of its input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) give_up("pipe");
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

std::string_view RunnerProcess::call(std::string_view line) {
  // The line and its break leave in one call without being copied together:
  // a save's line is tens of megabytes, and the peer's own copies are not
  // the runner's cost.
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>("\n"), 1}};
  std::size_t left = line.size() + 1;
  int first = 0;
  while (left > 0) {
    const ssize_t written = ::writev(to_runner_, parts + first, 2 - first);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) give_up("write to the runner");
    left -= static_cast<std::size_t>(written);
    for (std::size_t done = static_cast<std::size_t>(written); done > 0;) {
      const std::size_t step = std::min(done, parts[first].iov_len);
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + step;
      parts[first].iov_len -= step;
      done -= step;
      if (parts[first].iov_len == 0 && first < 1) ++first;
    }
  }
  // The last answer is dropped only now, so that its view stayed valid.
  pending_.erase(0, answered_);
  answered_ = 0;
  // Read straight into the kept buffer, and only what arrived since the
  // last look is searched.
  std::size_t searched = 0;
  std::size_t end;
  while ((end = pending_.find('\n', searched)) == std::string::npos) {
    searched = pending_.size();
    constexpr std::size_t kRead = 1 << 20;
    pending_.resize(searched + kRead);
    const ssize_t got = ::read(from_runner_, pending_.data() + searched, kRead);
    pending_.resize(searched + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) give_up("read from the runner");
  }
  answered_ = end + 1;
  const std::string_view answer(pending_.data(), end);
  if (answer.rfind("{\"ok\"", 0) != 0) {
    std::fprintf(stderr, "runner answered %.200s\n", pending_.c_str());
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
