/*
 * Shows, restores and focuses the window in that order, where a failed step adds a warning without
 * stopping the later ones; the tray toggle reuses this sequence but drops its warnings.
 */
#include "app/window_activation.h"

#include "app/messages.h"

namespace tessera {

std::vector<std::string> bring_forward(WindowControls& window) {
  std::vector<std::string> warnings;
  if (auto shown = window.show(); !shown) {
    warnings.push_back(messages::kWarnWindowNotShown + shown.error());
  }
  if (auto restored = window.unminimize(); !restored) {
    warnings.push_back(messages::kWarnWindowNotRestored + restored.error());
  }
  if (auto focused = window.focus(); !focused) {
    warnings.push_back(messages::kWarnWindowNotFocused + focused.error());
  }
  return warnings;
}

void toggle_from_tray(WindowControls& window) {
  const auto visible = window.is_visible();
  // When visibility can't be determined, the window is left as it is.
  if (!visible) return;
  if (*visible) {
    (void)window.hide();
  } else {
    (void)bring_forward(window);
  }
}

}  // namespace tessera
