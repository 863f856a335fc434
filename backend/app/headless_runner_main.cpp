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
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line_protocol.h"
#include "core/secret.h"
#include "vault/storage.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
// clang-format on
#endif

namespace {

class NoShell final : public tessera::ShellControl {
 public:
  tessera::Status request_relaunch() override {
    return tessera::unexpected(tessera::VaultError::other("ヘッドレス実行では再起動できません"));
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

}  // namespace

int main(int argc, char** argv) {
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

  std::ios::sync_with_stdio(false);
  tessera::AppState state;
  NoShell shell;
  tessera::CommandContext context{state, shell, TESSERA_VERSION};
  // Lines carry passwords, so they live in a wiping buffer.
  tessera::WipedString line;
  while (std::getline(std::cin, line)) {
    std::size_t length = line.size();
    if (length > 0 && line[length - 1] == '\r') --length;
    std::cout << tessera::answer_command_line(context, std::string_view(line.data(), length)) << '\n' << std::flush;
  }
  OPENSSL_cleanse(line.data(), line.capacity());
  return 0;
}
