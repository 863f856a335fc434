#include "commands/app_state.h"

#include "commands/messages.h"

namespace tessera {

Status AppState::with_session(const Action& action) {
  std::lock_guard guard(lock_);
  if (broken_) return unexpected(VaultError::other(messages::kSessionLockFailed));
  try {
    return action(*session_);
  } catch (...) {
    // The action may have left the session half-changed; trust it no more.
    broken_ = true;
    throw;
  }
}

Status AppState::open_session(VaultKey& key) {
  Status opened = with_session([&key](std::optional<VaultKey>& session) -> Status {
    session = key;  // VaultKey's assignment wipes the key it replaces
    return {};
  });
  key.key.wipe();
  key.salt.wipe();
  return opened;
}

void AppState::close_session() {
  std::lock_guard guard(lock_);
  if (broken_) return;
  session_->reset();  // the key wipes itself on destruction
}

}  // namespace tessera
