#pragma once
// What the backup operations need of the session that holds the data key:
// to run a step while holding it. The command layer's AppState provides it.

#include <functional>
#include <optional>

#include "core/vault_error.h"
#include "vault/vault_key.h"

namespace tessera {

class SessionAccess {
 public:
  using Action = std::function<Status(std::optional<VaultKey>& session)>;
  // Runs the action with the session held, or fails without running it when
  // the session can no longer be trusted.
  virtual Status with_session(const Action& action) = 0;

 protected:
  ~SessionAccess() = default;
};

}  // namespace tessera
