#pragma once
// The headless runner's protocol: one JSON object per input line,
// {"cmd": "<name>", "args": {...}}, answered by one line,
// {"ok": <value>} or {"err": "<text>"}.

#include <array>
#include <string>
#include <string_view>

#include "commands/command_context.h"

namespace tessera {

// The reply to one line as the pieces it is written in. An open's value is
// tens of megabytes: it goes out as the command produced it, framed by the
// envelope's few bytes, instead of being copied into the envelope first.
// What it held is wiped when it goes.
class CommandLineReply {
 public:
  CommandLineReply(bool ok, std::string body);
  ~CommandLineReply();
  CommandLineReply(const CommandLineReply&) = delete;
  CommandLineReply& operator=(const CommandLineReply&) = delete;

  std::array<std::string_view, 3> pieces() const;
  std::string joined() const;

 private:
  bool ok_;
  std::string text_;  // the value when ok, else the whole reply
};

CommandLineReply reply_to_command_line(CommandContext& context, std::string_view line);

std::string answer_command_line(CommandContext& context, std::string_view line);

}  // namespace tessera
