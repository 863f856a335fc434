#pragma once
// The desktop application: assembles the components in their fixed order,
// runs the event loop, and ends with the exit status of how it ended.

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_config.h"
#include "app/gtk/main_window.h"
#include "app/gtk/page_bridge.h"
#include "app/gtk/secret_clipboard.h"
#include "app/gtk/session_watcher.h"
#include "app/gtk/sleep_delay.h"
#include "app/gtk/tray_icon.h"
#include "app/gtk/web_view.h"
#include "app/test_switches.h"
#include "app/update/update_client.h"
#include "commands/app_state.h"
#include "commands/command_context.h"

namespace tessera {

enum class AppEnd {
  Quit,            // the tray's quit item: exit status 0
  Relaunch,        // relaunch_app: start the same program again
  HandedOver,      // another instance runs and was activated
  StartupFailure,  // the build failed: exit status 101
};

class DesktopApp final : public ShellControl {
 public:
  DesktopApp(AppConfig config, TestSwitches switches, std::filesystem::path program_file);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  AppEnd run(const char* program_name);
  // Why the build failed, when run() ended with StartupFailure.
  const std::string& failure() const { return failure_; }

  Status request_relaunch() override;

 private:
  static void on_startup(GApplication*, gpointer self);
  static void on_activate(GApplication*, gpointer self);
  static gboolean on_close_request(GtkWidget*, GdkEvent*, gpointer self);

  Expected<void, std::string> build();
  Expected<void, std::string> run_startup_step();
  void choose_tray_item(std::string_view id);
  // Closes the session without the page asking, takes back a copied secret
  // and tells the page to show its lock screen.
  void lock_session(LockReason reason);
  void discard_page();
  void tear_down();

  AppConfig config_;
  TestSwitches switches_;
  std::filesystem::path program_file_;
  GtkApplication* application_ = nullptr;

  // In the order they are registered.
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_for_links_ = nullptr;
  std::unique_ptr<UpdateClient> updates_;
  AppState state_;
  CommandContext commands_;
  std::unique_ptr<WebView> web_view_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<SecretClipboard> clipboard_;
  std::unique_ptr<PageBridge> bridge_;
  std::unique_ptr<SleepDelay> sleep_delay_;
  std::unique_ptr<SessionWatcher> session_watcher_;

  bool built_ = false;
  bool activated_ = false;
  bool relaunch_ = false;
  std::string failure_;
};

}  // namespace tessera
