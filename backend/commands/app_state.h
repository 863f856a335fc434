#pragma once
// The one piece of state shared by all commands: the open vault's key, behind
// one lock. Nothing else survives between commands.

#include <mutex>
#include <optional>

#include "core/secret_box.h"
#include "core/vault_error.h"
#include "vault/group_store.h"
#include "vault/session_access.h"
#include "vault/vault_key.h"

namespace tessera {

class AppState final : public SessionAccess {
 public:
  // Takes the session: runs the action with the key (or its absence) while
  // holding the lock. An exception escaping the action marks the session
  // broken for the rest of the process, then travels on.
  Status with_session(const Action& action) override;
  using SessionAccess::with_session;

  // Installs a new key, wiping the one held before. The key passed in is
  // wiped in every case, so no copy outlives the call. `opened` are the
  // groups the unlock already read under this key, kept for the first read.
  Status open_session(VaultKey& key, std::optional<OpenedGroups> opened = std::nullopt,
                      std::optional<DataSeen> seen = std::nullopt);

  // Takes the session like with_session, also handing over the groups kept
  // from the unlock (if still there). Every other take of the session, and
  // every close, drops them.
  using ReadAction = std::function<Status(std::optional<VaultKey>& session, std::optional<OpenedGroups>& opened,
                                          std::optional<DataSeen>& seen)>;
  Status with_session_and_opened(const ReadAction& action);

  // Which data.enc the open session last read or wrote; nothing when no
  // session is open (or it is broken, which its own open step then reports).
  std::optional<DataSeen> seen_by_open_session();

  // Wipes and forgets the key, the kept groups and which data.enc was seen,
  // broken or not; the broken mark stays.
  void close_session();

  // Whether a key or the unlock's groups are held, broken or not.
  bool holds_secrets();

 private:
  // The one way in: the lock, the broken mark, and both members.
  Status take(const ReadAction& action);

  std::mutex lock_;
  // In locked pages that no core dump includes.
  SecretBox<std::optional<VaultKey>> session_;
  // Between an unlock and the first read only. Group texts live in wiping
  // buffers: a vault-sized one in locked pages that dumps leave out
  // (core/secret.h), a smaller one on the heap that wipes what it frees.
  std::optional<OpenedGroups> opened_;
  // Which data.enc the session last read or wrote; a save replaces only that.
  std::optional<DataSeen> seen_;
  bool broken_ = false;
};

}  // namespace tessera
