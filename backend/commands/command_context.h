#pragma once

#include <string_view>

#include "commands/app_state.h"
#include "commands/shell_control.h"

namespace tessera {

// Everything a command may touch besides the files of the data folder.
struct CommandContext {
  AppState& state;
  ShellControl& shell;
  std::string_view app_version;
};

}  // namespace tessera
