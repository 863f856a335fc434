#include "app/command_request.h"

#include "json/codec.h"
#include "json/writer.h"

namespace tessera {

Expected<CommandRequest, std::string> read_command_request(std::string_view text) {
  auto members = json_object_members_as_written(text, "args");
  if (!members) return unexpected("the request is not a JSON object: " + members.error());
  const JsonMember* cmd = find_member(*members, "cmd");
  if (cmd == nullptr) return unexpected(std::string("the request names no command"));
  auto name = json_decode<std::string>(cmd->text());
  if (!name) return unexpected("the request's command name is not text: " + name.error());
  CommandRequest request{std::move(*name), WipedString("{}")};
  if (const JsonMember* args = find_member(*members, "args")) request.arguments = args->value;
  return request;
}

// The space after the colon is the runner's documented line form; the page
// reads the same text with JSON.parse.
std::string ok_reply(std::string_view json_value) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("ok");
  writer.raw_value(" ");
  writer.raw_value(json_value);
  writer.end_object();
  return writer.take_text();
}

std::string err_reply(std::string_view failure_text) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("err");
  writer.raw_value(" ");
  writer.string_value(failure_text);
  writer.end_object();
  return writer.take_text();
}

std::string reply_to(const CommandAnswer& answer) { return answer.ok ? ok_reply(answer.body) : err_reply(answer.body); }

}  // namespace tessera
