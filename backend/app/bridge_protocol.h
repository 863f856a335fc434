#pragma once
// The native end of the page bridge: where a relayed request goes. The relay
// sends the command envelope as text and receives the reply text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_request.h"
#include "core/expected.h"

namespace tessera {

enum class BridgeRoute {
  Command,  // one of the commands, or an unknown name that dispatch refuses
  UpdateCheck,
  UpdateDownloadAndInstall,
  UpdateRelease,
  ClipboardCopySecret,  // the text stays in the command's arguments
  PageStateKeep,        // the page's root state without secrets, kept across its end
  PageStateTake,        // what the page before this one kept, or null
};

struct BridgeRequest {
  BridgeRoute route = BridgeRoute::Command;
  CommandRequest command;
  std::int64_t rid = 0;  // the update operations that take one
};

// Fails with the reply's failure text when the request is not well formed.
// A command's arguments may be a view into `text`, which must outlive the
// request.
Expected<BridgeRequest, std::string> read_bridge_request(std::string_view text);

// A request sealed on a channel: {"id": N, "channel": C, "box": "<Base64>"}.
struct SealedRequest {
  std::int64_t channel = 0;
  std::string_view box;  // a view into the request's text
};
// Nothing when `text` is not a sealed request (it has no `box`), so that it
// is read as a plain one; a failure text when it is one but malformed.
Expected<std::optional<SealedRequest>, std::string> read_sealed_request(std::string_view text);

// The script that hands one event to the page (run in the relay's world).
std::string bridge_event_script(std::string_view event_json);

// Why the backend closed the session without the page asking.
enum class LockReason { PageReloaded, PageProcessEnded, ScreenLocked, Suspending };
std::string_view lock_reason_name(LockReason reason);
// The event that tells the page the session is closed:
// {"event": "session-locked", "rid": 0, "data": {"reason": "<name>"}}.
std::string session_locked_event(LockReason reason);

}  // namespace tessera
