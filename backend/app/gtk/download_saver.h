#pragma once
// Files the page hands out (a backup made in memory) are saved where the
// user chooses in a save dialog, never silently into a default folder.

#include <webkit2/webkit2.h>

namespace tessera {

void ask_where_downloads_go(WebKitWebContext* context, WebKitWebView* view);

}  // namespace tessera
