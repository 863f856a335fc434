#pragma once
// What the backup operations need of the session that holds the data key:
// to run a step while holding it. The command layer's AppState provides it.

#include <functional>
#include <optional>

#include "core/vault_error.h"
#include "vault/group_store.h"
#include "vault/vault_key.h"

namespace tessera {

class SessionAccess {
 public:
  // `seen` is what the session last read or wrote of data.enc (group_store.h).
  using Action = std::function<Status(std::optional<VaultKey>& session, std::optional<DataSeen>& seen)>;
  // Runs the action with the session held, or fails without running it when
  // the session can no longer be trusted.
  virtual Status with_session(const Action& action) = 0;
  // The same for an action that needs the key alone.
  using KeyAction = std::function<Status(std::optional<VaultKey>& session)>;
  Status with_session(const KeyAction& action) {
    return with_session(
        Action([&action](std::optional<VaultKey>& session, std::optional<DataSeen>&) { return action(session); }));
  }

 protected:
  ~SessionAccess() = default;
};

}  // namespace tessera
