#pragma once
// One look at both files for a typed password. The verifier's key and the key
// of data.enc are derived together (derive_key_pair), so an unlock or a
// password change pays little more than one derivation for both; data.enc is
// read, opened and decoded once, and what it held is kept for the first read
// of the groups.

#include <optional>
#include <string_view>

#include "core/vault_error.h"
#include "vault/group_store.h"
#include "vault/vault_key.h"

namespace tessera {

// data.enc opened with the password's key.
struct OpenedData {
  VaultKey key;
  OpenedGroups groups;
  std::optional<DataSeen> seen;
};

// Which fault a data.enc with an unusable salt reports. An unlock looks at the
// salt alone before deriving; a password opening (open_with_password) first
// decodes every member and then checks the lengths.
enum class SaltFaultOrder { SaltFirst, AllMembersDecodedFirst };

struct PasswordProof {
  // auth.json's verifier accepts the password.
  bool verifier_accepts = false;
  // data.enc opened with the password: its key and its groups.
  std::optional<OpenedData> opened;
  // data.enc exists but was not opened: the failure reading or opening it
  // gave (`PasswordMismatch` for another password, `Io` for a file that
  // could not be read).
  std::optional<VaultError> refusal;
  // There is no data.enc and the verifier accepts: a key under a fresh salt
  // for the data.enc to come.
  std::optional<VaultKey> fresh_key;
  // data.enc was refused: the key derived under its salt, when it names a
  // usable one (the session key under which it will be replaced), and the
  // mark of the file that was refused (when it could be read at all).
  std::optional<VaultKey> refused_key;
  std::optional<DataMark> refused_mark;

  bool data_exists() const { return opened.has_value() || refusal.has_value(); }
};

// Only an auth.json that cannot be read (`Io`), or one that is not a
// verifier (`Json`) when there is no data.enc to decide instead, or a fault
// of the data folder fails the whole proof; what data.enc says is in the
// answer.
Result<PasswordProof> prove_password(std::string_view password, SaltFaultOrder order);

}  // namespace tessera
