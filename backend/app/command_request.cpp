#include "app/command_request.h"

#include "json/codec.h"
#include "json/writer.h"

namespace tessera {

namespace {

constexpr std::string_view kArgumentsKey = "args";

// The envelope read whole: every argument checked as a document of its own
// and copied. Its answers are the ones every request gets.
Expected<CommandRequest, std::string> read_whole_command_request(std::string_view text) {
  auto members = json_object_members_as_written(text, kArgumentsKey);
  if (!members) return unexpected("the request is not a JSON object: " + members.error());
  const JsonMember* cmd = find_member(*members, "cmd");
  if (cmd == nullptr) return unexpected(std::string("the request names no command"));
  auto name = json_decode<std::string>(cmd->text());
  if (!name) return unexpected("the request's command name is not text: " + name.error());
  const JsonMember* args = find_member(*members, kArgumentsKey);
  return CommandRequest(std::move(*name), args == nullptr ? WipedString("{}") : args->value);
}

}  // namespace

Expected<CommandRequest, std::string> read_command_request(std::string_view text, bool delimit_arguments) {
  if (!delimit_arguments) return read_whole_command_request(text);
  auto members = json_object_member_views(text, kArgumentsKey);
  // Any refusal here may stand behind a fault inside the delimited
  // arguments, which comes first in a whole reading.
  if (!members) return read_whole_command_request(text);
  const JsonMemberView* cmd = find_member(*members, "cmd");
  if (cmd == nullptr) return read_whole_command_request(text);
  auto name = json_decode<std::string>(cmd->text);
  if (!name) return read_whole_command_request(text);
  const JsonMemberView* args = find_member(*members, kArgumentsKey);
  if (args == nullptr) return CommandRequest(std::move(*name), "{}", true);
  return CommandRequest(std::move(*name), args->text, args->checked);
}

CommandAnswer dispatch_command_request(CommandContext& context, std::string_view text, const CommandRequest& request) {
  CommandAnswer answer = dispatch(context, request.name, request.arguments_text());
  if (answer.ok || request.arguments_checked()) return answer;
  // Delimited arguments that dispatch refused: a command refuses them
  // before acting, so nothing was done that a whole reading would have
  // stopped.
  if (auto whole = read_whole_command_request(text); !whole) return {false, std::move(whole).error()};
  return answer;
}

std::string ok_reply(std::string_view json_value) {
  std::string reply;
  reply.reserve(kOkReplyHead.size() + json_value.size() + kOkReplyTail.size());
  reply.append(kOkReplyHead).append(json_value).append(kOkReplyTail);
  return reply;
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
