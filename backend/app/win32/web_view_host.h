#pragma once
// The WebView2 view filling the main window: the embedded page served from
// memory under https://tessera.localhost with the same headers as on Linux,
// navigation kept on that origin, links the user clicked handed to the
// desktop, the bridge's messages taken only from our top-level document, and
// the session closed whenever a new document starts or the page's process
// fails. Every lock discards the view with its processes and loads the page
// in a new one. Release builds have no developer tools, no browser
// accelerators that reload or navigate, no autofill or password saving, and
// only editing items in the context menu.
//
// Order matters to the runtime: the relay script is registered before the
// first navigation (the page must find it), nothing modal runs inside one of
// the view's events (the work is posted to the loop, holding the event's
// deferral where it has one), and a relaunch waits until the old browser
// process has gone.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge_protocol.h"
#include "app/embedded_assets.h"
#include "app/page_background.h"
#include "core/expected.h"

namespace tessera::win32 {

struct WebViewSettings {
  std::string content_security_policy;
  std::vector<ServedPack> packs;
  std::filesystem::path user_data_folder;  // under the local (not roaming) application data
  std::string relay_script;
  // Reports the user's own clicks on outside links (page_scripts/link-opener.js).
  std::string link_opener_script;
  bool developer_tools = false;  // test program with automation only
  // Shown until the page has painted, and between a page and the next.
  PageBackground background = kLightPageBackground;
};

struct WebViewHandlers {
  // The environment and the view exist, or why they do not (a text for the
  // user); `runtime_missing` when no WebView2 runtime is installed.
  std::function<void(Expected<void, std::string> outcome, bool runtime_missing)> ready;
  // A bridge request from our top-level document; answer with post_reply().
  std::function<void(std::int64_t reply_id, const std::string& request)> request;
  std::function<void(LockReason reason)> page_gone;
};

class WebViewHost {
 public:
  WebViewHost(HWND parent, WebViewSettings settings, WebViewHandlers handlers);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Starts creating the environment; `ready` reports the outcome later (or
  // at once when the runtime cannot even be asked).
  void start();
  void resize(RECT client);
  // Gives the keyboard to the page (the window got it, or came forward).
  void focus();
  // The window moved: popups and the bounds screen readers use follow it.
  void parent_moved();
  void post_reply(std::int64_t reply_id, const std::string& reply_text);
  void post_event(const std::string& event_json);
  // Closes the view and calls `closed` from the loop once its browser
  // process has ended (or after a while if it never says so), so that a
  // program started next finds the data folder free.
  void close_then(std::function<void()> closed);
  // Closes the view and, once its browser process has ended (so no renderer
  // of the old page is left), makes a new environment and view and loads
  // the page it showed afresh (the entry page when it showed none of ours).
  // Nothing of the old page's memory survives in a process of ours; the
  // shell keeps what the page handed it. A lock while a new view is on its
  // way, or after the final close, changes nothing.
  void discard_page();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tessera::win32
