#pragma once
// A live tessera-cmd driven through its pipes, as a script or the desktop
// bridge's peer would drive it: the benchmarks' view of the runner path
// (reading a line, the envelope, dispatch, writing the answer line).

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessera::bench {

class RunnerProcess {
 public:
  RunnerProcess(const std::filesystem::path& program, const std::filesystem::path& data_dir);
  ~RunnerProcess();
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  // Sends one line (without its "\n") and returns the answer line, valid
  // until the next call; exits the benchmark when the runner answers an
  // error or is gone.
  std::string_view call(std::string_view line);

  // The runner's resident set and its high-water mark, in bytes; writing 5
  // to its clear_refs lowers the mark to the present size.
  std::size_t status_bytes(const char* field) const;
  bool reset_peak() const;

 private:
  pid_t pid_ = -1;
  int to_runner_ = -1;
  int from_runner_ = -1;
  std::string pending_;
  std::size_t answered_ = 0;  // the answer handed out last, with its "\n"
};

}  // namespace tessera::bench
