#include "app/command_line_protocol.h"

#include "app/command_request.h"
#include "commands/dispatch.h"

namespace tessera {

std::string answer_command_line(CommandContext& context, std::string_view line) {
  auto request = read_command_request(line);
  if (!request) return err_reply(request.error());
  return reply_to(dispatch_command_request(context, line, *request));
}

}  // namespace tessera
