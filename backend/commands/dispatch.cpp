#include "commands/dispatch.h"

#include <array>
#include <cstdio>
#include <exception>
#include <utility>

#include "commands/command_handlers.h"
#include "commands/messages.h"

namespace tessera {
namespace {

struct Command {
  std::string_view name;
  CommandHandler handler;
  // An argument the handler reads first, with a reader that checks all of
  // it: the arguments' own reading only delimits it (see Arguments::parse).
  std::string_view read_in_full;
};

constexpr std::array<Command, 13> kCommands{{
    {"get_app_version", get_app_version, {}},
    {"is_master_password_set", is_master_password_set, {}},
    {"set_master_password", set_master_password, {}},
    {"verify_master_password", verify_master_password, {}},
    {"change_master_password", change_master_password, {}},
    {"lock_app", lock_app, {}},
    {"get_groups", get_groups, {}},
    {"save_groups", save_groups, "groups"},
    {"export_data", export_data, {}},
    {"import_data", import_data, {}},
    {"get_settings", get_settings, {}},
    {"save_settings", save_settings, {}},
    {"relaunch_app", relaunch_app, {}},
}};

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

bool is_known_command(std::string_view command) { return find_command(command) != nullptr; }

CommandAnswer dispatch(CommandContext& context, std::string_view command, std::string_view arguments_json) {
  const Command* found = find_command(command);
  if (found == nullptr) return {false, "unknown command `" + std::string(command) + "`"};
  auto arguments =
      Arguments::parse(command, arguments_json.empty() ? std::string_view("{}") : arguments_json, found->read_in_full);
  if (!arguments) return {false, std::move(arguments).error()};
  try {
    auto result = found->handler(context, *arguments);
    if (!result) return {false, std::move(result).error()};
    return {true, std::move(*result)};
  } catch (const std::exception& fault) {
    // A fault inside a command must not take the whole program down; the
    // session has already marked itself broken if the fault hit it.
    std::fprintf(stderr, "tessera: command %.*s failed unexpectedly: %s\n", static_cast<int>(command.size()),
                 command.data(), fault.what());
    return {false, VaultError::other(messages::kInternalError).text()};
  } catch (...) {
    std::fprintf(stderr, "tessera: command %.*s failed unexpectedly\n", static_cast<int>(command.size()),
                 command.data());
    return {false, VaultError::other(messages::kInternalError).text()};
  }
}

}  // namespace tessera
