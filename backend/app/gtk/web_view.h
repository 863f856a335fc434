#pragma once
// The web view of the main window: its own web context (sandboxed web
// process, the tessera: scheme, persistent storage for the page), the
// navigation rules, and WebDriver automation for the test program only.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge_protocol.h"
#include "app/gtk/asset_scheme.h"
#include "app/page_background.h"

namespace tessera {

struct WebViewOptions {
  std::string content_security_policy;
  std::vector<ServedPack> packs;
  // Where the page's local storage lives; nothing means "in memory only".
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::filesystem::path> cache_directory;
  bool automation = false;
  // Shown until the page has painted, and between a page and the next.
  PageBackground background = kLightPageBackground;
  std::string application_name;
  std::string application_version;
};

// Whether the page's context menu keeps an item: editing and selection only,
// never a way to reload, navigate, open or save; the inspector only with
// developer tools.
bool keeps_context_menu_action(WebKitContextMenuAction action, bool developer_tools);

class WebView {
 public:
  WebView(const WebViewOptions& options, WebKitUserContentManager* content);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  void load_entry_page();
  // Ends the page's web process and loads the page it showed (the entry page
  // when it showed none of ours) in a fresh one, once the signal being
  // handled is over. Nothing the page held survives in any process of ours.
  void discard_page();
  // Called each time discard_page() has done its work: the old page's
  // process is told to end (it is killed, and runs no more code of its own)
  // and the fresh page is on its way.
  void on_page_discarded(std::function<void()> discarded);
  // Called when a WebDriver session ends the page (test program only).
  void on_automation_close(std::function<void()> close);
  // Called when the page the session belongs to is gone: a new document
  // replaced it (reload, recovery, navigation) or its web process ended.
  void on_page_gone(std::function<void(LockReason)> gone);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static void on_crash(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self);
  void page_gone(LockReason reason) const;
  void load_fresh(const std::string& uri);
  static gboolean on_discard(gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool automation_ = false;
  std::string application_name_;
  std::string application_version_;
  std::function<void()> automation_close_;
  std::function<void(LockReason)> page_gone_;
  std::function<void()> page_discarded_;
  static constexpr int kCrashReloads = 3;
  int crashes_ = 0;
  // The next committed document is the one the shell loaded itself.
  bool fresh_load_ = false;
  guint discard_source_ = 0;
  std::string discarded_uri_;
};

}  // namespace tessera
