#pragma once
// The notification-area icon: a StatusNotifierItem of our own over D-Bus,
// with its menu exported through dbusmenu. Unlike an application indicator,
// it receives the left click (Activate), which toggles the window.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessera {

struct TrayHandlers {
  std::function<void(std::string_view menu_id)> menu;  // "show" or "quit"
  std::function<void()> left_click;
};

class TrayIcon {
 public:
  // Decodes the image and exports the item and its menu. A desktop without
  // a tray host is not a failure: the item waits for one to appear.
  static Expected<std::unique_ptr<TrayIcon>, std::string> create(GDBusConnection* bus,
                                                                 std::span<const std::uint8_t> png,
                                                                 TrayHandlers handlers);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // True while a tray host shows the icon, so hiding the window is safe.
  bool is_hosted() const;

  struct State;  // the D-Bus side's callbacks share it

 private:
  explicit TrayIcon(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tessera
