#include "app/gtk/desktop_app.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <iostream>

#include "app/embedded_assets.h"
#include "app/gtk/link_opener.h"
#include "app/gtk/main_thread.h"
#include "app/messages.h"
#include "app/page_background.h"
#include "app/relay_script.h"
#include "core/platform/files.h"

namespace tessera {
namespace {

#if defined(__x86_64__)
constexpr const char* kUpdatePlatform = "linux-x86_64";
#elif defined(__aarch64__)
constexpr const char* kUpdatePlatform = "linux-aarch64";
#else
#error "no update platform name for this architecture"
#endif

// The page's storage (theme, language) is the program's local state, kept
// apart from the vault's data folder, which holds the vault's three files and
// nothing else; only the user can read it.
std::optional<std::filesystem::path> page_data_directory(const std::string& identifier) {
  const std::filesystem::path state = std::filesystem::path(g_get_user_state_dir()) / identifier;
  const std::filesystem::path page_data = state / "webview";
  for (const auto& folder : {state, page_data}) {
    if (auto created = platform::create_private_directory(folder); !created) {
      std::cerr << messages::kWarnPageStorage << created.error() << '\n';
      return std::nullopt;
    }
  }
  return page_data;
}

std::filesystem::path page_cache_directory(const std::string& identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

GdkPixbuf* decode_image(const std::vector<std::uint8_t>& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* image = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    image = gdk_pixbuf_loader_get_pixbuf(loader);
    if (image != nullptr) g_object_ref(image);
  }
  g_object_unref(loader);
  return image;
}

Expected<std::vector<std::uint8_t>, std::string> shell_resource(std::string_view name) {
  const PackedAsset* asset = find_asset(shell_resource_pack(), name);
  if (asset == nullptr) return unexpected("compiled-in file " + std::string(name) + " is missing");
  return inflate_asset(*asset);
}

// What the web view takes for the system's colour scheme: a dark GTK theme, or
// the application-wide wish for one.
bool platform_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  const bool dark_theme =
      theme_name != nullptr && (g_str_has_suffix(theme_name, "-dark") || g_str_has_suffix(theme_name, ":dark"));
  g_free(theme_name);
  return prefer_dark != FALSE || dark_theme;
}

}  // namespace

DesktopApp::DesktopApp(AppConfig config, TestSwitches switches, std::filesystem::path program_file)
    : config_(std::move(config)),
      switches_(std::move(switches)),
      program_file_(std::move(program_file)),
      commands_{state_, *this, config_.version} {}

DesktopApp::~DesktopApp() {
  tear_down();
  if (application_ != nullptr) g_object_unref(application_);
}

AppEnd DesktopApp::run(const char* program_name) {
  // The single-instance guard comes first: a second launch is handed to the
  // running instance before anything else is built.
  const GApplicationFlags flags = switches_.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  application_ = gtk_application_new(config_.identifier.c_str(), flags);
  g_signal_connect(application_, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    failure_ = std::string("the single-instance guard could not start: ") + (error ? error->message : "");
    g_clear_error(&error);
    return AppEnd::StartupFailure;
  }
  const bool remote = g_application_get_is_remote(G_APPLICATION(application_));
  if (!remote && !built_) return AppEnd::StartupFailure;
  // No command line is read: only the program name goes to GLib.
  char* arguments[] = {const_cast<char*>(program_name), nullptr};
  g_application_run(G_APPLICATION(application_), 1, arguments);
  if (remote) return AppEnd::HandedOver;
  tear_down();
  return relaunch_ ? AppEnd::Relaunch : AppEnd::Quit;
}

void DesktopApp::on_startup(GApplication*, gpointer self) {
  auto& app = *static_cast<DesktopApp*>(self);
  // The tray and the closed window keep the program alive, not a window count.
  g_application_hold(G_APPLICATION(app.application_));
  auto built = app.build();
  if (!built) {
    app.failure_ = std::move(built).error();
    return;
  }
  app.built_ = true;
}

void DesktopApp::on_activate(GApplication*, gpointer self) {
  auto& app = *static_cast<DesktopApp*>(self);
  if (!app.built_) return;
  if (!app.activated_) {
    app.activated_ = true;
    gtk_window_present(app.window_->window());
    return;
  }
  // A second launch: the arguments and folder it came with are not used.
  for (const std::string& warning : bring_forward(*app.window_)) std::cerr << warning << '\n';
}

