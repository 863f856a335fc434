/*
 * Builds a locked-down WebKit view that shows only the program's own page, and replaces that page
 * on demand. The constructor sets up the context, settings and view, then connects the static
 * signal handlers, which get the object back through their last argument. Loads made here set a
 * flag that the commit handler clears; a commit without it, or a crash, is reported through the
 * page-gone callback. Discarding is split in two: the request notes the address and queues an idle
 * callback, which ends the web process, reloads within the crash limit and then notifies.
 */
#include "app/gtk/web_view.h"

#include <iostream>

#include "app/gtk/download_saver.h"
#include "app/messages.h"
#include "app/uri_policy.h"

namespace tessera {
namespace {

// The caller owns the returned manager. Without a data directory nothing goes to disk, even if a
// cache directory was given. With one, the cache defaults to a subfolder: "/x/data" gives
// "/x/data/cache".
WebKitWebsiteDataManager* new_data_manager(const WebViewOptions& options) {
  if (!options.data_directory) return webkit_website_data_manager_new_ephemeral();
  const std::string data = options.data_directory->string();
  const std::string cache = options.cache_directory ? options.cache_directory->string() : data + "/cache";
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
}

WebKitSettings* new_settings(bool automation) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, automation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation);
  return settings;
}

// A missing request or address becomes an empty string, because building a std::string from a null
// pointer is undefined.
std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

}  // namespace

// An allow list: an action not named here, custom items included, falls to the default and is
// dropped, so a new kind of item stays out until it is added.
bool keeps_context_menu_action(WebKitContextMenuAction action, bool developer_tools) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return developer_tools;
    default:
      return false;
  }
}

WebView::WebView(const WebViewOptions& options, WebKitUserContentManager* content)
    : automation_(options.automation),
      application_name_(options.application_name),
      application_version_(options.application_version) {
  WebKitWebsiteDataManager* data = new_data_manager(options);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context hands this setting to the processes it launches, so it stands ahead of the view's
  // creation and of any load.
  g_object_unref(data);
  // Must be set before the first web process starts.
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context_, options.content_security_policy, options.packs);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // The conversion to std::string supplies the terminated text the C call needs; the temporary
  // lives until the call returns.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitSettings* settings = new_settings(automation_);
  // The context, content manager and automation flag can be given only at construction, hence
  // g_object_new with a property list instead of setters afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "settings", settings, "is-controlled-by-automation",
                                       static_cast<gboolean>(automation_), nullptr));
  g_object_unref(settings);
  // A new widget starts with a floating reference. Sinking it makes it this object's own, which
  // the destructor gives back, whatever a container holding the widget does with its own.
  g_object_ref_sink(view_);
  // Channels go from 0..255 to 0..1; dividing by 255.0 keeps the fraction, so 51 becomes 0.2 where
  // integer division would give 0.
  const GdkRGBA background{options.background.red / 255.0, options.background.green / 255.0,
                           options.background.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_crash), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  ask_where_downloads_go(context_, view_);
}

WebView::~WebView() {
  // A discard still queued would otherwise run with a pointer to the destroyed object.
  if (discard_source_ != 0) g_source_remove(discard_source_);
  // Others, such as the widget's container, may keep the view alive after the unref below, so its
  // signals must stop reaching this object first.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(context_, this);
  g_object_unref(view_);
  g_object_unref(context_);
}

void WebView::load_entry_page() { load_fresh(std::string(kAppOrigin) + "/" + std::string(kEntryPage)); }

