#pragma once
// The one piece of state shared by all commands: the open vault's key, behind
// one lock. Nothing else survives between commands.

#include <mutex>
#include <optional>

#include "core/secret_box.h"
#include "core/vault_error.h"
#include "vault/session_access.h"
#include "vault/vault_key.h"

namespace tessera {

class AppState final : public SessionAccess {
 public:
  // Takes the session: runs the action with the key (or its absence) while
  // holding the lock. An exception escaping the action marks the session
  // broken for the rest of the process, then travels on.
  Status with_session(const Action& action) override;

  // Installs a new key, wiping the one held before. The key passed in is
  // wiped in every case, so no copy outlives the call.
  Status open_session(VaultKey& key);

  // Wipes and forgets the key. Does nothing once the session is broken.
  void close_session();

 private:
  std::mutex lock_;
  // In locked pages that no core dump includes.
  SecretBox<std::optional<VaultKey>> session_;
  bool broken_ = false;
};

}  // namespace tessera
