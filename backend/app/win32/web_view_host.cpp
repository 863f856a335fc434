#include "app/win32/web_view_host.h"

#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <openssl/crypto.h>

#include <array>
#include <charconv>
#include <string_view>

#include "app/mime_types.h"
#include "app/uri_policy.h"
#include "app/win32/com_callback.h"
#include "app/win32/webview2_sdk.h"
#include "app/win32/wide_text.h"
#include "json/writer.h"

namespace tessera::win32 {
namespace {

// A string the view handed over, released with CoTaskMemFree.
class TaskString {
 public:
  TaskString() = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  ~TaskString() {
    if (text_ != nullptr) ::CoTaskMemFree(text_);
  }
  LPWSTR* put() { return &text_; }
  std::wstring_view view() const { return text_ != nullptr ? std::wstring_view(text_) : std::wstring_view(); }
  std::string utf8() const { return narrow(view()); }
  // Overwrites the text before it is released (bridge requests carry passwords).
  void wipe() {
    if (text_ != nullptr) OPENSSL_cleanse(text_, view().size() * sizeof(wchar_t));
  }

 private:
  LPWSTR text_ = nullptr;
};

// The only context-menu items kept: editing and selection.
bool is_editing_item(std::wstring_view name, bool developer_tools) {
  constexpr std::array<std::wstring_view, 9> kKept{
      L"undo", L"redo", L"cut", L"copy", L"paste", L"pasteAndMatchStyle", L"selectAll", L"emoji", L"writingDirection"};
  for (const auto kept : kKept) {
    if (name == kept) return true;
  }
  return developer_tools && name == L"inspectElement";
}

void open_on_desktop(const std::string& uri) {
  if (!is_handed_to_desktop(uri)) return;
  ::ShellExecuteW(nullptr, L"open", widen(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

struct WebViewHost::State {
  HWND parent = nullptr;
  WebViewSettings settings;
  WebViewHandlers handlers;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  bool alive = true;

  void fail(HRESULT result, std::string_view step) {
    const bool missing = result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (handlers.ready) handlers.ready(unexpected(std::string(step) + ": " + describe_hresult(result)), missing);
  }

  bool page_is_ours() const {
    if (!view) return false;
    TaskString source;
    return SUCCEEDED(view->get_Source(source.put())) && is_app_uri(source.utf8());
  }

  HRESULT environment_created(HRESULT result, ICoreWebView2Environment* created) {
    if (!alive) return S_OK;
    if (FAILED(result) || created == nullptr) {
      fail(FAILED(result) ? result : E_FAIL, "the WebView2 environment");
      return S_OK;
    }
    environment.share(created);
    const HRESULT asked = environment->CreateCoreWebView2Controller(
        parent,
        Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>::make(
            [this](HRESULT done, ICoreWebView2Controller* made) { return controller_created(done, made); }));
    if (FAILED(asked)) fail(asked, "the WebView2 controller");
    return S_OK;
  }

  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* created) {
    if (!alive) return S_OK;
    if (FAILED(result) || created == nullptr) {
      fail(FAILED(result) ? result : E_FAIL, "the WebView2 controller");
      return S_OK;
    }
    controller.share(created);
    if (HRESULT got = controller->get_CoreWebView2(view.put()); FAILED(got)) {
      fail(got, "the WebView2 view");
      return S_OK;
    }
    RECT client{};
    ::GetClientRect(parent, &client);
    controller->put_Bounds(client);
    if (HRESULT configured = configure(); FAILED(configured)) {
      fail(configured, "the WebView2 view's settings");
      return S_OK;
    }
    view->Navigate(widen(std::string(kAppOrigin) + "/" + std::string(kEntryPage)).c_str());
    if (handlers.ready) handlers.ready({}, false);
    return S_OK;
  }

  HRESULT configure() {
    ComPtr<ICoreWebView2Settings> view_settings;
    if (HRESULT got = view->get_Settings(view_settings.put()); FAILED(got)) return got;
    view_settings->put_AreDevToolsEnabled(settings.developer_tools ? TRUE : FALSE);
    view_settings->put_IsStatusBarEnabled(FALSE);
    view_settings->put_IsZoomControlEnabled(FALSE);
    view_settings->put_IsBuiltInErrorPageEnabled(TRUE);
    ComPtr<ICoreWebView2Settings3> accelerators;
    if (SUCCEEDED(view_settings->QueryInterface(__uuidof(ICoreWebView2Settings3),
                                                reinterpret_cast<void**>(accelerators.put())))) {
      // F5, Ctrl+R, Alt+Left and the like would reload or leave the page.
      accelerators->put_AreBrowserAcceleratorKeysEnabled(settings.developer_tools ? TRUE : FALSE);
    }

    EventRegistrationToken token{};
    HRESULT added = view->AddWebResourceRequestedFilter(widen(std::string(kAppOrigin) + "/*").c_str(),
                                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(added)) return added;
    added = view->add_WebResourceRequested(
        Callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebResourceRequestedEventArgs*>::make([this](ICoreWebView2*,
                                                                           ICoreWebView2WebResourceRequestedEventArgs*
                                                                               args) { return serve(args); }),
        &token);
    if (FAILED(added)) return added;
    added = view->add_NavigationStarting(
        Callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                 ICoreWebView2NavigationStartingEventArgs*>::make([](ICoreWebView2*,
                                                                     ICoreWebView2NavigationStartingEventArgs* args) {
          TaskString uri;
          args->get_Uri(uri.put());
          const std::string address = uri.utf8();
          if (is_app_uri(address)) return S_OK;
          args->put_Cancel(TRUE);
          BOOL by_user = FALSE;
          args->get_IsUserInitiated(&by_user);
          if (by_user) open_on_desktop(address);
          return S_OK;
        }),
        &token);
    if (FAILED(added)) return added;
    added = view->add_NewWindowRequested(
        Callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2NewWindowRequestedEventArgs*>::make([](ICoreWebView2*,
                                                                     ICoreWebView2NewWindowRequestedEventArgs* args) {
          // No second window ever: a link the user clicked goes to the desktop.
          args->put_Handled(TRUE);
          TaskString uri;
          args->get_Uri(uri.put());
          BOOL by_user = FALSE;
          args->get_IsUserInitiated(&by_user);
          if (by_user) open_on_desktop(uri.utf8());
          return S_OK;
        }),
        &token);
    if (FAILED(added)) return added;
    added = view->add_PermissionRequested(
        Callback<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2PermissionRequestedEventArgs*>::make([](ICoreWebView2*,
                                                                      ICoreWebView2PermissionRequestedEventArgs* args) {
          args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
          return S_OK;
        }),
        &token);
    if (FAILED(added)) return added;
    added = view->add_WebMessageReceived(
        Callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebMessageReceivedEventArgs*>::make([this](ICoreWebView2*,
                                                                         ICoreWebView2WebMessageReceivedEventArgs*
                                                                             args) { return receive(args); }),
        &token);
    if (FAILED(added)) return added;
    added = view->add_ContentLoading(
        Callback<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>::make(
            [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
              // A new document starts on its lock screen with no idle timer.
              if (handlers.page_gone) handlers.page_gone(LockReason::PageReloaded);
              return S_OK;
            }),
        &token);
    if (FAILED(added)) return added;
    added = view->add_ProcessFailed(
        Callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>::make(
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
              if (handlers.page_gone) handlers.page_gone(LockReason::PageProcessEnded);
              return S_OK;
            }),
        &token);
    if (FAILED(added)) return added;
    added = view->add_WindowCloseRequested(
        Callback<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>::make(
            [](ICoreWebView2*, IUnknown*) { return S_OK; }),
        &token);
    if (FAILED(added)) return added;

    ComPtr<ICoreWebView2_4> with_downloads;
    if (SUCCEEDED(view->QueryInterface(__uuidof(ICoreWebView2_4), reinterpret_cast<void**>(with_downloads.put())))) {
      with_downloads->add_DownloadStarting(
          Callback<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                   ICoreWebView2DownloadStartingEventArgs*>::make([this](ICoreWebView2*,
                                                                         ICoreWebView2DownloadStartingEventArgs* args) {
            return choose_download_place(args);
          }),
          &token);
    }
    ComPtr<ICoreWebView2_11> with_menus;
    if (SUCCEEDED(view->QueryInterface(__uuidof(ICoreWebView2_11), reinterpret_cast<void**>(with_menus.put())))) {
      with_menus->add_ContextMenuRequested(
          Callback<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                   ICoreWebView2ContextMenuRequestedEventArgs*>::make([this](ICoreWebView2*,
                                                                             ICoreWebView2ContextMenuRequestedEventArgs*
                                                                                 args) { return trim_menu(args); }),
          &token);
    }
    return view->AddScriptToExecuteOnDocumentCreated(widen(settings.relay_script).c_str(), nullptr);
  }

  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put()))) return S_OK;
    TaskString uri;
    request->get_Uri(uri.put());
    const auto path = app_asset_path(uri.utf8());
    const PackedAsset* asset = path ? find_served_asset(settings.packs, *path) : nullptr;
    std::vector<std::uint8_t> body;
    int status = 404;
    std::wstring reason = L"Not Found";
    std::string headers = "Content-Type: text/plain; charset=utf-8";
    if (asset != nullptr) {
      if (auto bytes = inflate_asset(*asset)) {
        body = std::move(*bytes);
        status = 200;
        reason = L"OK";
        headers = "Content-Type: " + std::string(content_type_for(asset->path)) +
                  "\r\nContent-Security-Policy: " + settings.content_security_policy +
                  "\r\nX-Content-Type-Options: nosniff";
      } else {
        status = 500;
        reason = L"Internal Server Error";
      }
    }
    ComPtr<IStream> stream;
    stream.adopt(::SHCreateMemStream(body.data(), static_cast<UINT>(body.size())));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(environment->CreateWebResourceResponse(stream.get(), status, reason.c_str(), widen(headers).c_str(),
                                                         response.put()))) {
      args->put_Response(response.get());
    }
    return S_OK;
  }

  HRESULT receive(ICoreWebView2WebMessageReceivedEventArgs* args) {
    // Only the top-level document of our origin reaches the bridge (frames
    // report through their own objects, never this event); the address is
    // checked again in case the view moved on while the message travelled.
    TaskString source;
    if (FAILED(args->get_Source(source.put())) || !is_app_uri(source.utf8()) || !page_is_ours()) return S_OK;
    TaskString message;
    if (FAILED(args->TryGetWebMessageAsString(message.put()))) return S_OK;
    std::string text = message.utf8();
    message.wipe();
    // "R<id>:" followed by the envelope.
    std::int64_t reply_id = 0;
    const std::size_t colon = text.find(':');
    if (text.size() > 1 && text.front() == 'R' && colon != std::string::npos) {
      const auto read = std::from_chars(text.data() + 1, text.data() + colon, reply_id);
      if (read.ec == std::errc() && read.ptr == text.data() + colon && handlers.request) {
        handlers.request(reply_id, text.substr(colon + 1));
      }
    }
    OPENSSL_cleanse(text.data(), text.size());
    return S_OK;
  }

  HRESULT choose_download_place(ICoreWebView2DownloadStartingEventArgs* args) {
    // Files the page hands out are saved where the user chooses, never
    // silently into a default folder.
    TaskString suggested;
    args->get_ResultFilePath(suggested.put());
    std::wstring file(MAX_PATH * 4, L'\0');
    const std::wstring_view name = suggested.view();
    const std::size_t slash = name.find_last_of(L"\\/");
    const std::wstring_view leaf = slash == std::wstring_view::npos ? name : name.substr(slash + 1);
    leaf.copy(file.data(), std::min(leaf.size(), file.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = parent;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!::GetSaveFileNameW(&dialog)) {
      args->put_Cancel(TRUE);
      return S_OK;
    }
    args->put_ResultFilePath(file.c_str());
    args->put_Handled(TRUE);
    return S_OK;
  }

  HRESULT trim_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    if (FAILED(args->get_MenuItems(items.put()))) return S_OK;
    UINT32 count = 0;
    items->get_Count(&count);
    for (UINT32 index = count; index > 0; --index) {
      ComPtr<ICoreWebView2ContextMenuItem> item;
      if (FAILED(items->GetValueAtIndex(index - 1, item.put()))) continue;
      COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
      item->get_Kind(&kind);
      if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) continue;
      TaskString name;
      item->get_Name(name.put());
      if (!is_editing_item(name.view(), settings.developer_tools)) items->RemoveValueAtIndex(index - 1);
    }
    return S_OK;
  }

  void post_json(const std::string& json) {
    if (!page_is_ours()) return;
    view->PostWebMessageAsJson(widen(json).c_str());
  }
};

