// The commands that need no key material.
#include "commands/command_handlers.h"
#include "vault/storage.h"

namespace tessera {

// The shell's version text is plain, so it is quoted into a JSON string before it can serve as an
// answer.
CommandResult get_app_version(CommandContext& context, const Arguments&) { return json_quote(context.app_version); }

CommandResult is_master_password_set(CommandContext&, const Arguments&) {
  auto is_set = password_is_set();
  if (!is_set) return failure(is_set.error());
  return json_bool(*is_set);
}

// Takes no writer lock, unlike save_settings.
CommandResult get_settings(CommandContext&, const Arguments&) {
  auto settings = read_settings();
  if (!settings) return failure(settings.error());
  return json_encode(*settings, JsonStyle::Compact);
}

// The argument is decoded before the lock is requested, so a malformed request is refused without
// waiting on another writer or touching the stored settings.
CommandResult save_settings(CommandContext&, const Arguments& arguments) {
  auto settings = arguments.get<AppSettings>("settings");
  if (!settings) return forward_error(std::move(settings));
  // Kept in a named local so that the lock lasts past the write, until the function returns; a
  // lock that cannot be had ends the command before anything is written.
  auto vault_lock = lock_vault();
  if (!vault_lock) return failure(vault_lock.error());
  if (auto written = write_settings(*settings); !written) return failure(written.error());
  return std::string(kJsonNull);
}

CommandResult relaunch_app(CommandContext& context, const Arguments&) {
  // The shell ends the process on success, so returning means it could not.
  if (auto relaunched = context.shell.request_relaunch(); !relaunched) return failure(relaunched.error());
  return std::string(kJsonNull);
}

}  // namespace tessera
