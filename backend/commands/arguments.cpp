#include "commands/arguments.h"

namespace tessera {

Expected<Arguments, CommandFailure> Arguments::parse(std::string_view command, std::string_view json_object) {
  auto members = json_object_member_views(json_object);
  if (!members) {
    return unexpected("arguments of command `" + std::string(command) + "` are invalid: " + members.error());
  }
  return Arguments(command, std::move(*members));
}

CommandFailure Arguments::missing(std::string_view key) const {
  return "command `" + command_ + "` is missing its required argument `" + std::string(key) + "`";
}

CommandFailure Arguments::invalid(std::string_view key, const std::string& description) const {
  return "argument `" + std::string(key) + "` of command `" + command_ + "` is invalid: " + description;
}

}  // namespace tessera
