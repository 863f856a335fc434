#pragma once
// The WebView2 view filling the main window: the embedded page served from
// memory under https://tessera.localhost with the same headers as on Linux,
// navigation kept on that origin, links the user clicked handed to the
// desktop, the bridge's messages taken only from our top-level document, and
// the session closed whenever a new document starts or the page's process
// fails. Release builds have no developer tools, no browser accelerators
// that reload or navigate, and no navigation items in the context menu.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge_protocol.h"
#include "app/embedded_assets.h"
#include "core/expected.h"

namespace tessera::win32 {

struct WebViewSettings {
  std::string content_security_policy;
  std::vector<ServedPack> packs;
  std::filesystem::path user_data_folder;  // under the local (not roaming) application data
  std::string relay_script;
  bool developer_tools = false;  // test program with automation only
};

struct WebViewHandlers {
  // The environment and the view exist, or why they do not; `runtime_missing`
  // when no WebView2 runtime is installed.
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
  void post_reply(std::int64_t reply_id, const std::string& reply_text);
  void post_event(const std::string& event_json);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessera::win32
