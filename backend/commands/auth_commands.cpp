// The commands that set, check and change the master password, and lock.
// Set-up and a change hold the folder's writer lock from their first look at
// the files to their last write, so no other process of the user changes the
// vault in between; an unlock takes it when it can (it reads, and writes
// only what it may leave for later). They take the session only to install
// the new key, always as their last step.
//
// data.enc is the vault's authority and auth.json a quick check in front of
// it: a crash between the two files' writes, or an auth.json that cannot be
// read as a verifier, must never lock the user out, so a password the
// verifier refuses still unlocks when it opens data.enc (and the verifier is
// rebuilt for it). A password the verifier accepts unlocks even when data.enc
// does not open (damaged, or sealed under another password): the damage
// shows at the next reading of the groups, and an import can still replace
// the file, which is then kept aside rather than lost.
#include <cstdio>

#include "commands/command_handlers.h"
#include "commands/messages.h"
#include "core/blank_text.h"
#include "vault/group_store.h"
#include "vault/password_proof.h"
#include "vault/starter_data.h"
#include "vault/storage.h"
#include "vault/vault_key.h"
#include "vault/verifier.h"

namespace tessera {
namespace {

CommandResult open_with(CommandContext& context, VaultKey& key, std::string answer,
                        std::optional<OpenedGroups> opened = std::nullopt,
                        std::optional<DataSeen> seen = std::nullopt) {
  if (auto opened_session = context.state.open_session(key, std::move(opened), std::move(seen)); !opened_session) {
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
  std::optional<DataSeen> seen;
  if (auto stored = create_groups(made->key, starter_groups(), &seen); !stored) return failure(stored.error());
  return open_with(context, made->key, kJsonNull, std::nullopt, std::move(seen));
}

namespace {

// A write an unlock can leave for later: the verifier is rebuilt by the next
// unlock that can write, so a failure here is only told on standard error.
void rebuild_verifier(const ReadingLock& reading, std::string_view password) {
  Status written = reading.writable();
  if (written) written = write_verifier(password);
  if (!written) std::fprintf(stderr, "tessera: auth.json was not rebuilt: %s\n", written.error().text().c_str());
}

// The verifier accepts the password but data.enc does not open with it: the
// session opens under the key that would seal it again (its own salt's, or
// a fresh one when it names none), marked as having seen that unreadable
// file, so that get_groups tells the damage and an import can replace it.
CommandResult open_over_unreadable_data(CommandContext& context, PasswordProof& proof, std::string_view password) {
  std::optional<VaultKey> key = std::move(proof.refused_key);
  if (!key) {
    auto made = new_vault_key(password);
    if (!made) return failure(made.error());
    key = std::move(*made);
  }
  std::optional<DataSeen> seen;
  if (proof.refused_mark) seen = DataSeen{std::move(*proof.refused_mark), true};
  return open_with(context, *key, json_bool(true), std::nullopt, std::move(seen));
}

}  // namespace

CommandResult verify_master_password(CommandContext& context, const Arguments& arguments) {
  auto password = arguments.get<SecretString>("password");
  if (!password) return forward_error(std::move(password));
  const ReadingLock reading = lock_vault_for_reading();
  auto proof = prove_password(password->view(), SaltFaultOrder::SaltFirst);
  if (!proof) return failure(proof.error());
  if (proof->verifier_accepts) {
    if (proof->opened) {
      return open_with(context, proof->opened->key, json_bool(true), std::move(proof->opened->groups),
                       std::move(proof->opened->seen));
    }
    if (proof->refusal && !refuses_password(*proof->refusal)) return failure(*proof->refusal);
    if (proof->refusal) return open_over_unreadable_data(context, *proof, password->view());
    if (auto writable = reading.writable(); !writable) return failure(writable.error());
    std::optional<DataSeen> seen;
    if (auto stored = create_groups(*proof->fresh_key, starter_groups(), &seen); !stored) {
      return failure(stored.error());
    }
    return open_with(context, *proof->fresh_key, json_bool(true), std::nullopt, std::move(seen));
  }
  if (proof->refusal && !refuses_password(*proof->refusal)) return failure(*proof->refusal);
  if (!proof->opened) return json_bool(false);
  // The verifier lost a race with data.enc, was lost, or cannot be read:
  // rebuilt for the password that opens the vault.
  rebuild_verifier(reading, password->view());
  return open_with(context, proof->opened->key, json_bool(true), std::move(proof->opened->groups),
                   std::move(proof->opened->seen));
}

CommandResult change_master_password(CommandContext& context, const Arguments& arguments) {
  auto current = arguments.get<SecretString>("currentPassword");
  if (!current) return forward_error(std::move(current));
  auto next = arguments.get<SecretString>("newPassword");
  if (!next) return forward_error(std::move(next));
  if (is_blank(next->view())) return failure(VaultError::other(messages::kNewPasswordBlank));
  auto vault_lock = lock_vault();
  if (!vault_lock) return failure(vault_lock.error());
  // Made while unlocked, the change carries the page's view of the vault
  // forward under the new key: it must not carry it over another writer's
  // change that the page has not seen.
  if (auto unchanged = check_data_unchanged(context.state.seen_by_open_session()); !unchanged) {
    return failure(unchanged.error());
  }
  auto proof = prove_password(current->view(), SaltFaultOrder::AllMembersDecodedFirst);
  if (!proof) return failure(proof.error());
  auto groups = groups_for(*proof);
  if (!groups) return failure(groups.error());
  auto made = new_credentials(next->view());
  if (!made) return failure(made.error());
  // The old verifier goes first: between the two writes it would accept a
  // password that no longer opens data.enc, while without it data.enc alone
  // decides. Then data.enc, the authority: from its rename on the new
  // password opens the vault and the change has happened, so a verifier
  // that cannot be written then is rebuilt at the next unlock, and the
  // answer is success with the session under the new key.
  if (auto removed = remove_verifier(); !removed) return failure(removed.error());
  std::optional<DataSeen> written;
  if (auto stored = rekey_group_text(made->key, {groups->data(), groups->size()}, &written); !stored) {
    return failure(stored.error());
  }
  if (auto verifier = store_verifier(made->verifier); !verifier) {
    std::fprintf(stderr, "tessera: the password was changed, but auth.json could not be written: %s\n",
                 verifier.error().text().c_str());
  }
  return open_with(context, made->key, kJsonNull, std::nullopt, std::move(written));
}

CommandResult lock_app(CommandContext& context, const Arguments&) {
  context.state.close_session();
  return std::string(kJsonNull);
}

}  // namespace tessera
