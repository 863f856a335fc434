#pragma once
// Bringing the main window forward and the tray's toggle, on whatever window
// the platform gives. Each window operation may fail on its own; none of
// these sequences stops at a failure.

#include <string>
#include <vector>

#include "core/expected.h"

namespace tessera {

using WindowResult = Expected<void, std::string>;

class WindowControls {
 public:
  virtual WindowResult show() = 0;
  virtual WindowResult hide() = 0;
  virtual WindowResult unminimize() = 0;
  virtual WindowResult focus() = 0;
  virtual Expected<bool, std::string> is_visible() = 0;

 protected:
  ~WindowControls() = default;
};

// Show, restore, focus: always all three, in that order. Returns one
// warning line per failed step (its fixed text and the failure's
// description) for the caller to report or drop.
std::vector<std::string> bring_forward(WindowControls& window);

// A left click on the tray icon: hide a visible window, bring a hidden one
// forward. Failures are dropped; an unanswerable visibility query does nothing.
void toggle_from_tray(WindowControls& window);

}  // namespace tessera
