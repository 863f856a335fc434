/*
 * Carries requests from the page's script world to the native side and sends replies and events
 * back. A message arrives in on_message, which checks the page's address and passes the text to
 * handle; that parses it and routes it to a command, the update client or the clipboard. Each
 * reply travels in a reference-counted Reply, since update operations answer later from a
 * callback. Events take the other way, as scripts evaluated in the shell's world. install sets up
 * the relay and the handler, and attach must supply the view before any request is answered.
 */
#include "app/page_bridge.h"

#include <openssl/crypto.h>

#include <cstring>

#include "app/bridge_protocol.h"
#include "app/script_heap.h"
#include "app/uri_policy.h"
#include "commands/arguments.h"
#include "json/writer.h"

namespace tessera {

// A reply that may be given now or after an update operation ends. Values
// must be made in the message's own JavaScript context, so it is kept too.
class PageBridge::Reply {
 public:
  // Takes its own references to both objects, because the caller's are only borrowed for the
  // length of the signal.
  Reply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // Copying takes a further pair of references, which lets a callback hold the reply after
  // on_message has returned.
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
  // Returns an extra reference that the caller owns; this object's destructor does not give it
  // back.
  WebKitScriptMessageReply* keep() const { return webkit_script_message_reply_ref(reply_); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

PageBridge::PageBridge(CommandContext& commands, UpdateClient& updates, SecretClipboard& clipboard)
    : commands_(commands), updates_(updates), clipboard_(clipboard) {}

// Replies to a relaunch are kept, never released: releasing one would answer
// the page with "undefined" while the program is on its way out.
PageBridge::~PageBridge() = default;

Expected<void, std::string> PageBridge::install(WebKitUserContentManager* content, const std::string& relay_script) {
  const char* const allowed[] = {"tessera://localhost/*", nullptr};
  WebKitUserScript* relay =
      webkit_user_script_new_for_world(relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kShellWorld, allowed, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
  // The name registered here must match the detail after "::" in the signal name below and the
  // name the relay posts to; the world must match too.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "tessera", kShellWorld)) {
    return unexpected(std::string("the bridge's message handler could not be registered"));
  }
  // The signal holds a bare pointer to this bridge, so the bridge must stay alive and at the same
  // address for as long as the content manager can emit.
  g_signal_connect(content, "script-message-with-reply-received::tessera", G_CALLBACK(on_message), this);
  return {};
}

void PageBridge::attach(WebKitWebView* view) { view_ = view; }

// False until attach has been called and the view has an address, so early requests are refused
// and early events dropped.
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
  // Returns a newly allocated copy that belongs to this function, hence the wipe and the g_free
  // once the text is in `request`.
  char* text = jsc_value_to_string(value);
  std::string request(text);
  // Requests carry passwords: no copy outlives its use.
  OPENSSL_cleanse(text, std::strlen(text));
  g_free(text);
  bridge.handle(request, answer);
  // handle takes the text by reference and has returned by now, so the wipe cannot disturb the
  // parsing.
  OPENSSL_cleanse(request.data(), request.size());
  collect_script_heap_soon(jsc_value_get_context(value));
  return TRUE;
}

void PageBridge::handle(const std::string& text, const Reply& reply) {
  auto request = read_bridge_request(text);
  if (!request) {
    reply.answer(err_reply(request.error()));
    return;
  }
  switch (request->route) {
    case BridgeRoute::Command: {
      // The command runs to its end before the clipboard is considered. Clearing depends on the
      // name alone, so a lock_app that reports failure still empties it.
      const CommandAnswer answer = dispatch(commands_, request->command.name, request->command.arguments_text());
      // A copied secret does not outlive the session it came from.
      if (request->command.name == "lock_app") clipboard_.clear();
      // A relaunch that went ahead never answers: the process is ending.
      if (request->command.name == "relaunch_app" && answer.ok) {
        // The extra reference keeps the reply unanswered after the local one is gone. A relaunch
        // that failed skips this branch and is answered like any other command.
        never_answered_.push_back(reply.keep());
        return;
      }
      reply.answer(reply_to(answer));
      return;
    }
    case BridgeRoute::UpdateCheck:
      // The callback captures a copy of the reply, because the reference passed to handle may be
      // gone when the check ends. A check that succeeds without finding an offer answers "null",
      // which the page can tell from an error.
      updates_.check([reply](Expected<std::optional<UpdateOffer>, std::string> outcome) {
        if (!outcome) return reply.answer(err_reply(outcome.error()));
        reply.answer(ok_reply(*outcome ? offer_json(**outcome) : std::string("null")));
      });
      return;
    case BridgeRoute::UpdateDownloadAndInstall: {
      const std::int64_t rid = request->rid;
      // Two paths lead back to the page: progress goes out as separate events tagged with `rid`,
      // and the final outcome settles the reply. The progress callback also holds `this`, so the
      // bridge must outlive the download.
      updates_.download_and_install(
          rid, [this, rid](const DownloadEvent& event) { send_event(rid, event); },
          [reply](const Expected<void, std::string>& outcome) {
            reply.answer(outcome ? ok_reply("null") : err_reply(outcome.error()));
          });
      return;
    }
    case BridgeRoute::UpdateRelease:
      updates_.release(request->rid);
      reply.answer(ok_reply("null"));
      return;
    case BridgeRoute::ClipboardCopySecret:
      reply.answer(copy_secret(request->command));
      return;
  }
}

// Each step may fail on its own: the arguments may not parse, `text` may be missing or of the
// wrong type, or the clipboard may not be taken. The text is held as a SecretString, not a plain
// string.
std::string PageBridge::copy_secret(const CommandRequest& command) {
  auto arguments = Arguments::parse(command.name, command.arguments_text());
  if (!arguments) return err_reply(arguments.error());
  auto text = arguments->get<SecretString>("text");
  if (!text) return err_reply(text.error());
  if (!clipboard_.copy(text->view())) return err_reply("the clipboard could not be taken");
  return ok_reply("null");
}

void PageBridge::send_session_locked(LockReason reason) { send_event_json(session_locked_event(reason)); }

// Wraps the download event so the page can match it to its request: for rid 7 the text is
// {"event":"update-download","rid":7,"data":...}. The data is inserted raw because it is JSON
// already.
void PageBridge::send_event(std::int64_t rid, const DownloadEvent& event) {
  if (!page_is_ours()) return;
  JsonWriter writer;
  writer.begin_object();
  writer.key("event");
  writer.string_value("update-download");
  writer.key("rid");
  writer.signed_value(rid);
  writer.key("data");
  writer.raw_value(download_event_json(event));
  writer.end_object();
  send_event_json(writer.take_text());
}

// Checks the address itself, since send_session_locked comes here directly, without passing
// through send_event.
void PageBridge::send_event_json(const std::string& event_json) {
  if (!page_is_ours()) return;
  const std::string script = bridge_event_script(event_json);
  // No completion callback is given, so a script that fails in the page goes unnoticed here and
  // the event is not repeated.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), kShellWorld,
                                      "tessera://localhost/bridge-event.js", nullptr, nullptr, nullptr);
}

}  // namespace tessera
