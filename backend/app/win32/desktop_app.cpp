#include "app/win32/desktop_app.h"

#include <shlobj.h>
#include <wtsapi32.h>

#include <deque>
#include <iostream>
#include <mutex>

#include "app/embedded_assets.h"
#include "app/messages.h"
#include "app/page_background.h"
#include "app/relay_script.h"
#include "app/update/silent_installer.h"
#include "app/win32/resources/resource_ids.h"
#include "app/win32/wide_text.h"
#include "core/platform/files.h"

namespace tessera::win32 {
namespace {

constexpr const char* kUpdatePlatform = "windows-x86_64";

// Work handed from the update client's threads to the message loop, in order.
struct PostedTasks {
  std::mutex lock;
  std::deque<UpdateClient::Task> tasks;
  HWND window = nullptr;
};

PostedTasks& posted_tasks() {
  static PostedTasks tasks;
  return tasks;
}

void run_posted_tasks() {
  PostedTasks& posted = posted_tasks();
  while (true) {
    UpdateClient::Task task;
    {
      std::lock_guard guard(posted.lock);
      if (posted.tasks.empty()) return;
      task = std::move(posted.tasks.front());
      posted.tasks.pop_front();
    }
    task();
  }
}

UpdateClient::Poster loop_poster() {
  return [](UpdateClient::Task task) {
    PostedTasks& posted = posted_tasks();
    std::lock_guard guard(posted.lock);
    posted.tasks.push_back(std::move(task));
    if (posted.window != nullptr) ::PostMessageW(posted.window, kRunPostedTasks, 0, 0);
  };
}

Expected<std::filesystem::path, std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result)) {
    if (folder != nullptr) ::CoTaskMemFree(folder);
    return unexpected(describe_hresult(result));
  }
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path;
}

// The web view's own storage (the page's theme and language) lives in the
// local application data, apart from the vault's roaming data folder, and
// only the user can read it.
Expected<std::filesystem::path, std::string> web_view_folder(const std::string& identifier) {
  auto local = known_folder(FOLDERID_LocalAppData);
  if (!local) return local;
  const std::filesystem::path own = *local / widen(identifier);
  const std::filesystem::path view = own / L"WebView2";
  for (const auto& folder : {own, view}) {
    if (auto created = platform::create_private_directory(folder); !created) return unexpected(created.error());
  }
  return view;
}

// Where a downloaded installer is put before it runs.
std::filesystem::path installer_file(const std::string& identifier) {
  wchar_t temporary[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
  std::filesystem::path folder =
      std::filesystem::path(std::wstring(temporary, length)) / (widen(identifier) + L"-update");
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder / L"tessera-setup.exe";
}

// What the web view takes for the system's colour scheme: the apps' light or
// dark mode in the user's personalisation settings (light when unset).
bool platform_prefers_dark() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read =
      ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

}  // namespace

DesktopApp::DesktopApp(HINSTANCE instance, AppConfig config, TestSwitches switches, std::filesystem::path program_file)
    : instance_(instance),
      config_(std::move(config)),
      switches_(std::move(switches)),
      program_file_(std::move(program_file)),
      commands_{state_, *this, config_.version} {}

DesktopApp::~DesktopApp() { tear_down(); }

AppEnd DesktopApp::run() {
  // The single-instance guard first: a second launch is handed over before
  // anything else is built. A test program with automation runs beside others.
  if (!switches_.automation) {
    auto first = instance_guard_.claim(config_.identifier);
    if (!first) {
      failure_ = "the single-instance guard could not start: " + first.error();
      return AppEnd::StartupFailure;
    }
    if (!*first) {
      if (auto handed = instance_guard_.hand_over(); !handed) std::cerr << "tessera: " << handed.error() << '\n';
      return AppEnd::HandedOver;
    }
  }
  if (auto built = build(); !built) {
    failure_ = std::move(built).error();
    tear_down();
    return AppEnd::StartupFailure;
  }
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  tear_down();
  return end_;
}

