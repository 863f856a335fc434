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
#include "vault/password_proof.h"
#include "vault/starter_data.h"
#include "vault/storage.h"
#include "vault/verifier.h"

namespace tessera {
namespace {

CommandResult open_with(CommandContext& context, VaultKey& key, std::string answer,
                        std::optional<OpenedGroups> opened = std::nullopt) {
  if (auto opened_session = context.state.open_session(key, std::move(opened)); !opened_session) {
    return failure(opened_session.error());
  }
  return answer;
}

// Whether a refusal of data.enc means "another password" rather than a fault
// the user must hear about (a file that cannot be read at all).
bool refuses_password(const VaultError& error) { return error.kind() != VaultError::Kind::Io; }

// The groups a password reaches: through data.enc whatever the verifier
// says, and when the verifier accepts and there is no data.enc, a starter
// vault created under the key prepared for it.
// They come as their compact text, as data.enc holds them.
Result<WipedString> groups_for(PasswordProof& proof) {
  if (proof.opened) return std::move(proof.opened->groups.compact);
  if (proof.verifier_accepts) {
    if (proof.refusal) return unexpected(std::move(*proof.refusal));
    std::vector<Group> starter = starter_groups();
    if (auto stored = create_groups(*proof.fresh_key, starter); !stored) return forward_error(std::move(stored));
    return json_encode_wiped(starter, JsonStyle::Compact);
  }
  if (proof.refusal && !refuses_password(*proof.refusal)) return unexpected(std::move(*proof.refusal));
  return unexpected(VaultError::password_mismatch());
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
  auto made = new_credentials(password->view());
  if (!made) return failure(made.error());
  if (auto written = store_verifier(made->verifier); !written) return failure(written.error());
  if (auto stored = create_groups(made->key, starter_groups()); !stored) return failure(stored.error());
  return open_with(context, made->key, kJsonNull);
}

CommandResult verify_master_password(CommandContext& context, const Arguments& arguments) {
  auto password = arguments.get<SecretString>("password");
  if (!password) return forward_error(std::move(password));
  auto vault_lock = lock_vault();
  if (!vault_lock) return failure(vault_lock.error());
  auto proof = prove_password(password->view(), SaltFaultOrder::SaltFirst);
  if (!proof) return failure(proof.error());
  if (proof->verifier_accepts) {
    if (proof->opened) {
      return open_with(context, proof->opened->key, json_bool(true), std::move(proof->opened->groups));
    }
    if (proof->refusal) return failure(*proof->refusal);
    if (auto stored = create_groups(*proof->fresh_key, starter_groups()); !stored) return failure(stored.error());
    return open_with(context, *proof->fresh_key, json_bool(true));
  }
  if (proof->refusal && !refuses_password(*proof->refusal)) return failure(*proof->refusal);
  if (!proof->opened) return json_bool(false);
  // The verifier lost a race with data.enc (or was lost): rebuilt for the
  // password that opens the vault.
  if (auto written = write_verifier(password->view()); !written) return failure(written.error());
  return open_with(context, proof->opened->key, json_bool(true), std::move(proof->opened->groups));
}

CommandResult change_master_password(CommandContext& context, const Arguments& arguments) {
  auto current = arguments.get<SecretString>("currentPassword");
  if (!current) return forward_error(std::move(current));
  auto next = arguments.get<SecretString>("newPassword");
  if (!next) return forward_error(std::move(next));
  if (is_blank(next->view())) return failure(VaultError::other(messages::kNewPasswordBlank));
  auto vault_lock = lock_vault();
  if (!vault_lock) return failure(vault_lock.error());
  auto proof = prove_password(current->view(), SaltFaultOrder::AllMembersDecodedFirst);
  if (!proof) return failure(proof.error());
  auto groups = groups_for(*proof);
  if (!groups) return failure(groups.error());
  auto made = new_credentials(next->view());
  if (!made) return failure(made.error());
  // data.enc first: it is the authority, so from its rename on the new
  // password opens the vault even if the verifier's write then fails.
  if (auto stored = rekey_group_text(made->key, {groups->data(), groups->size()}); !stored) {
    return failure(stored.error());
  }
  if (auto written = store_verifier(made->verifier); !written) return failure(written.error());
  return open_with(context, made->key, kJsonNull);
}

CommandResult lock_app(CommandContext& context, const Arguments&) {
  context.state.close_session();
  return std::string(kJsonNull);
}

}  // namespace tessera
