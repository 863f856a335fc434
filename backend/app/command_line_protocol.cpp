#include "command_line_protocol.h"

#include "dispatch.h"
#include "json.h"

namespace tessera {
namespace {

std::string error_line(std::string_view text) { return "{\"err\": " + json_quote(text) + "}"; }

const JsonMember* member_named(const JsonMembers& members, std::string_view key) {
  for (const JsonMember& member : members) {
    if (member.key == key) return &member;
  }
  return nullptr;
}

}  // namespace

std::string answer_command_line(CommandContext& context, std::string_view line) {
  auto members = json_object_members(line);
  if (!members) return error_line("the line is not a JSON object: " + members.error());
  const JsonMember* cmd = member_named(*members, "cmd");
  if (cmd == nullptr) return error_line("the line has no \"cmd\" member");
  auto name = json_decode<std::string>(std::string_view(cmd->value.data(), cmd->value.size()));
  if (!name) return error_line("\"cmd\" is not a command name: " + name.error());
  const JsonMember* args = member_named(*members, "args");
  const std::string_view arguments = args ? std::string_view(args->value.data(), args->value.size()) : "{}";
  CommandAnswer answer = dispatch(context, *name, arguments);
  if (!answer.ok) return error_line(answer.body);
  return "{\"ok\": " + answer.body + "}";
}

}  // namespace tessera
