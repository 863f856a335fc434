/*
 * Splits a command's JSON object into views of its members and words the failures that name the
 * command and key. The views point into the caller's text, while the command name is copied.
 */
#include "commands/arguments.h"

namespace tessera {

namespace {

CommandFailure arguments_fault(std::string_view command, const std::string& fault) {
  return "arguments of command `" + std::string(command) + "` are invalid: " + fault;
}

}  // namespace

Expected<Arguments, CommandFailure> Arguments::parse(std::string_view command, std::string_view json_object) {
  auto members = json_object_member_views(json_object);
  if (!members) return unexpected(arguments_fault(command, members.error()));
  return Arguments(command, json_object, std::move(*members));
}

// With an empty key this is the plain parse. Otherwise that member may stay unchecked, and get()
// parses the whole object again if decoding it fails, so that a fault of the object is reported
// first.
Expected<Arguments, CommandFailure> Arguments::parse(std::string_view command, std::string_view json_object,
                                                     std::string_view read_in_full) {
  if (read_in_full.empty()) return parse(command, json_object);
  auto members = json_object_member_views(json_object, read_in_full);
  if (!members) return unexpected(arguments_fault(command, members.error()));
  return Arguments(command, json_object, std::move(*members));
}

CommandFailure Arguments::missing(std::string_view key) const {
  return "command `" + command_ + "` is missing its required argument `" + std::string(key) + "`";
}

CommandFailure Arguments::invalid(std::string_view key, const std::string& description) const {
  return "argument `" + std::string(key) + "` of command `" + command_ + "` is invalid: " + description;
}

}  // namespace tessera
