#include "app/win32/web_view_host.h"

#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <openssl/crypto.h>

#include <charconv>
#include <deque>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/mime_types.h"
#include "app/uri_policy.h"
#include "app/win32/com_callback.h"
#include "app/win32/context_menu_filter.h"
#include "app/win32/process_failure.h"
#include "app/win32/startup_failure.h"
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

void open_on_desktop(const std::string& uri) {
  // Our own page is never handed to a browser.
  if (!is_handed_to_desktop(uri) || is_app_uri(uri)) return;
  ::ShellExecuteW(nullptr, L"open", widen(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

constexpr wchar_t kTaskWindowClass[] = L"TesseraWebViewTasks";
constexpr UINT kRunViewTasks = WM_APP + 3;
constexpr UINT_PTR kBrowserExitTimer = 1;
// How long a relaunch waits for the old browser process to say it ended.
constexpr UINT kBrowserExitWaitMs = 15000;
// Unresponsive reports further apart than this belong to separate episodes.
constexpr ULONGLONG kUnresponsiveEpisodeGapMs = 30000;

std::wstring entry_address() { return widen(std::string(kAppOrigin) + "/" + std::string(kEntryPage)); }

// WebView2 processes write crash dumps into the failure-report folder; a
// dump holds the page's memory (a typed master password, shown cells).
void delete_dumps(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  for (auto entry = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, error);
       !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    if (entry->is_regular_file(ignored) && entry->path().extension() == L".dmp") {
      std::filesystem::remove(entry->path(), ignored);
    }
  }
}

}  // namespace

struct WebViewHost::State : std::enable_shared_from_this<State> {
  HWND parent = nullptr;
  HWND task_window = nullptr;
  std::deque<std::function<void()>> tasks;
  WebViewSettings settings;
  WebViewHandlers handlers;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  bool alive = true;
  unsigned unresponsive_in_a_row = 0;
  ULONGLONG last_unresponsive_ms = 0;
  std::function<void()> on_closed;  // set while a close waits for the browser process
  bool closing_for_good = false;    // the program ends (relaunch) once the view is closed
  bool replacing = false;           // a new view is on its way; cleared once it is navigated
  bool fresh_load = false;          // the next document is the one the host loaded itself
  std::wstring next_page;           // what a new view loads: the discarded page of ours, or else the entry page

  // A handler that reaches this state only while it exists: the view may
  // still report after the host has gone.
  template <typename Interface, typename... Arguments>
  ComPtr<Interface> handler(HRESULT (State::*method)(Arguments...)) {
    std::weak_ptr<State> weak = weak_from_this();
    return Callback<Interface, Arguments...>::make([weak, method](Arguments... arguments) -> HRESULT {
      const auto self = weak.lock();
      if (!self || !self->alive) return S_OK;
      return ((*self).*method)(arguments...);
    });
  }

  // Work for the loop, outside the view's event that asked for it.
  void post(std::function<void()> task) {
    tasks.push_back(std::move(task));
    ::PostMessageW(task_window, kRunViewTasks, 0, 0);
  }

  void run_tasks() {
    while (!tasks.empty() && alive) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }

  void fail(HRESULT result, std::string_view step) {
    if (handlers.ready) handlers.ready(unexpected(describe_web_view_failure(step, result)), is_runtime_missing(result));
  }

  bool page_is_ours() const {
    if (!view) return false;
    TaskString source;
    return SUCCEEDED(view->get_Source(source.put())) && is_app_uri(source.utf8());
  }

  void start() {
    const auto created =
        handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            &State::environment_created);
    const HRESULT asked =
        ::CreateCoreWebView2EnvironmentWithOptions(nullptr, settings.user_data_folder.c_str(), nullptr, created.get());
    if (FAILED(asked)) fail(asked, "the WebView2 environment");
  }

  std::filesystem::path failure_report_folder() const {
    ComPtr<ICoreWebView2Environment11> reporting;
    if (!environment || FAILED(environment->QueryInterface(__uuidof(ICoreWebView2Environment11),
                                                           reinterpret_cast<void**>(reporting.put())))) {
      return {};
    }
    TaskString folder;
    if (FAILED(reporting->get_FailureReportFolderPath(folder.put()))) return {};
    return std::filesystem::path(std::wstring(folder.view()));
  }

  HRESULT environment_created(HRESULT result, ICoreWebView2Environment* created) {
    if (FAILED(result) || created == nullptr) {
      fail(FAILED(result) ? result : E_FAIL, "the WebView2 environment");
      return S_OK;
    }
    environment.share(created);
    delete_dumps(failure_report_folder());
    const auto made =
        handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            &State::controller_created);
    const HRESULT asked = environment->CreateCoreWebView2Controller(parent, made.get());
    if (FAILED(asked)) fail(asked, "the WebView2 controller");
    return S_OK;
  }

  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* created) {
    if (FAILED(result) || created == nullptr) {
      fail(FAILED(result) ? result : E_FAIL, "the WebView2 controller");
      return S_OK;
    }
    controller.share(created);
    paint_background();
    if (HRESULT got = controller->get_CoreWebView2(view.put()); FAILED(got)) {
      fail(got, "the WebView2 view");
      return S_OK;
    }
    RECT client{};
    ::GetClientRect(parent, &client);
    controller->put_Bounds(client);
    controller->put_IsVisible(TRUE);
    if (HRESULT configured = configure(); FAILED(configured)) {
      fail(configured, "the WebView2 view's settings");
      return S_OK;
    }
    // The page may run only once the relay exists in every new document.
    const auto added = handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
        &State::relay_added);
    if (HRESULT asked = view->AddScriptToExecuteOnDocumentCreated(widen(settings.relay_script).c_str(), added.get());
        FAILED(asked)) {
      fail(asked, "the WebView2 page script");
    }
    return S_OK;
  }

  // Before the first navigation; a runtime without the call keeps its white.
  void paint_background() const {
    ComPtr<ICoreWebView2Controller2> coloured;
    if (FAILED(
            controller->QueryInterface(__uuidof(ICoreWebView2Controller2), reinterpret_cast<void**>(coloured.put())))) {
      return;
    }
    const PageBackground& colour = settings.background;
    coloured->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, colour.red, colour.green, colour.blue});
  }

  HRESULT relay_added(HRESULT result, LPCWSTR) {
    if (FAILED(result)) {
      fail(result, "the WebView2 page script");
      return S_OK;
    }
    add_link_opener();
    return S_OK;
  }

  // The link opener joins every document too, before the page runs.
  void add_link_opener() {
    const auto added = handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
        &State::link_opener_added);
    if (HRESULT asked =
            view->AddScriptToExecuteOnDocumentCreated(widen(settings.link_opener_script).c_str(), added.get());
        FAILED(asked)) {
      fail(asked, "the WebView2 link opener");
    }
  }

  HRESULT link_opener_added(HRESULT result, LPCWSTR) {
    if (FAILED(result)) {
      fail(result, "the WebView2 link opener");
      return S_OK;
    }
    if (HRESULT navigated = load_page(); FAILED(navigated)) {
      fail(navigated, "the WebView2 page");
      return S_OK;
    }
    replacing = false;
    focus();
    if (handlers.ready) handlers.ready({}, false);
    return S_OK;
  }

  HRESULT load_page() {
    fresh_load = true;
    const std::wstring address = next_page.empty() ? entry_address() : std::exchange(next_page, std::wstring());
    return view->Navigate(address.c_str());
  }

  void focus() {
    if (controller) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  HRESULT configure() {
    ComPtr<ICoreWebView2Settings> view_settings;
    if (HRESULT got = view->get_Settings(view_settings.put()); FAILED(got)) return got;
    view_settings->put_AreDevToolsEnabled(settings.developer_tools ? TRUE : FALSE);
    view_settings->put_IsStatusBarEnabled(FALSE);
    view_settings->put_IsZoomControlEnabled(FALSE);
    view_settings->put_IsBuiltInErrorPageEnabled(TRUE);
    ComPtr<ICoreWebView2Settings4> newer;
    if (SUCCEEDED(
            view_settings->QueryInterface(__uuidof(ICoreWebView2Settings4), reinterpret_cast<void**>(newer.put())))) {
      // F5, Ctrl+R, Alt+Left and the like would reload or leave the page.
      newer->put_AreBrowserAcceleratorKeysEnabled(settings.developer_tools ? TRUE : FALSE);
      // Form contents (the master password among them) stay out of the
      // runtime's own autofill and password stores.
      newer->put_IsGeneralAutofillEnabled(FALSE);
      newer->put_IsPasswordAutosaveEnabled(FALSE);
    }

    EventRegistrationToken token{};
    HRESULT added = view->AddWebResourceRequestedFilter(widen(std::string(kAppOrigin) + "/*").c_str(),
                                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(added)) return added;
    added = view->add_WebResourceRequested(handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                                   ICoreWebView2WebResourceRequestedEventArgs*>(&State::serve)
                                               .get(),
                                           &token);
    if (FAILED(added)) return added;
    added = view->add_NavigationStarting(
        handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            &State::navigation_starting)
            .get(),
        &token);
    if (FAILED(added)) return added;
    added = view->add_NewWindowRequested(
        handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
            &State::new_window_requested)
            .get(),
        &token);
    if (FAILED(added)) return added;
    added =
        view->add_PermissionRequested(handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                              ICoreWebView2PermissionRequestedEventArgs*>(&State::permission_requested)
                                          .get(),
                                      &token);
    if (FAILED(added)) return added;
    added = view->add_WebMessageReceived(
        handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
            &State::receive)
            .get(),
        &token);
    if (FAILED(added)) return added;
    added = view->add_ContentLoading(
        handler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>(
            &State::content_loading)
            .get(),
        &token);
    if (FAILED(added)) return added;
    added = view->add_ProcessFailed(
        handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
            &State::process_failed)
            .get(),
        &token);
    if (FAILED(added)) return added;
    added = view->add_WindowCloseRequested(
        handler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>(&State::close_requested)
            .get(),
        &token);
    if (FAILED(added)) return added;

    ComPtr<ICoreWebView2_4> with_downloads;
    if (SUCCEEDED(view->QueryInterface(__uuidof(ICoreWebView2_4), reinterpret_cast<void**>(with_downloads.put())))) {
      added = with_downloads->add_DownloadStarting(
          handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>(
              &State::download_starting)
              .get(),
          &token);
      if (FAILED(added)) return added;
    }
    ComPtr<ICoreWebView2_11> with_menus;
    if (SUCCEEDED(view->QueryInterface(__uuidof(ICoreWebView2_11), reinterpret_cast<void**>(with_menus.put())))) {
      added =
          with_menus->add_ContextMenuRequested(handler<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                                                       ICoreWebView2ContextMenuRequestedEventArgs*>(&State::trim_menu)
                                                   .get(),
                                               &token);
      if (FAILED(added)) return added;
    }
    return S_OK;
  }

  HRESULT navigation_starting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    TaskString uri;
    args->get_Uri(uri.put());
    std::string address = uri.utf8();
    if (is_app_uri(address)) return S_OK;
    // Nothing leaves from here, not even what a script asks for inside the
    // user's click (the runtime calls that user-initiated too): only a link
    // the user clicked, which the link opener reports, goes to the desktop.
    args->put_Cancel(TRUE);
    return S_OK;
  }

  HRESULT new_window_requested(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
    // No second window ever; a link the user clicked came through the link
    // opener instead.
    args->put_Handled(TRUE);
    return S_OK;
  }

  HRESULT permission_requested(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    return S_OK;
  }

  HRESULT content_loading(ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
    unresponsive_in_a_row = 0;
    if (fresh_load) {
      fresh_load = false;
      return S_OK;
    }
    // A document the host did not load (a reload, a navigation) replaced the
    // page in the same processes, which may still hold what the old page
    // held; it starts on its lock screen with no idle timer.
    if (handlers.page_gone) handlers.page_gone(LockReason::PageReloaded);
    return S_OK;
  }

  HRESULT close_requested(ICoreWebView2*, IUnknown*) { return S_OK; }

  HRESULT process_failed(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    args->get_ProcessFailedKind(&kind);
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      // Reports of one episode come every few seconds; a report long after
      // the last one starts a new count.
      const ULONGLONG now = ::GetTickCount64();
      if (now - last_unresponsive_ms > kUnresponsiveEpisodeGapMs) unresponsive_in_a_row = 0;
      last_unresponsive_ms = now;
      ++unresponsive_in_a_row;
    } else {
      post([this] { delete_dumps(failure_report_folder()); });
    }
    const PageRecovery recovery = recovery_for(kind, unresponsive_in_a_row);
    if (recovery == PageRecovery::None) return S_OK;
    unresponsive_in_a_row = 0;
    if (recovery == PageRecovery::RecreateView) {
      replacing = true;
      post([this] { recreate(); });
    } else {
      discard_page();
    }
    if (handlers.page_gone) handlers.page_gone(LockReason::PageProcessEnded);
    return S_OK;
  }

  void discard_page() {
    if (replacing || closing_for_good) return;
    replacing = true;
    // The page it showed, when it is one of ours, comes back in the new view.
    TaskString source;
    if (view && SUCCEEDED(view->get_Source(source.put())) && is_app_uri(source.utf8())) {
      next_page = std::wstring(source.view());
    }
    // Closing the last view of the environment ends its browser process and
    // every renderer; a renderer kept for reuse by a new view of the same
    // environment would carry the old page's memory over, so the new view
    // gets a new environment, made only once the old processes are gone.
    post([this] { close_now([this] { start(); }); });
  }

  // The browser process ended: the view is closed for good, so a new
  // environment and view take its place.
  void recreate() {
    if (controller) controller->Close();
    view.reset();
    controller.reset();
    environment.reset();
    start();
  }

  HRESULT serve(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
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

  HRESULT receive(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
    // The page speaks, so it is not hung.
    unresponsive_in_a_row = 0;
    // Only the top-level document of our origin reaches the bridge (frames
    // report through their own objects, never this event); the address is
    // checked again in case the view moved on while the message travelled.
    TaskString source;
    if (FAILED(args->get_Source(source.put())) || !is_app_uri(source.utf8()) || !page_is_ours()) return S_OK;
    TaskString message;
    if (FAILED(args->TryGetWebMessageAsString(message.put()))) return S_OK;
    if (take_link(message.view())) return S_OK;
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

  // "L:" followed by the address of a link the user clicked, from the link
  // opener: handed to the desktop from the loop.
  bool take_link(std::wstring_view message) {
    constexpr std::wstring_view kMark = L"L:";
    if (!message.starts_with(kMark)) return false;
    post([address = narrow(message.substr(kMark.size()))] { open_on_desktop(address); });
    return true;
  }

  HRESULT download_starting(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
    // The save dialog is modal: it runs from the loop, the download held by
    // its deferral until the user chose.
    ComPtr<ICoreWebView2DownloadStartingEventArgs> held;
    held.share(args);
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put()))) {
      args->put_Cancel(TRUE);
      return S_OK;
    }
    post([this, held, deferral] {
      choose_download_place(held.get());
      deferral->Complete();
    });
    return S_OK;
  }

  void choose_download_place(ICoreWebView2DownloadStartingEventArgs* args) {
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
      return;
    }
    args->put_ResultFilePath(file.c_str());
    args->put_Handled(TRUE);
  }

  HRESULT trim_menu(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    if (FAILED(args->get_MenuItems(items.put()))) return S_OK;
    UINT32 count = 0;
    items->get_Count(&count);
    std::vector<MenuEntry> entries(count);
    for (UINT32 index = 0; index < count; ++index) {
      ComPtr<ICoreWebView2ContextMenuItem> item;
      if (FAILED(items->GetValueAtIndex(index, item.put()))) continue;
      COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
      item->get_Kind(&kind);
      entries[index].separator = kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
      TaskString name;
      item->get_Name(name.put());
      entries[index].name = std::wstring(name.view());
    }
    const auto removed = menu_entries_to_remove(entries, settings.developer_tools);
    for (const std::size_t index : removed) items->RemoveValueAtIndex(static_cast<UINT32>(index));
    // Nothing left: no menu at all rather than an empty box.
    if (removed.size() == entries.size()) args->put_Handled(TRUE);
    return S_OK;
  }

  void post_json(const std::string& json) {
    if (!page_is_ours()) return;
    view->PostWebMessageAsJson(widen(json).c_str());
  }

  void close_then(std::function<void()> closed) {
    closing_for_good = true;
    // Asked for from a page message, inside the view's own event: the view
    // closes from the loop.
    post([this, closed = std::move(closed)]() mutable { close_now(std::move(closed)); });
  }

  void close_now(std::function<void()> closed) {
    ComPtr<ICoreWebView2Environment5> watched;
    EventRegistrationToken token{};
    if (environment &&
        SUCCEEDED(environment->QueryInterface(__uuidof(ICoreWebView2Environment5),
                                              reinterpret_cast<void**>(watched.put()))) &&
        SUCCEEDED(watched->add_BrowserProcessExited(
            handler<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
                    ICoreWebView2BrowserProcessExitedEventArgs*>(&State::browser_exited)
                .get(),
            &token))) {
      on_closed = std::move(closed);
      ::SetTimer(task_window, kBrowserExitTimer, kBrowserExitWaitMs, nullptr);
    } else {
      post(std::move(closed));
    }
    if (controller) controller->Close();
    view.reset();
    controller.reset();
  }

  HRESULT browser_exited(ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
    // The event comes from inside the runtime: the next program starts from
    // the loop.
    post([this] { finish_close(); });
    return S_OK;
  }

  void finish_close() {
    ::KillTimer(task_window, kBrowserExitTimer);
    if (!on_closed) return;
    auto closed = std::move(on_closed);
    on_closed = nullptr;
    closed();
  }

  static LRESULT CALLBACK task_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == kRunViewTasks) {
      self->run_tasks();
      return 0;
    }
    if (self != nullptr && message == WM_TIMER && wparam == kBrowserExitTimer) {
      self->finish_close();
      return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  void make_task_window() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = task_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kTaskWindowClass;
    ::RegisterClassExW(&window_class);  // already there for a second host
    task_window = ::CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (task_window != nullptr) ::SetWindowLongPtrW(task_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
};

WebViewHost::WebViewHost(HWND parent, WebViewSettings settings, WebViewHandlers handlers)
    : state_(std::make_shared<State>()) {
  state_->parent = parent;
  state_->settings = std::move(settings);
  state_->handlers = std::move(handlers);
  state_->make_task_window();
}

WebViewHost::~WebViewHost() {
  state_->alive = false;
  if (state_->controller) state_->controller->Close();
  if (state_->task_window != nullptr) ::DestroyWindow(state_->task_window);
}

void WebViewHost::start() { state_->start(); }

void WebViewHost::resize(RECT client) {
  if (state_->controller) state_->controller->put_Bounds(client);
}

void WebViewHost::focus() { state_->focus(); }

void WebViewHost::parent_moved() {
  if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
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

void WebViewHost::close_then(std::function<void()> closed) { state_->close_then(std::move(closed)); }

void WebViewHost::discard_page() { state_->discard_page(); }

}  // namespace tessera::win32