void WebView::load_fresh(const std::string& uri) {
  // Set before the load starts, so that on_load_changed finds it at the commit and does not report
  // the shell's own page as a replacement.
  fresh_load_ = true;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WebView::discard_page() {
  const char* shown = webkit_web_view_get_uri(view_);
  // The address is copied now, since the string belongs to the view. With no address, or one
  // outside the app, the empty value makes on_discard load the entry page.
  discarded_uri_ = shown != nullptr && is_app_uri(shown) ? shown : "";
  // Repeated calls before the idle callback runs share one source; the latest call's address wins.
  if (discard_source_ == 0) discard_source_ = g_idle_add(on_discard, this);
}

gboolean WebView::on_discard(gpointer self) {
  auto& web_view = *static_cast<WebView*>(self);
  // Returning G_SOURCE_REMOVE destroys this source, so its id is cleared first: the destructor
  // must not remove a dead id, and a discard requested from the callback below must be able to
  // queue a new one.
  web_view.discard_source_ = 0;
  // A page whose process keeps crashing is left as it lies.
  const bool load = web_view.crashes_ <= kCrashReloads;
  // Ending the process comes before the load, so the new page does not start in the old one.
  // WebKit reports this ending as TERMINATED_BY_API, which on_crash leaves uncounted.
  webkit_web_view_terminate_web_process(web_view.view_);
  if (load) {
    if (web_view.discarded_uri_.empty()) {
      web_view.load_entry_page();
    } else {
      web_view.load_fresh(web_view.discarded_uri_);
    }
  }
  if (web_view.page_discarded_) web_view.page_discarded_();
  return G_SOURCE_REMOVE;
}

void WebView::on_page_discarded(std::function<void()> discarded) { page_discarded_ = std::move(discarded); }

void WebView::on_automation_close(std::function<void()> close) { automation_close_ = std::move(close); }

void WebView::on_page_gone(std::function<void(LockReason)> gone) { page_gone_ = std::move(gone); }

void WebView::page_gone(LockReason reason) const {
  if (page_gone_) page_gone_(reason);
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& web_view = *static_cast<WebView*>(self);
  if (web_view.fresh_load_) {
    web_view.fresh_load_ = false;
    return;
  }
  // A document the shell did not load (a reload, a navigation) replaced the
  // page in the same process, which may still hold what the old page held; a
  // session left open behind it would never be locked by the page.
  web_view.page_gone(LockReason::PageReloaded);
}

gboolean WebView::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self) {
  const auto& web_view = *static_cast<WebView*>(self);
  // Removing an item changes the menu's own list, so the loop walks a shallow copy; g_list_free
  // then frees only the copy's nodes, not the items.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* entry = items; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    if (webkit_context_menu_item_is_separator(item) ||
        !keeps_context_menu_action(webkit_context_menu_item_get_stock_action(item), web_view.automation_)) {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
  // Must precede the cast below: a response decision is not a navigation decision and carries no
  // navigation action.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  // The type is tested as well as the address, so even the app's own page is refused when it is
  // asked for in a new window.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_uri(uri) || is_app_blob_uri(uri))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Any other address, and every new window: the program shows only its
  // page. Nothing leaves from here, not even what a script asks for inside
  // the user's click: only a link the user clicked, which the link opener
  // sees, goes to the desktop.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning null tells WebKit that no view was made, so a script's request for a window yields
// none.
GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean WebView::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

void WebView::on_crash(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  // The shell ends the process itself at every lock; only another ending is
  // a crash.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& web_view = *static_cast<WebView*>(self);
  std::cerr << messages::kWarnPageProcessEnded << static_cast<int>(reason) << ")\n";
  // A page that keeps crashing its process is not reloaded for ever.
  ++web_view.crashes_;
  // Nothing is loaded here; a new page comes only through discard_page, which consults the count
  // raised above.
  web_view.page_gone(LockReason::PageProcessEnded);
}

void WebView::on_close(WebKitWebView*, gpointer self) {
  // The page cannot close the window; only a WebDriver session may end it.
  auto& web_view = *static_cast<WebView*>(self);
  if (web_view.automation_ && web_view.automation_close_) web_view.automation_close_();
}

void WebView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto& web_view = *static_cast<WebView*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, web_view.application_name_.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session is given the existing view instead of a new one, so a WebDriver test drives the
  // page of the main window.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<WebView*>(data)->view_;
                   }),
                   self);
}

}  // namespace tessera
