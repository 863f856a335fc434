#pragma once
// The page's only way to the backend: one native message handler with
// replies, registered in an isolated script world that only the relay
// script of the top frame of tessera://localhost can see. Commands run here,
// on the main thread, one at a time; update operations answer later.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "app/bridge_protocol.h"
#include "app/gtk/secret_clipboard.h"
#include "app/update/update_client.h"
#include "commands/command_context.h"

namespace tessera {

inline constexpr const char* kShellWorld = "tessera-shell";

class PageBridge {
 public:
  PageBridge(CommandContext& commands, UpdateClient& updates, SecretClipboard& clipboard);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Adds the relay script and the handler; the view comes later.
  Expected<void, std::string> install(WebKitUserContentManager* content, const std::string& relay_script);
  void attach(WebKitWebView* view);
  // Tells the page that the backend closed the session on its own.
  void send_session_locked(LockReason reason);
  void on_lock_app(std::function<void()> locked) { handler_.on_lock_app(std::move(locked)); }
  // Wipes the sealed channels' keys (every lock; every new document on its own).
  void forget_channels() { handler_.forget_channels(); }

 private:
  class Reply;
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void send_event_json(const std::string& event_json);
  bool page_is_ours() const;

  BridgeHandler handler_;
  WebKitWebView* view_ = nullptr;
  std::vector<WebKitScriptMessageReply*> never_answered_;
};

}  // namespace tessera
