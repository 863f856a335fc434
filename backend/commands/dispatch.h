#pragma once
// The one entry through which the desktop bridge and the headless runner
// reach the thirteen commands.

#include <string>
#include <string_view>

#include "commands/command_context.h"

namespace tessera {

struct CommandAnswer {
  bool ok = false;
  // On success the command's value as compact JSON; on failure its text.
  std::string body;
};

CommandAnswer dispatch(CommandContext& context, std::string_view command, std::string_view arguments_json);

bool is_known_command(std::string_view command);

}  // namespace tessera
