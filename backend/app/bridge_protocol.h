#pragma once
// The native end of the page bridge: where a relayed request goes. The relay
// sends the command envelope as text and receives the reply text.

#include <cstdint>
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
};

struct BridgeRequest {
  BridgeRoute route = BridgeRoute::Command;
  CommandRequest command;
  std::int64_t rid = 0;  // the update operations that take one
};

// Fails with the reply's failure text when the request is not well formed.
Expected<BridgeRequest, std::string> read_bridge_request(std::string_view text);

// The script that hands one event to the page (run in the relay's world).
std::string bridge_event_script(std::string_view event_json);

}  // namespace tessera
