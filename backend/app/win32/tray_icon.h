#pragma once
// The notification-area icon: the 32 × 32 padlock, the tooltip "Tessera",
// the two-item menu on the system's usual gesture (right click, or the menu
// key), a left click released toggling the window. Explorer forgets every
// icon when it restarts; TaskbarCreated puts ours back.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessera::win32 {

// The message the shell sends to the owner window about our icon.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;

struct TrayHandlers {
  std::function<void(std::string_view id)> menu;  // "show" or "quit"
  std::function<void()> left_click;
};

class TrayIcon {
 public:
  TrayIcon(HWND owner, HICON icon, TrayHandlers handlers);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Fails when the menu cannot be made or the shell refuses the icon.
  Expected<void, std::string> add();
  // For the owner window's procedure: true when the message was the tray's.
  bool handle(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void show_menu(POINT where);

  HWND owner_;
  HICON icon_;
  TrayHandlers handlers_;
  HMENU menu_ = nullptr;
  UINT taskbar_created_ = 0;
  bool added_ = false;
};

}  // namespace tessera::win32