Expected<void, std::string> DesktopApp::build() {
  // The link opener: its script and handler join every page of the view.
  content_ = webkit_user_content_manager_new();
  auto link_script = asset_text(shell_resource_pack(), "link-opener.js");
  if (!link_script) return forward_error(std::move(link_script));
  if (auto opener = install_link_opener(content_, *link_script, &view_for_links_); !opener) return opener;

  // The update client, with the build's settings.
  updates_ = std::make_unique<UpdateClient>(
      config_.update, UpdateEnvironment{config_.version, kUpdatePlatform, program_file_, switches_.authority_file},
      main_thread_poster());

  // The window and its page (the session state_ is already there, empty).
  WebViewOptions options;
  options.content_security_policy = config_.content_security_policy;
  options.packs = {ServedPack{"", ui_asset_pack()}, ServedPack{"test/", test_page_pack()}};
  options.data_directory = page_data_directory(config_.identifier);
  options.cache_directory = page_cache_directory(config_.identifier);
  options.automation = switches_.automation;
  options.background = saved_page_background(platform_prefers_dark());
  options.application_name = config_.product_name;
  options.application_version = config_.version;
  web_view_ = std::make_unique<WebView>(options, content_);
  view_for_links_ = web_view_->view();
  web_view_->on_automation_close([this] { g_application_quit(G_APPLICATION(application_)); });
  web_view_->on_page_gone([this](LockReason reason) { lock_session(reason); });
  window_ = std::make_unique<MainWindow>(application_, config_.window, web_view_->widget());
  if (auto icon = shell_resource("window-icon.png")) {
    if (GdkPixbuf* image = decode_image(*icon)) {
      window_->set_icon(image);
      g_object_unref(image);
    }
  }

  // The start-up step: tray icon and title.
  if (auto step = run_startup_step(); !step) return step;

  // Closing hides (or minimises, without a tray to come back from).
  g_signal_connect(window_->window(), "delete-event", G_CALLBACK(on_close_request), this);

  // The command handler, behind the bridge, with the clipboard for secrets.
  clipboard_ = std::make_unique<SecretClipboard>(
      switches_.clipboard_seconds > 0 ? std::chrono::seconds(switches_.clipboard_seconds) : kSecretClipboardLifetime);
  bridge_ = std::make_unique<PageBridge>(commands_, *updates_, *clipboard_);
  auto relay = relay_script(shell_resource_pack(), "bridge-relay.js");
  if (!relay) return forward_error(std::move(relay));
  if (auto installed = bridge_->install(content_, *relay); !installed) return installed;
  bridge_->attach(web_view_->view());
  // The page's own lock (its button, its idle timer) ends its process too.
  bridge_->on_lock_app([this] { discard_page(); });

  // Leaving the machine locks the vault: the screen lock and going to sleep.
  // logind waits for the lock before the machine sleeps: the key and the
  // groups are wiped and the page's process ended first (the page is
  // discarded in an idle after the signal, so its end is what gives the
  // delay back).
  GDBusConnection* system_bus = open_system_bus(switches_.system_bus);
  sleep_delay_ = std::make_unique<SleepDelay>(system_bus, messages::kSleepDelayReason);
  web_view_->on_page_discarded([this] { sleep_delay_->locked(); });
  session_watcher_ = std::make_unique<SessionWatcher>(
      g_application_get_dbus_connection(G_APPLICATION(application_)), system_bus,
      [this](LockReason reason) { lock_session(reason); },
      [this](bool sleeping) {
        if (sleeping) {
          sleep_delay_->sleep_coming();
        } else {
          sleep_delay_->woke();
        }
      });
  if (system_bus != nullptr) g_object_unref(system_bus);

  web_view_->load_entry_page();
  return {};
}

Expected<void, std::string> DesktopApp::run_startup_step() {
  auto image = shell_resource("tray-padlock.png");
  if (!image) return forward_error(std::move(image));
  TrayHandlers handlers;
  handlers.menu = [this](std::string_view id) { choose_tray_item(id); };
  handlers.left_click = [this] { toggle_from_tray(*window_); };
  auto tray =
      TrayIcon::create(g_application_get_dbus_connection(G_APPLICATION(application_)), *image, std::move(handlers));
  if (!tray) return forward_error(std::move(tray));
  tray_ = std::move(*tray);
  window_->set_title(config_.product_name + " v" + config_.version);
  return {};
}

void DesktopApp::choose_tray_item(std::string_view id) {
  if (id == "quit") {
    g_application_quit(G_APPLICATION(application_));
  } else if (id == "show") {
    (void)bring_forward(*window_);
  }
}

gboolean DesktopApp::on_close_request(GtkWidget*, GdkEvent*, gpointer self) {
  auto& app = *static_cast<DesktopApp*>(self);
  // Hiding without a tray would lose the window for good.
  if (app.tray_ && app.tray_->is_hosted()) {
    (void)app.window_->hide();
  } else {
    app.window_->minimize();
  }
  return TRUE;
}

void DesktopApp::lock_session(LockReason reason) {
  if (bridge_) bridge_->send_session_locked(reason);
  discard_page();
}

void DesktopApp::discard_page() {
  state_.close_session();
  if (clipboard_) clipboard_->clear();
  // The lock's reply or event is sealed and sent by now.
  if (bridge_) bridge_->forget_channels();
  // The page's process held the password as typed and every cell shown: it
  // goes, and a fresh one shows the lock screen from the state the page kept.
  if (web_view_) web_view_->discard_page();
}

Status DesktopApp::request_relaunch() {
  relaunch_ = true;
  g_application_quit(G_APPLICATION(application_));
  return {};
}

void DesktopApp::tear_down() {
  session_watcher_.reset();
  if (web_view_) web_view_->on_page_discarded({});
  sleep_delay_.reset();
  bridge_.reset();
  // A copied secret does not outlive the program.
  clipboard_.reset();
  tray_.reset();
  window_.reset();
  web_view_.reset();
  view_for_links_ = nullptr;
  updates_.reset();
  if (content_ != nullptr) g_object_unref(content_);
  content_ = nullptr;
}

}  // namespace tessera
