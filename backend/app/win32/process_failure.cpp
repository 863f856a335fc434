#include "app/win32/process_failure.h"

namespace tessera::win32 {

PageRecovery recovery_for(COREWEBVIEW2_PROCESS_FAILED_KIND kind, unsigned unresponsive_in_a_row) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return PageRecovery::RecreateView;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return PageRecovery::ReloadPage;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return unresponsive_in_a_row >= kUnresponsiveReportsBeforeReload ? PageRecovery::ReloadPage : PageRecovery::None;
    default:
      // Frames (the page has none of its own), GPU, utility, sandbox helper
      // and unknown helper processes: the runtime restarts what it needs.
      return PageRecovery::None;
  }
}

}  // namespace tessera::win32
