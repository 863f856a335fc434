#pragma once
// The native end of the page bridge: what a relayed request asks for, and
// the reply texts. The relay sends {"cmd": "<name>", "args": {...}} as text
// and receives {"ok": <value>} or {"err": "<text>"}.

#include <cstdint>
#include <string>
#include <string_view>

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
  std::string name;
  std::int64_t rid = 0;  // the update operations that take one
};

// Fails with the reply's failure text when the request is not well formed.
Expected<BridgeRequest, std::string> read_bridge_request(std::string_view text);

std::string ok_reply(std::string_view json_value);
std::string err_reply(std::string_view failure_text);

// The script that hands one event to the page (run in the relay's world).
std::string bridge_event_script(std::string_view event_json);

}  // namespace tessera
