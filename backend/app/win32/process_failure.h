#pragma once
// What a failed WebView2 process means for the page. A render process that
// ended leaves an error page: the page is discarded as at every lock (a new
// environment and view load the entry page once the old processes are
// gone). A browser process that ended takes the whole view with it: a new
// environment and view are made at once. An unresponsive page is reported
// every few seconds while a long script runs, so only a page that stays
// unresponsive is discarded. Helper processes (GPU, utility, sandbox
// helper) come back by themselves.

#include "app/win32/webview2_sdk.h"

namespace tessera::win32 {

enum class PageRecovery {
  None,          // leave the page as it is
  ReloadPage,    // lock, which discards the page: a new view loads it again
  RecreateView,  // lock, and a new environment and controller at once
};

// Unresponsive reports in a row, with no sign of life from the page between
// them, before the page is taken as hung (about a minute of reports).
inline constexpr unsigned kUnresponsiveReportsBeforeReload = 12;

// `unresponsive_in_a_row` counts this report too when it is one.
PageRecovery recovery_for(COREWEBVIEW2_PROCESS_FAILED_KIND kind, unsigned unresponsive_in_a_row);

}  // namespace tessera::win32
