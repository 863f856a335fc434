#pragma once
// The one top-level window, labelled main: a native frame of the system's
// placement, 1280 × 720 logical pixels inside and never smaller, hidden (not
// destroyed) when asked to close. Messages it does not handle itself go to
// the owner's hook first (tray, activation, session and power messages).

#include <windows.h>

#include <functional>
#include <string>

#include "app/app_config.h"
#include "app/window_activation.h"

namespace tessera::win32 {

inline constexpr wchar_t kMainWindowClass[] = L"TesseraMainWindow";

class MainWindow final : public WindowControls {
 public:
  // Returns true when it handled the message, with the result in `result`.
  using Hook = std::function<bool(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result)>;

  MainWindow() = default;
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // `background` fills the window wherever the web view has not painted yet.
  Expected<void, std::string> create(HINSTANCE instance, const WindowConfig& config, COLORREF background, Hook hook);
  HWND handle() const { return window_; }

  void on_close(std::function<void()> handler) { on_close_ = std::move(handler); }
  void on_resize(std::function<void(RECT client)> handler) { on_resize_ = std::move(handler); }
  // The window has the keyboard, or came forward: hand it to what fills it
  // (the outer window itself has nothing to type into).
  void on_keyboard(std::function<void()> handler) { on_keyboard_ = std::move(handler); }
  void on_move(std::function<void()> handler) { on_move_ = std::move(handler); }
  void set_title(const std::string& title);

  WindowResult show() override;
  WindowResult hide() override;
  WindowResult unminimize() override;
  WindowResult focus() override;
  Expected<bool, std::string> is_visible() override;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  // The outer size for an inner size in logical pixels at the window's DPI.
  SIZE outer_size(int width, int height, UINT dpi) const;

  HWND window_ = nullptr;
  WindowConfig config_;
  Hook hook_;
  std::function<void()> on_close_;
  std::function<void(RECT)> on_resize_;
  std::function<void()> on_keyboard_;
  std::function<void()> on_move_;
};

}  // namespace tessera::win32
