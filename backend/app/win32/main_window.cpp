/*
 * Creates the program's main native window and turns its messages into calls on handlers that the
 * owner registers. create() registers the class, makes the window and corrects its size for the
 * monitor it landed on. From then on procedure() finds the object behind a window handle, and
 * handle() offers each message to the hook before its own cases. Handlers may be set at any time
 * or left out, since each is tested before it is called. The WindowControls methods return an
 * error until create() has made the window.
 */
#include "app/win32/main_window.h"

#include "app/win32/resources/resource_ids.h"
#include "app/win32/wide_text.h"

namespace tessera::win32 {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = WS_EX_APPWINDOW;

// GetDpiForWindow gives 0 for an invalid handle. The fallback to the default of 96 means callers
// can scale by the result without a check for zero.
UINT dpi_of(HWND window) {
  const UINT dpi = window != nullptr ? ::GetDpiForWindow(window) : 0;
  return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

// The window never asks for more than the monitor's work area: on a small
// screen a fixed 1280 x 720 minimum would cut off the sidebar and the
// header's buttons.
SIZE within_work_area(HWND window, SIZE size) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // When the monitor cannot be queried the size passes through unchanged, so callers always get
  // something usable.
  if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return size;
  const LONG work_width = monitor.rcWork.right - monitor.rcWork.left;
  const LONG work_height = monitor.rcWork.bottom - monitor.rcWork.top;
  // Each side is cut on its own, so the proportions may change: 1600 x 900 in a work area of 1366
  // x 728 becomes 1366 x 728.
  if (work_width > 0 && size.cx > work_width) size.cx = work_width;
  if (work_height > 0 && size.cy > work_height) size.cy = work_height;
  return size;
}

}  // namespace

MainWindow::~MainWindow() {
  // The stored pointer is cleared first because DestroyWindow sends further messages. With no
  // pointer, procedure() gives them to the system's default and not to the hook and handlers of an
  // object that is going away.
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

SIZE MainWindow::outer_size(int width, int height, UINT dpi) const {
  // The inner size is scaled before the frame is added: 1280 x 720 at 144 DPI gives a client area
  // of 1920 x 1080 pixels.
  RECT frame{0, 0, ::MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
             ::MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  ::AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExtendedStyle, dpi);
  // The adjusted rectangle starts left of and above zero, so the size is the difference of its
  // edges, not right and bottom alone.
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

Expected<void, std::string> MainWindow::create(HINSTANCE instance, const WindowConfig& config, COLORREF background,
                                               Hook hook) {
  // Both are stored before the window exists because CreateWindowExW sends messages before it
  // returns, and those already go through handle() and the hook.
  config_ = config;
  hook_ = std::move(hook);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon =
      static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON), IMAGE_ICON,
                                      ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
  window_class.hIconSm =
      static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON), IMAGE_ICON,
                                      ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  // The system deletes the brush with the class.
  window_class.hbrBackground = ::CreateSolidBrush(background);
  window_class.lpszClassName = kMainWindowClass;
  if (::RegisterClassExW(&window_class) == 0)
    return unexpected("the window class: " + describe_error(::GetLastError()));

  // The system places the window; its size is fixed once the DPI of the
  // monitor it landed on is known (WM_DPICHANGED keeps it right afterwards).
  const SIZE size = outer_size(config.width, config.height, USER_DEFAULT_SCREEN_DPI);
  // The last argument carries this object to procedure(), which reads it back from the creation
  // data in WM_NCCREATE.
  window_ = ::CreateWindowExW(kExtendedStyle, kMainWindowClass, widen(config.initial_title).c_str(), kStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return unexpected("the main window: " + describe_error(::GetLastError()));
  const UINT dpi = dpi_of(window_);
  const SIZE scaled = within_work_area(window_, outer_size(config.width, config.height, dpi));
  // At 96 DPI with enough room both sizes agree and nothing is done. Otherwise only the size
  // changes: SWP_NOMOVE makes the call ignore the two zeros and keep the system's placement.
  if (scaled.cx != size.cx || scaled.cy != size.cy) {
    ::SetWindowPos(window_, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return {};
}

void MainWindow::set_title(const std::string& title) {
  if (window_ != nullptr) ::SetWindowTextW(window_, widen(title).c_str());
}

WindowResult MainWindow::show() {
  if (window_ == nullptr) return unexpected(std::string("no window"));
  ::ShowWindow(window_, SW_SHOW);
  if (on_keyboard_) on_keyboard_();
  return {};
}

WindowResult MainWindow::hide() {
  if (window_ == nullptr) return unexpected(std::string("no window"));
  ::ShowWindow(window_, SW_HIDE);
  return {};
}

WindowResult MainWindow::unminimize() {
  if (window_ == nullptr) return unexpected(std::string("no window"));
  // SW_RESTORE would also shrink a maximised window to its normal size, so it is used only when
  // the window is minimised.
  if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  if (on_keyboard_) on_keyboard_();
  return {};
}

WindowResult MainWindow::focus() {
  if (window_ == nullptr) return unexpected(std::string("no window"));
  // Refused unless this process may take the foreground (a second launch
  // allows it with AllowSetForegroundWindow before it asks).
  if (!::SetForegroundWindow(window_)) return unexpected(std::string("the system kept another window in front"));
  ::SetFocus(window_);  // WM_SETFOCUS hands it on to the view
  if (on_keyboard_) on_keyboard_();
  return {};
}

Expected<bool, std::string> MainWindow::is_visible() {
  if (window_ == nullptr) return unexpected(std::string("no window"));
  // This reads the window's own visible state: a minimised window, or one covered by others, still
  // counts as visible.
  return ::IsWindowVisible(window_) != FALSE;
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before WM_NCCREATE find no stored pointer and take the default path
  // below.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    // CreateWindowExW has not returned yet, so window_ is set here; handle() needs it for the
    // messages sent during creation.
    static_cast<MainWindow*>(creation->lpCreateParams)->window_ = window;
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  // The hook can take over any message, even those with a case below. When it returns true, its
  // result is the answer, or 0 if it left the result alone.
  if (hook_ && hook_(message, wparam, lparam, result)) return result;
  switch (message) {
    // The system's default would destroy the window, so this case answers by itself. Without a
    // handler the request has no effect.
    case WM_CLOSE:
      // The close button, Alt+F4 and the system asking: hide, never destroy.
      if (on_close_) on_close_();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // The limit applies to the outer size in physical pixels, so the configured inner minimum is
      // scaled and framed each time for the window's current DPI.
      const SIZE minimum =
          within_work_area(window_, outer_size(config_.min_width, config_.min_height, dpi_of(window_)));
      limits->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // The system has already scaled this outer rectangle for the new DPI, so it is applied as it
      // stands, without outer_size().
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (on_keyboard_) on_keyboard_();
      return 0;
    case WM_ACTIVATE: {
      // Windows' default focuses the outer window; the view takes it from
      // there. A minimised window takes no keys.
      const LRESULT answer = ::DefWindowProcW(window_, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0 && on_keyboard_) on_keyboard_();
      return answer;
    }
    // WM_MOVING comes repeatedly during a drag and WM_MOVE once the position has changed, so the
    // handler may run many times in one drag.
    case WM_MOVE:
    case WM_MOVING:
      if (on_move_) on_move_();
      return ::DefWindowProcW(window_, message, wparam, lparam);
    // Minimising also sends this message, and the client area is then empty, so the handler must
    // accept a width and height of 0.
    case WM_SIZE: {
      RECT client{};
      ::GetClientRect(window_, &client);
      if (on_resize_) on_resize_(client);
      return 0;
    }
    default:
      return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace tessera::win32
