#pragma once
// Serves tessera://localhost/ from the compiled-in page, with the content
// security policy and exact content types on every response.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "app/embedded_assets.h"

namespace tessera {

void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy,
                           std::vector<ServedPack> packs);

}  // namespace tessera