Expected<void, std::string> DesktopApp::build() {
  // The update client, with the build's settings; on Windows the download
  // is the per-user installer, run silently once verified.
  std::filesystem::path installer = installer_file(config_.identifier);
  updates_ = std::make_unique<UpdateClient>(
      config_.update, UpdateEnvironment{config_.version, kUpdatePlatform, installer, switches_.authority_file},
      loop_poster());
  // The installer goes where this program is, not where it would go by default.
  updates_->set_installed_runner(
      [folder = program_file_.parent_path()](const std::filesystem::path& file, const Blake2b512Digest& digest) {
        return run_silent_installer(file, folder, digest);
      });

  // The window (the session state_ is already there, empty), in the page's colour until the page paints.
  const PageBackground background = saved_page_background(platform_prefers_dark());
  auto created = window_.create(instance_, config_.window, RGB(background.red, background.green, background.blue),
                                [this](UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
                                  return hook(message, wparam, lparam, result);
                                });
  if (!created) return created;
  {
    std::lock_guard guard(posted_tasks().lock);
    posted_tasks().window = window_.handle();
  }

  // The start-up step: tray icon and title.
  auto* tray_image = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TRAY), IMAGE_ICON, 32, 32, 0));
  if (tray_image == nullptr) return unexpected("the tray image: " + describe_error(::GetLastError()));
  TrayHandlers handlers;
  handlers.menu = [this](std::string_view id) { choose_tray_item(id); };
  handlers.left_click = [this] { toggle_from_tray(window_); };
  tray_ = std::make_unique<TrayIcon>(window_.handle(), tray_image, std::move(handlers));
  if (auto added = tray_->add(); !added) return added;
  window_.set_title(config_.product_name + " v" + config_.version);

  // Closing hides.
  window_.on_close([this] { (void)window_.hide(); });
  window_.on_resize([this](RECT client) {
    if (web_view_) web_view_->resize(client);
  });
  window_.on_keyboard([this] {
    if (web_view_) web_view_->focus();
  });
  window_.on_move([this] {
    if (web_view_) web_view_->parent_moved();
  });

  // The command handler behind the bridge, with the clipboard for secrets.
  clipboard_ = std::make_unique<SecretClipboard>(
      window_.handle(),
      switches_.clipboard_seconds > 0 ? std::chrono::seconds(switches_.clipboard_seconds) : kSecretClipboardLifetime);
  // Leaving the machine locks the vault: the session's lock and going to sleep.
  session_notifications_ = ::WTSRegisterSessionNotification(window_.handle(), NOTIFY_FOR_THIS_SESSION) != FALSE;
  // Modern Standby machines may not broadcast PBT_APMSUSPEND to windows that
  // did not register for it.
  suspend_notifications_ = ::RegisterSuspendResumeNotification(window_.handle(), DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!switches_.copied_secret.empty() && !clipboard_->copy(switches_.copied_secret)) {
    return unexpected(std::string("the clipboard could not take the copied secret"));
  }

  (void)window_.show();
  (void)window_.focus();
  if (switches_.without_web_view) return {};

  auto view_folder = web_view_folder(config_.identifier);
  if (!view_folder) return unexpected("the web view's folder: " + view_folder.error());
  auto relay = relay_script(shell_resource_pack(), "webview2-relay.js");
  if (!relay) return forward_error(std::move(relay));
  WebViewSettings settings;
  settings.content_security_policy = config_.content_security_policy;
  settings.packs = {ServedPack{"", ui_asset_pack()}, ServedPack{"test/", test_page_pack()}};
  settings.user_data_folder = *view_folder;
  settings.relay_script = std::move(*relay);
  auto link_opener = asset_text(shell_resource_pack(), "link-opener.js");
  if (!link_opener) return forward_error(std::move(link_opener));
  settings.link_opener_script = std::move(*link_opener);
  settings.developer_tools = switches_.automation;
  settings.background = background;
  WebViewHandlers view_handlers;
  view_handlers.ready = [this](Expected<void, std::string> outcome, bool missing) {
    web_view_ready(std::move(outcome), missing);
  };
  view_handlers.request = [this](std::int64_t reply_id, const std::string& request) {
    const BridgeReply reply{[this, reply_id](const std::string& text) {
                              if (web_view_) web_view_->post_reply(reply_id, text);
                            },
                            [] {}};
    if (bridge_) bridge_->handle(request, reply);
  };
  view_handlers.page_gone = [this](LockReason reason) { lock_session(reason); };
  web_view_ = std::make_unique<WebViewHost>(window_.handle(), std::move(settings), std::move(view_handlers));
  bridge_ = std::make_unique<BridgeHandler>(commands_, *updates_, *clipboard_, [this](const std::string& event) {
    if (web_view_) web_view_->post_event(event);
  });
  // The page's own lock (its button, its idle timer) discards the page too.
  bridge_->on_lock_app([this] { discard_page(); });
  web_view_->start();
  return {};
}

