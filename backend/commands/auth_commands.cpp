// The commands that set, check and change the master password, and lock.
// They do their file work and key derivation without the session and take it
// only to install the new key, always as their last step.
#include "blank_text.h"
#include "command_handlers.h"
#include "group_store.h"
#include "storage.h"
#include "verifier.h"

namespace tessera {
namespace {

CommandResult open_with(CommandContext& context, VaultKey& key, std::string answer) {
  if (auto opened = context.state.open_session(key); !opened) return failure(opened.error());
  return answer;
}

}  // namespace

CommandResult set_master_password(CommandContext& context, const Arguments& arguments) {
  auto password = arguments.get<SecretString>("password");
  if (!password) return unexpected(std::move(password).error());
  auto is_set = password_is_set();
  if (!is_set) return failure(is_set.error());
  if (*is_set) return failure(VaultError::other("マスターパスワードはすでに設定されています"));
  if (is_blank(password->view())) return failure(VaultError::other("パスワードが空です"));
  if (auto written = write_verifier(password->view()); !written) return failure(written.error());
  auto key = new_vault_key(password->view());
  if (!key) return failure(key.error());
  if (auto stored = store_groups(*key, starter_groups()); !stored) return failure(stored.error());
  return open_with(context, *key, kJsonNull);
}

CommandResult verify_master_password(CommandContext& context, const Arguments& arguments) {
  auto password = arguments.get<SecretString>("password");
  if (!password) return unexpected(std::move(password).error());
  auto matches = check_password(password->view());
  if (!matches) return failure(matches.error());
  if (!*matches) return json_bool(false);
  auto key = open_vault_key(password->view());
  if (!key) return failure(key.error());
  return open_with(context, *key, json_bool(true));
}

CommandResult change_master_password(CommandContext& context, const Arguments& arguments) {
  auto current = arguments.get<SecretString>("currentPassword");
  if (!current) return unexpected(std::move(current).error());
  auto next = arguments.get<SecretString>("newPassword");
  if (!next) return unexpected(std::move(next).error());
  if (is_blank(next->view())) return failure(VaultError::other("新しいパスワードが空です"));
  auto matches = check_password(current->view());
  if (!matches) return failure(matches.error());
  if (!*matches) return failure(VaultError::password_mismatch());
  auto groups = load_groups_with_password(current->view());
  if (!groups) return failure(groups.error());
  auto key = new_vault_key(next->view());
  if (!key) return failure(key.error());
  // data.enc first: if auth.json then fails, the vault still opens with the
  // new key while the verifier names the old password.
  if (auto stored = store_groups(*key, *groups); !stored) return failure(stored.error());
  if (auto written = write_verifier(next->view()); !written) return failure(written.error());
  return open_with(context, *key, kJsonNull);
}

CommandResult lock_app(CommandContext& context, const Arguments&) {
  context.state.close_session();
  return std::string(kJsonNull);
}

}  // namespace tessera
