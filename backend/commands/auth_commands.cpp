// The commands that set, check and change the master password, and lock.
// Each holds the folder's writer lock from its first look at the files to its
// last write, so no other process of the user changes the vault in between;
// they take the session only to install the new key, always as their last
// step.
//
// data.enc is the vault's authority and auth.json a quick check in front of
// it: a crash between the two files' writes must never lock the user out, so
// a password the verifier refuses still unlocks when it opens data.enc (and
// the verifier is rebuilt for it), and a password the verifier accepts but
// data.enc refuses does not open a session.
#include "commands/command_handlers.h"
#include "commands/messages.h"
#include "core/blank_text.h"
#include "vault/group_store.h"
#include "vault/starter_data.h"
#include "vault/storage.h"
#include "vault/verifier.h"

namespace tessera {
namespace {

CommandResult open_with(CommandContext& context, VaultKey& key, std::string answer) {
  if (auto opened = context.state.open_session(key); !opened) return failure(opened.error());
  return answer;
}

// Whether a refusal of data.enc means "another password" rather than a fault
// the user must hear about (a file that cannot be read at all).
bool refuses_password(const VaultError& error) { return error.kind() != VaultError::Kind::Io; }

// The key that opens data.enc with a password the verifier refused; nothing
// when data.enc does not open with it either (or does not exist).
Result<std::optional<VaultKey>> key_despite_verifier(std::string_view password) {
  auto opened = key_that_opens_data(password);
  if (!opened) {
    if (refuses_password(opened.error())) return std::optional<VaultKey>();
    return forward_error(std::move(opened));
  }
  return opened;
}

// The groups a password the verifier refused can still reach through
// data.enc; with no data.enc there is nothing to prove it against.
Result<std::vector<Group>> groups_despite_verifier(std::string_view password) {
  auto recovered = key_despite_verifier(password);
  if (!recovered) return forward_error(std::move(recovered));
  if (!*recovered) return unexpected(VaultError::password_mismatch());
  return load_groups(**recovered);
}

}  // namespace

CommandResult set_master_password(CommandContext& context, const Arguments& arguments) {
  auto password = arguments.get<SecretString>("password");
  if (!password) return forward_error(std::move(password));
  auto vault_lock = lock_vault();
  if (!vault_lock) return failure(vault_lock.error());
  auto is_set = password_is_set();
  if (!is_set) return failure(is_set.error());
  if (*is_set) return failure(VaultError::other(messages::kPasswordAlreadySet));
  if (is_blank(password->view())) return failure(VaultError::other(messages::kPasswordBlank));
  if (auto written = write_verifier(password->view()); !written) return failure(written.error());
  auto key = new_vault_key(password->view());
  if (!key) return failure(key.error());
  if (auto stored = create_groups(*key, starter_groups()); !stored) return failure(stored.error());
  return open_with(context, *key, kJsonNull);
}

CommandResult verify_master_password(CommandContext& context, const Arguments& arguments) {
  auto password = arguments.get<SecretString>("password");
  if (!password) return forward_error(std::move(password));
  auto vault_lock = lock_vault();
  if (!vault_lock) return failure(vault_lock.error());
  auto matches = check_password(password->view());
  if (!matches) return failure(matches.error());
  if (*matches) {
    auto key = open_vault_key(password->view());
    if (!key) return failure(key.error());
    return open_with(context, *key, json_bool(true));
  }
  // The extra derivation is spent only here, on a refused password.
  auto recovered = key_despite_verifier(password->view());
  if (!recovered) return failure(recovered.error());
  if (!*recovered) return json_bool(false);
  if (auto written = write_verifier(password->view()); !written) return failure(written.error());
  return open_with(context, **recovered, json_bool(true));
}

CommandResult change_master_password(CommandContext& context, const Arguments& arguments) {
  auto current = arguments.get<SecretString>("currentPassword");
  if (!current) return forward_error(std::move(current));
  auto next = arguments.get<SecretString>("newPassword");
  if (!next) return forward_error(std::move(next));
  if (is_blank(next->view())) return failure(VaultError::other(messages::kNewPasswordBlank));
  auto vault_lock = lock_vault();
  if (!vault_lock) return failure(vault_lock.error());
  auto matches = check_password(current->view());
  if (!matches) return failure(matches.error());
  auto groups = *matches ? load_groups_with_password(current->view()) : groups_despite_verifier(current->view());
  if (!groups) return failure(groups.error());
  auto key = new_vault_key(next->view());
  if (!key) return failure(key.error());
  // data.enc first: it is the authority, so from its rename on the new
  // password opens the vault even if the verifier's write then fails.
  if (auto stored = rekey_groups(*key, *groups); !stored) return failure(stored.error());
  if (auto written = write_verifier(next->view()); !written) return failure(written.error());
  return open_with(context, *key, kJsonNull);
}

CommandResult lock_app(CommandContext& context, const Arguments&) {
  context.state.close_session();
  return std::string(kJsonNull);
}

}  // namespace tessera
