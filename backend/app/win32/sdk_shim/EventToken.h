// The one type WebView2.h takes from the Windows SDK's EventToken.h, which
// mingw-w64 does not ship.
#pragma once
#include <stdint.h>
typedef struct EventRegistrationToken {
  int64_t value;
} EventRegistrationToken;
