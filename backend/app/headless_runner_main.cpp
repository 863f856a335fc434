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
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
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

bool write_all(std::string_view text) {
  while (!text.empty()) {
    const long written = write_some(text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Answers one line (a "\r" before its "\n" is not part of it); the reply is
// wiped once written.
bool answer(tessera::CommandContext& context, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string reply = tessera::answer_command_line(context, line);
  reply += '\n';
  const bool written = write_all(reply);
  OPENSSL_cleanse(reply.data(), reply.capacity());
  return written;
}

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

  tessera::AppState state;
  NoShell shell;
  tessera::CommandContext context{state, shell, TESSERA_VERSION};
  tessera::SecretBytes chunk(65536);
  tessera::WipedString pending;
  for (;;) {
    const long got = read_some(reinterpret_cast<char*>(chunk.data()), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(got));
    OPENSSL_cleanse(chunk.data(), static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end = pending.find('\n'); end != tessera::WipedString::npos; end = pending.find('\n', start)) {
      if (!answer(context, std::string_view(pending.data() + start, end - start))) return 0;
      start = end + 1;
    }
    // What is left is the start of the next line; the answered part is wiped.
    OPENSSL_cleanse(pending.data(), start);
    pending.erase(0, start);
    OPENSSL_cleanse(pending.data() + pending.size(), pending.capacity() - pending.size());
  }
  // A last line without its line break is still a line, as getline had it.
  if (!pending.empty()) answer(context, std::string_view(pending.data(), pending.size()));
  return 0;
}
