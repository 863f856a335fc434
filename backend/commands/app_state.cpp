#include "commands/app_state.h"

#include "commands/messages.h"

namespace tessera {

Status AppState::take(const ReadAction& action) {
  std::lock_guard guard(lock_);
  if (broken_) return unexpected(VaultError::other(messages::kSessionLockFailed));
  try {
    return action(*session_, opened_, seen_);
  } catch (...) {
    // The action may have left the session half-changed; trust it no more.
    broken_ = true;
    opened_.reset();
    throw;
  }
}

Status AppState::with_session_and_opened(const ReadAction& action) {
  return take([&action](std::optional<VaultKey>& session, std::optional<OpenedGroups>& opened,
                        std::optional<DataSeen>& seen) -> Status {
    Status done = action(session, opened, seen);
    opened.reset();
    return done;
  });
}

Status AppState::with_session(const Action& action) {
  return take([&action](std::optional<VaultKey>& session, std::optional<OpenedGroups>& opened,
                        std::optional<DataSeen>& seen) -> Status {
    opened.reset();
    return action(session, seen);
  });
}

Status AppState::open_session(VaultKey& key, std::optional<OpenedGroups> opened, std::optional<DataSeen> seen) {
  Status done = take([&key, &opened, &seen](std::optional<VaultKey>& session, std::optional<OpenedGroups>& kept,
                                            std::optional<DataSeen>& kept_seen) -> Status {
    session = key;  // VaultKey's assignment wipes the key it replaces
    kept = std::move(opened);
    kept_seen = std::move(seen);
    return {};
  });
  key.key.wipe();
  key.salt.wipe();
  return done;
}

std::optional<DataSeen> AppState::seen_by_open_session() {
  std::lock_guard guard(lock_);
  if (broken_ || !session_->has_value()) return std::nullopt;
  return seen_;
}

void AppState::close_session() {
  // The broken mark stops every use of the session, never its end: a lock
  // always wipes what the session held.
  std::lock_guard guard(lock_);
  session_->reset();  // the key wipes itself on destruction
  opened_.reset();
  seen_.reset();
}

bool AppState::holds_secrets() {
  std::lock_guard guard(lock_);
  return session_->has_value() || opened_.has_value();
}

}  // namespace tessera