void DesktopApp::web_view_ready(Expected<void, std::string> outcome, bool runtime_missing) {
  if (outcome) return;
  failure_ = std::move(outcome).error();
  end_loop(runtime_missing ? AppEnd::RuntimeMissing : AppEnd::StartupFailure);
}

bool DesktopApp::hook(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (tray_ && tray_->handle(message, wparam, lparam)) return true;
  if (clipboard_ && clipboard_->handle(message, wparam)) return true;
  if (message == kRunPostedTasks) {
    run_posted_tasks();
    return true;
  }
  if (message == activation_message() && activation_message() != 0) {
    // A second launch: bring the window forward, saying what failed.
    for (const std::string& warning : bring_forward(window_)) std::cerr << warning << '\n';
    return true;
  }
  switch (message) {
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_SESSION_LOCK) lock_session(LockReason::ScreenLocked);
      return true;
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMSUSPEND) lock_session(LockReason::Suspending);
      result = TRUE;
      return true;
    case WM_ENDSESSION:
      // Windows is ending the session: a copied secret does not outlive it.
      if (wparam != 0 && clipboard_) clipboard_->clear();
      return true;
    default:
      return false;
  }
}

void DesktopApp::choose_tray_item(std::string_view id) {
  if (id == "quit") {
    end_loop(AppEnd::Quit);
  } else if (id == "show") {
    (void)bring_forward(window_);
  }
}

void DesktopApp::lock_session(LockReason reason) {
  state_.close_session();
  if (clipboard_) clipboard_->clear();
  if (bridge_) {
    bridge_->send_session_locked(reason);
    // Sealed and sent: the channels' keys go with the session.
    bridge_->forget_channels();
  }
  discard_page();
}

void DesktopApp::discard_page() {
  // The page's processes held the password as typed and every cell shown:
  // they go, and a fresh page shows the lock screen from the state the page
  // kept with the bridge.
  if (web_view_) web_view_->discard_page();
}

Status DesktopApp::request_relaunch() {
  // The new program must find the web view's data folder free: the old
  // browser process goes first.
  if (web_view_) {
    web_view_->close_then([this] { end_loop(AppEnd::Relaunch); });
  } else {
    end_loop(AppEnd::Relaunch);
  }
  return {};
}

void DesktopApp::end_loop(AppEnd end) {
  end_ = end;
  ::PostQuitMessage(0);
}

void DesktopApp::tear_down() {
  {
    std::lock_guard guard(posted_tasks().lock);
    posted_tasks().window = nullptr;
  }
  if (session_notifications_) ::WTSUnRegisterSessionNotification(window_.handle());
  session_notifications_ = false;
  if (suspend_notifications_ != nullptr) ::UnregisterSuspendResumeNotification(suspend_notifications_);
  suspend_notifications_ = nullptr;
  bridge_.reset();
  web_view_.reset();
  // A copied secret does not outlive the program.
  clipboard_.reset();
  tray_.reset();
  updates_.reset();
}

}  // namespace tessera::win32
