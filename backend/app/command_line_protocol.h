#pragma once
// The headless runner's protocol: one JSON object per input line,
// {"cmd": "<name>", "args": {...}}, answered by one line,
// {"ok": <value>} or {"err": "<text>"}.

#include <string>
#include <string_view>

#include "commands/command_context.h"

namespace tessera {

std::string answer_command_line(CommandContext& context, std::string_view line);

}  // namespace tessera
