#pragma once
// Links that leave the program go to the desktop's default handler: the
// click rules of the injected script, and every navigation or new window
// that the view refuses.

#include <webkit2/webkit2.h>

#include <string>

#include "core/expected.h"

namespace tessera {

// Adds the click script and its handler to every page of the view.
Expected<void, std::string> install_link_opener(WebKitUserContentManager* content, const std::string& script,
                                                WebKitWebView* const* view);

// Hands an http, https, mailto or tel address to the desktop; anything else
// is dropped. Failures are reported on standard error.
void open_with_desktop(const std::string& uri);

}  // namespace tessera
