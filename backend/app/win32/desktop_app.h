#pragma once
// The Windows desktop application: assembles the components in their fixed
// order (single-instance guard, link policy in the view, update client, the
// session, tray and title, close-to-hide, the command handler behind the
// bridge), runs the message loop, and ends with how it ended.
//
// The window and the tray exist before the web view: the view's runtime is
// asked for last, and a missing runtime ends the program (exit status 101)
// after a message box. The test program's --no-web-view switch skips that
// request, so the window and tray can be driven where no runtime exists.

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_config.h"
#include "app/bridge_handler.h"
#include "app/test_switches.h"
#include "app/update/update_client.h"
#include "app/win32/main_window.h"
#include "app/win32/secret_clipboard.h"
#include "app/win32/single_instance.h"
#include "app/win32/tray_icon.h"
#include "app/win32/web_view_host.h"
#include "commands/app_state.h"
#include "commands/command_context.h"

namespace tessera::win32 {

enum class AppEnd {
  Quit,            // the tray's quit item: exit status 0
  Relaunch,        // relaunch_app: start the installed program again
  HandedOver,      // another instance runs and was asked forward: exit status 0
  StartupFailure,  // the build failed: exit status 101
  RuntimeMissing,  // no WebView2 runtime: exit status 101 after a message box
};

class DesktopApp final : public ShellControl {
 public:
  DesktopApp(HINSTANCE instance, AppConfig config, TestSwitches switches, std::filesystem::path program_file);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  AppEnd run();
  const std::string& failure() const { return failure_; }
  // Lets a program started in this one's place claim the single instance.
  void release_instance() { instance_guard_.release(); }

  Status request_relaunch() override;

 private:
  Expected<void, std::string> build();
  bool hook(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  void choose_tray_item(std::string_view id);
  void web_view_ready(Expected<void, std::string> outcome, bool runtime_missing);
  // Closes the session without the page asking, takes back a copied secret,
  // tells the page and discards it.
  void lock_session(LockReason reason);
  // Every lock ends the page's processes; a fresh page follows.
  void discard_page();
  void end_loop(AppEnd end);
  void tear_down();

  HINSTANCE instance_;
  AppConfig config_;
  TestSwitches switches_;
  std::filesystem::path program_file_;

  SingleInstance instance_guard_;
  std::unique_ptr<UpdateClient> updates_;
  AppState state_;
  CommandContext commands_;
  MainWindow window_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<SecretClipboard> clipboard_;
  std::unique_ptr<WebViewHost> web_view_;
  std::unique_ptr<BridgeHandler> bridge_;
  bool session_notifications_ = false;
  HPOWERNOTIFY suspend_notifications_ = nullptr;

  AppEnd end_ = AppEnd::Quit;
  std::string failure_;
};

// The message the update client's threads post to hand work to the loop.
inline constexpr UINT kRunPostedTasks = WM_APP + 2;

}  // namespace tessera::win32