WebViewHost::WebViewHost(HWND parent, WebViewSettings settings, WebViewHandlers handlers)
    : state_(std::make_unique<State>()) {
  state_->parent = parent;
  state_->settings = std::move(settings);
  state_->handlers = std::move(handlers);
}

WebViewHost::~WebViewHost() {
  state_->alive = false;
  if (state_->controller) state_->controller->Close();
}

void WebViewHost::start() {
  State* state = state_.get();
  const HRESULT asked = ::CreateCoreWebView2EnvironmentWithOptions(
      nullptr, state->settings.user_data_folder.c_str(), nullptr,
      Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>::make(
          [state](HRESULT result, ICoreWebView2Environment* environment) {
            return state->environment_created(result, environment);
          }));
  if (FAILED(asked)) state->fail(asked, "the WebView2 environment");
}

void WebViewHost::resize(RECT client) {
  if (state_->controller) state_->controller->put_Bounds(client);
}

void WebViewHost::post_reply(std::int64_t reply_id, const std::string& reply_text) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("reply");
  writer.signed_value(reply_id);
  writer.key("text");
  writer.string_value(reply_text);
  writer.end_object();
  state_->post_json(writer.take_text());
}

void WebViewHost::post_event(const std::string& event_json) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("event");
  writer.string_value(event_json);
  writer.end_object();
  state_->post_json(writer.take_text());
}

}  // namespace tessera::win32
