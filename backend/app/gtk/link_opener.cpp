/*
 * Passes link addresses from the page to the desktop's default handler. The injected script's
 * messages reach on_link, which checks the page and the address, calls open_with_desktop and
 * replies with a boolean. The launch runs asynchronously and ends in report_launch, which frees
 * the address copied for it.
 */
#include "app/gtk/link_opener.h"

#include <gio/gio.h>

#include <iostream>

#include "app/gtk/page_bridge.h"
#include "app/messages.h"
#include "app/uri_policy.h"

namespace tessera {
namespace {

void report_launch(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    std::cerr << messages::kWarnLinkNotOpened << static_cast<const char*>(data) << ": " << (error ? error->message : "")
              << '\n';
    g_clear_error(&error);
  }
  g_free(data);
}

gboolean on_link(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  // The data is the address of the caller's view variable, read anew for each message, so the view
  // may be set after installation. That variable must outlive the signal connection.
  WebKitWebView* view = *static_cast<WebKitWebView* const*>(data);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  bool opened = false;
  if (page != nullptr && is_app_uri(page) && jsc_value_is_string(value)) {
    char* uri = jsc_value_to_string(value);
    if (is_handed_to_desktop(uri)) {
      open_with_desktop(uri);
      // True means the address was handed over, not that a program opened it; a failed launch
      // shows up later, in report_launch.
      opened = true;
    }
    g_free(uri);
  }
  JSCValue* answer = jsc_value_new_boolean(jsc_value_get_context(value), opened);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

Expected<void, std::string> install_link_opener(WebKitUserContentManager* content, const std::string& script,
                                                WebKitWebView* const* view) {
  const char* const allowed[] = {"tessera://localhost/*", nullptr};
  WebKitUserScript* opener =
      webkit_user_script_new_for_world(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kShellWorld, allowed, nullptr);
  webkit_user_content_manager_add_script(content, opener);
  webkit_user_script_unref(opener);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "tessera_open_link",
                                                                              kShellWorld)) {
    return unexpected(std::string("the link opener's message handler could not be registered"));
  }
  // The detail after "::" must equal the handler name registered above, or on_link is not called.
  g_signal_connect(content, "script-message-with-reply-received::tessera_open_link", G_CALLBACK(on_link),
                   const_cast<WebKitWebView**>(view));
  return {};
}

void open_with_desktop(const std::string& uri) {
  if (!is_handed_to_desktop(uri)) return;
  // The launch outlives this call, so it gets its own copy of the address.
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, report_launch, g_strdup(uri.c_str()));
}

}  // namespace tessera
