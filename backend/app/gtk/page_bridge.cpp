#include "app/gtk/page_bridge.h"

#include <openssl/crypto.h>

#include <cstring>

#include "app/uri_policy.h"

namespace tessera {

// A reply that may be given now or after an update operation ends. Values
// must be made in the message's own JavaScript context, so it is kept too.
class PageBridge::Reply {
 public:
  Reply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  Reply(const Reply& other) : Reply(other.reply_, other.context_) {}
  Reply& operator=(const Reply&) = delete;
  ~Reply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void answer(const std::string& text) const {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  WebKitScriptMessageReply* keep() const { return webkit_script_message_reply_ref(reply_); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

PageBridge::PageBridge(CommandContext& commands, UpdateClient& updates, SecretClipboard& clipboard)
    : handler_(commands, updates, clipboard, [this](const std::string& event_json) { send_event_json(event_json); }) {}

// Replies to a relaunch are kept, never released: releasing one would answer
// the page with "undefined" while the program is on its way out.
PageBridge::~PageBridge() {
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
}

Expected<void, std::string> PageBridge::install(WebKitUserContentManager* content, const std::string& relay_script) {
  const char* const allowed[] = {"tessera://localhost/*", nullptr};
  WebKitUserScript* relay =
      webkit_user_script_new_for_world(relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kShellWorld, allowed, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "tessera", kShellWorld)) {
    return unexpected(std::string("the bridge's message handler could not be registered"));
  }
  g_signal_connect(content, "script-message-with-reply-received::tessera", G_CALLBACK(on_message), this);
  return {};
}

void PageBridge::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document opens channels of its own; the old one's keys go, even
  // those it opened after the shell began to discard it.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageBridge*>(self)->forget_channels();
}

bool PageBridge::page_is_ours() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr && is_app_uri(uri);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
  auto& bridge = *static_cast<PageBridge*>(self);
  Reply answer(reply, jsc_value_get_context(value));
  // The world and the relay keep other pages out; the address is checked
  // again in case the view moved on while the message was under way.
  if (!bridge.page_is_ours()) {
    answer.answer(err_reply("the bridge answers only pages of " + std::string(kAppOrigin)));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    answer.answer(err_reply("a bridge request must be JSON text"));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string request(text);
  // Requests carry passwords: no copy outlives its use.
  OPENSSL_cleanse(text, std::strlen(text));
  g_free(text);
  const BridgeReply bridge_reply{[answer](const std::string& reply_text) { answer.answer(reply_text); },
                                 [&bridge, &answer] { bridge.never_answered_.push_back(answer.keep()); }};
  bridge.handler_.handle(request, bridge_reply);
  OPENSSL_cleanse(request.data(), request.size());
  return TRUE;
}

void PageBridge::send_session_locked(LockReason reason) { handler_.send_session_locked(reason); }

void PageBridge::send_event_json(const std::string& event_json) {
  if (!page_is_ours()) return;
  const std::string script = bridge_event_script(event_json);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), kShellWorld,
                                      "tessera://localhost/bridge-event.js", nullptr, nullptr, nullptr);
}

}  // namespace tessera
