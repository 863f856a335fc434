/*
 * Gives the handlers one shared signature, so that dispatch can keep them in a table and call any
 * of them through a plain function pointer. A handler takes its state from the context and its
 * input from the arguments, and hands back either JSON text or a failure text.
 */
#pragma once
// The commands themselves. Each decodes its arguments in table order, runs
// its steps, and answers compact JSON or a failure text.

#include <string>

#include "commands/arguments.h"
#include "commands/command_context.h"
#include "core/vault_error.h"

namespace tessera {

using CommandResult = Expected<std::string, CommandFailure>;
using CommandHandler = CommandResult (*)(CommandContext&, const Arguments&);

// Keeps the error's text and drops its kind, so a handler that branches on the kind, as
// verify_master_password does, must do so before calling this.
inline Unexpected<CommandFailure> failure(const VaultError& error) { return unexpected(error.text()); }
inline constexpr const char* kJsonNull = "null";
inline std::string json_bool(bool value) { return value ? "true" : "false"; }

CommandResult get_app_version(CommandContext&, const Arguments&);
CommandResult is_master_password_set(CommandContext&, const Arguments&);
CommandResult get_settings(CommandContext&, const Arguments&);
CommandResult save_settings(CommandContext&, const Arguments&);
CommandResult relaunch_app(CommandContext&, const Arguments&);

CommandResult set_master_password(CommandContext&, const Arguments&);
CommandResult verify_master_password(CommandContext&, const Arguments&);
CommandResult change_master_password(CommandContext&, const Arguments&);
CommandResult lock_app(CommandContext&, const Arguments&);

CommandResult get_groups(CommandContext&, const Arguments&);
CommandResult save_groups(CommandContext&, const Arguments&);
CommandResult export_data(CommandContext&, const Arguments&);
CommandResult import_data(CommandContext&, const Arguments&);

}  // namespace tessera
