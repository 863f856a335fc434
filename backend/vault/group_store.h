#pragma once
// data.enc: every group of the vault, sealed as one piece. data.enc is the
// vault's authority: a password that opens it is the master password, whatever
// the verifier says. Callers that write hold the folder's VaultLock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/files.h"
#include "core/vault_error.h"
#include "json/group_list_text.h"
#include "json/records.h"
#include "vault/vault_key.h"

namespace tessera {

// What tells one data.enc from another, whatever its times say (roaming and
// sync tools touch those): its size, its start (version, salt and nonce) and
// its end (the cipher's tag). Every seal draws a fresh nonce, so every write
// by any writer gives another mark.
struct DataMark {
  std::uint64_t size = 0;
  std::string head;
  std::string tail;
  bool operator==(const DataMark&) const = default;
};
DataMark mark_of_data_text(std::string_view text);

// What a session last read or wrote of data.enc: a save goes ahead only
// over that very file, and the first write over one that the session's key
// could not open keeps it aside first (see keep_unreadable_aside).
struct DataSeen {
  DataMark mark;
  bool unreadable = false;
};

// The name an unreadable data.enc is kept under: "data.enc.unreadable-"
// and the UTC time, "20260102T030405Z".
std::string unreadable_data_name(std::chrono::system_clock::time_point when);

// The stored groups, opened with the session's key. A missing data.enc is
// created with the starter group under that key, when `writable` allows. A
// data.enc re-keyed since the session opened (a password change in another
// process) is `SessionInvalid`: that session's key can no longer read the
// vault. `seen`, when given, learns which file was read and whether it
// opened.
Result<std::vector<Group>> load_groups(const VaultKey& key, const Status& writable = {},
                                       std::optional<DataSeen>* seen = nullptr);

// Groups already opened from data.enc under a session's key, as their
// compact text, and the stamp of the file they came from, so that the first
// read after an unlock need not open the file again.
struct OpenedGroups {
  WipedString compact;
  platform::FileStamp stamp;
};

// The stored groups as their compact text (what json_encode writes for
// load_groups' list), written straight from the opened data.enc's text
// without building its records, or answered from `opened` when data.enc is
// still the very file they were opened from. `opened` is used up either way:
// the text goes to the caller once, and a later read opens the file.
Result<std::string> load_groups_compact(const VaultKey& key, std::optional<OpenedGroups>& opened,
                                        std::optional<DataSeen>& seen, const Status& writable = {});

// The group list of an opened data.enc; a fault is `Json`.
Result<std::vector<Group>> decode_group_list(std::span<const std::uint8_t> plaintext);
// The same as its compact text, without records.
Result<WipedString> read_compact_group_list(std::span<const std::uint8_t> plaintext);

// Replaces the whole stored list, sealed under the session's key and naming
// its salt. Refused with `SessionInvalid` when data.enc was re-keyed since the
// session opened, so a stale session can never seal the vault under a key no
// password reaches any more; refused with `Other` (kDataChangedElsewhere)
// when data.enc is no longer the file `seen` names, so another writer's
// change is never overwritten unseen. `seen` then names the file written.
Status store_groups(const VaultKey& key, const std::vector<Group>& groups, std::optional<DataSeen>& seen);
// The same for a writer that has seen no data.enc (only the re-key check).
Status store_groups(const VaultKey& key, const std::vector<Group>& groups);
// The same from a group list read from its text (a save's argument), written
// without building its records.
Status store_group_list(const VaultKey& key, const GroupListText& groups, std::optional<DataSeen>& seen);

// Whether data.enc is still the file `seen` names (or gone, or nothing was
// seen); the refusal a write over it must answer otherwise.
Status check_data_unchanged(const std::optional<DataSeen>& seen);

// Replaces data.enc under a new key; for a password change that has just
// opened the current data.enc with the current password. `written`, when
// given, learns the file written.
Status rekey_groups(const VaultKey& key, const std::vector<Group>& groups);
// The same for a list already in its compact text (as OpenedGroups holds it).
Status rekey_group_text(const VaultKey& key, std::string_view compact, std::optional<DataSeen>* written = nullptr);

// Writes the first data.enc of a vault; fails, changing nothing, when one
// already exists. `written`, when given, learns the file written.
Status create_groups(const VaultKey& key, const std::vector<Group>& groups, std::optional<DataSeen>* written = nullptr);

// The stored groups, opened with a key derived from the password and the salt
// that data.enc names; for callers that hold no session key. A missing
// data.enc is created with the starter group sealed under the password.
Result<std::vector<Group>> load_groups_with_password(std::string_view password);

// The key that opens data.enc, derived from the password and the file's salt
// and proven by opening the file (the cipher's tag) and reading its groups;
// nothing when there is no data.enc. Errors are those of reading and opening
// the file, `PasswordMismatch` for another password.
Result<std::optional<VaultKey>> key_that_opens_data(std::string_view password);

// The key with which the vault is read after an unlock: the one that opens
// data.enc, or a new one under which the starter group is stored when there is
// no data.enc yet. A data.enc that this password does not open is an error,
// so no session is ever opened that could only fail.
Result<VaultKey> open_vault_key(std::string_view password);

}  // namespace tessera
