// tessera-cmd: the command surface without a window, for tests, scripts and
// diagnosis. One process is one application run: a session opened by one
// line stays open for the next ones.
//
//   tessera-cmd [--data-dir DIR]
//
// DIR is the folder that holds settings.json, auth.json and data.enc, used
// exactly as given and created private to the user when missing; without it
// the program's normal data folder. Answers are "\n"-terminated UTF-8 on
// every platform; input lines may end in "\r\n".
//
// Lines carry passwords and replies carry the groups, so both go through
// wiping buffers and straight to the descriptors: the standard streams' own
// buffers would keep the last of them for the life of the process.
#if defined(_WIN32)
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
// clang-format on
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line_protocol.h"
#include "app/messages.h"
#include "core/platform/process.h"
#include "core/secret.h"
#include "vault/storage.h"

namespace {

class NoShell final : public tessera::ShellControl {
 public:
  tessera::Status request_relaunch() override {
    return tessera::unexpected(tessera::VaultError::other(tessera::messages::kNoRelaunchHeadless));
  }
};

// The arguments as paths: on Windows from the wide command line, so a folder
// name outside the ANSI code page arrives intact.
std::vector<std::filesystem::path> program_arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  std::vector<std::filesystem::path> arguments;
#ifdef _WIN32
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.emplace_back(wide[i]);
    LocalFree(wide);
  }
#else
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
#endif
  return arguments;
}

int usage(const std::string& problem) {
  std::cerr << "tessera-cmd: " << problem << "\nusage: tessera-cmd [--data-dir DIR]\n";
  return 2;
}

#if defined(_WIN32)
long read_some(char* buffer, std::size_t size) { return ::_read(0, buffer, static_cast<unsigned>(size)); }
long write_some(const char* data, std::size_t size) { return ::_write(1, data, static_cast<unsigned>(size)); }
#else
long read_some(char* buffer, std::size_t size) { return ::read(0, buffer, size); }
long write_some(const char* data, std::size_t size) { return ::write(1, data, size); }
#endif

// A save's line and an open's answer are tens of megabytes: through the
// default 64 KiB pipe each would cross in hundreds of hand-overs between
// this process and its peer. Where the standard streams are pipes, they are
// widened to what an unprivileged process may ask for; where not, or when
// the user's pipe allowance is spent, nothing changes.
void widen_standard_pipes() {
#if defined(F_SETPIPE_SZ)
  constexpr int kPipeBytes = 1 << 20;
  for (int descriptor : {0, 1}) (void)::fcntl(descriptor, F_SETPIPE_SZ, kPipeBytes);
#endif
}

bool write_all(std::string_view text) {
  while (!text.empty()) {
    const long written = write_some(text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Answers one line (a "\r" before its "\n" is not part of it). The reply
// goes out in its pieces and the line break on its own, so that a reply of
// tens of megabytes is never copied to frame it; it is wiped once written.
bool answer(tessera::CommandContext& context, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const tessera::CommandLineReply reply = tessera::reply_to_command_line(context, line);
  for (std::string_view piece : reply.pieces()) {
    if (!write_all(piece)) return false;
  }
  return write_all("\n");
}

// The input as it arrives, read straight into the buffer that the commands
// then read their lines from: a save's line is tens of megabytes, and each
// byte is copied once (when the buffer grows) and looked at once for the
// line break. The buffer only grows, so a script's many short lines cost
// neither an allocation nor a clearing each.
class LineReader {
 public:
  // Reads more input; false at its end or on an error.
  bool fill() {
    constexpr std::size_t kRead = 1 << 20;
    if (buffer_.size() - filled_ < kRead) buffer_.resize(std::max(2 * buffer_.size(), filled_ + kRead));
    long got = 0;
    do {
      got = read_some(buffer_.data() + filled_, kRead);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    filled_ += static_cast<std::size_t>(got);
    return true;
  }

  // The next whole line in what was read, without its "\n"; empty when
  // there is none yet.
  std::optional<std::string_view> next_line() {
    const std::string_view read(buffer_.data(), filled_);
    const std::size_t end = read.find('\n', searched_);
    if (end == std::string_view::npos) {
      searched_ = filled_;
      return std::nullopt;
    }
    const std::string_view line = read.substr(start_, end - start_);
    start_ = searched_ = end + 1;
    return line;
  }

  // Drops the lines answered so far, wiping what they left behind.
  void drop_answered() {
    if (start_ == 0) return;
    const std::size_t left = filled_ - start_;
    std::memmove(buffer_.data(), buffer_.data() + start_, left);
    OPENSSL_cleanse(buffer_.data() + left, filled_ - left);
    filled_ = left;
    searched_ -= start_;
    start_ = 0;
  }

  std::string_view rest() const { return {buffer_.data() + start_, filled_ - start_}; }

 private:
  tessera::WipedString buffer_;
  std::size_t filled_ = 0;    // how much of the buffer holds input
  std::size_t start_ = 0;     // where the next line begins
  std::size_t searched_ = 0;  // how far no line break was found
};

}  // namespace

int main(int argc, char** argv) {
  tessera::platform::harden_process();
#ifdef _WIN32
  // Text mode would turn every "\n" into "\r\n" and stop reading at ^Z.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::filesystem::path> arguments = program_arguments(argc, argv);
  std::optional<std::filesystem::path> data_dir;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--data-dir") {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) return usage("--data-dir needs a folder");
      data_dir = arguments[++i];
    } else {
      return usage(std::string("unknown argument ") + (static_cast<int>(i) + 1 < argc ? argv[i + 1] : ""));
    }
  }
  tessera::use_data_dir(data_dir);
  widen_standard_pipes();

  tessera::AppState state;
  NoShell shell;
  tessera::CommandContext context{state, shell, TESSERA_VERSION};
  LineReader input;
  while (input.fill()) {
    while (auto line = input.next_line()) {
      if (!answer(context, *line)) return 0;
    }
    input.drop_answered();
  }
  // A last line without its line break is still a line, as getline had it.
  if (!input.rest().empty()) answer(context, input.rest());
  return 0;
}
