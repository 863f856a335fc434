#include "app/win32/tray_icon.h"

#include <shellapi.h>
#include <windowsx.h>

#include "app/messages.h"
#include "app/win32/wide_text.h"

namespace tessera::win32 {
namespace {

constexpr UINT kShowItem = 1;
constexpr UINT kQuitItem = 2;

NOTIFYICONDATAW icon_data(HWND owner) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = kTrayIconId;
  return data;
}

}  // namespace

TrayIcon::TrayIcon(HWND owner, HICON icon, TrayHandlers handlers)
    : owner_(owner), icon_(icon), handlers_(std::move(handlers)) {
  taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
}

TrayIcon::~TrayIcon() {
  if (added_) {
    NOTIFYICONDATAW data = icon_data(owner_);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (menu_ != nullptr) ::DestroyMenu(menu_);
  if (icon_ != nullptr) ::DestroyIcon(icon_);
}

Expected<void, std::string> TrayIcon::add() {
  if (menu_ == nullptr) {
    // The items are made quit first, then show; the menu lists show first.
    menu_ = ::CreatePopupMenu();
    if (menu_ == nullptr) return unexpected("the tray menu: " + describe_error(::GetLastError()));
    const std::wstring quit = widen(messages::kTrayQuit);
    const std::wstring show = widen(messages::kTrayOpen);
    if (!::AppendMenuW(menu_, MF_STRING, kShowItem, show.c_str()) ||
        !::AppendMenuW(menu_, MF_STRING, kQuitItem, quit.c_str())) {
      return unexpected("the tray menu: " + describe_error(::GetLastError()));
    }
  }
  if (icon_ == nullptr) return unexpected(std::string("the tray image is missing"));
  NOTIFYICONDATAW data = icon_data(owner_);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon_;
  ::wcsncpy(data.szTip, L"Tessera", ARRAYSIZE(data.szTip) - 1);
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) return unexpected(std::string("the shell refused the tray icon"));
  added_ = true;
  data.uVersion = NOTIFYICON_VERSION_4;
  ::Shell_NotifyIconW(NIM_SETVERSION, &data);
  return {};
}

bool TrayIcon::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // Explorer started again with an empty notification area.
    added_ = false;
    (void)add();
    return true;
  }
  if (message != kTrayCallbackMessage) return false;
  // Version 4: the event in the low word, the icon's id in the high word,
  // the pointer's place in wparam.
  if (HIWORD(lparam) != kTrayIconId) return true;
  switch (LOWORD(lparam)) {
    case WM_LBUTTONUP:
      if (handlers_.left_click) handlers_.left_click();
      break;
    case WM_CONTEXTMENU:
      show_menu(POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
      break;
    default:
      break;
  }
  return true;
}

void TrayIcon::show_menu(POINT where) {
  // Without the foreground the menu would not close when the user clicks
  // elsewhere; the posted message lets it close on the first click.
  ::SetForegroundWindow(owner_);
  const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
      menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, where.x, where.y, owner_, nullptr));
  ::PostMessageW(owner_, WM_NULL, 0, 0);
  if (!handlers_.menu) return;
  if (chosen == kShowItem) handlers_.menu("show");
  if (chosen == kQuitItem) handlers_.menu("quit");
}

}  // namespace tessera::win32
