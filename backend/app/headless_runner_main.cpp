// tessera-cmd: the command surface without a window, for tests, scripts and
// diagnosis. One process is one application run: a session opened by one
// line stays open for the next ones.
#include <iostream>
#include <string>

#include "app/command_line_protocol.h"
#include "app/messages.h"
#include "core/secret.h"

namespace {

class NoShell final : public tessera::ShellControl {
 public:
  tessera::Status request_relaunch() override {
    return tessera::unexpected(tessera::VaultError::other(tessera::messages::kNoRelaunchHeadless));
  }
};

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  tessera::AppState state;
  NoShell shell;
  tessera::CommandContext context{state, shell, TESSERA_VERSION};
  // Lines carry passwords, so they live in a wiping buffer.
  tessera::WipedString line;
  while (std::getline(std::cin, line)) {
    std::cout << tessera::answer_command_line(context, std::string_view(line.data(), line.size())) << '\n'
              << std::flush;
  }
  OPENSSL_cleanse(line.data(), line.capacity());
  return 0;
}
