#pragma once
// The one envelope in which a command arrives, from the page's bridge and
// from a line of the headless runner alike: {"cmd": "<name>", "args": {...}},
// answered by {"ok": <value>} or {"err": "<text>"}.

#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "core/expected.h"
#include "core/secret.h"

namespace tessera {

struct CommandRequest {
  std::string name;
  // The arguments object exactly as sent ("{}" when absent), so that it is
  // read once, by the commands, with the records' own rules. It may carry
  // passwords, hence the wiping buffer.
  WipedString arguments;
  std::string_view arguments_text() const { return {arguments.data(), arguments.size()}; }
};

// Fails with the reply's failure text when the envelope is not well formed.
Expected<CommandRequest, std::string> read_command_request(std::string_view text);

std::string ok_reply(std::string_view json_value);
std::string err_reply(std::string_view failure_text);
std::string reply_to(const CommandAnswer& answer);

}  // namespace tessera
