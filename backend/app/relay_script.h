#pragma once
// The script each shell injects to carry the page's bridge events: its own
// relay (how its web view reaches the native side) applied to the request
// and reply envelope that both relays share.

#include <string>
#include <string_view>

#include "app/embedded_assets.h"
#include "core/expected.h"

namespace tessera {

// `relay_name` names a script of the pack that is one function expression
// taking the envelope; the result calls it with relay-envelope.js's value.
Expected<std::string, std::string> relay_script(AssetPack pack, std::string_view relay_name);

}  // namespace tessera
