#include "app/command_line_protocol.h"

#include "commands/dispatch.h"
#include "json/codec.h"

namespace tessera {
namespace {

std::string error_line(std::string_view text) { return "{\"err\": " + json_quote(text) + "}"; }

}  // namespace

std::string answer_command_line(CommandContext& context, std::string_view line) {
  auto members = json_object_members(line);
  if (!members) return error_line("the line is not a JSON object: " + members.error());
  const JsonMember* cmd = find_member(*members, "cmd");
  if (cmd == nullptr) return error_line("the line has no \"cmd\" member");
  auto name = json_decode<std::string>(cmd->text());
  if (!name) return error_line("\"cmd\" is not a command name: " + name.error());
  const JsonMember* args = find_member(*members, "args");
  const std::string_view arguments = args ? args->text() : "{}";
  CommandAnswer answer = dispatch(context, *name, arguments);
  if (!answer.ok) return error_line(answer.body);
  return "{\"ok\": " + answer.body + "}";
}

}  // namespace tessera
