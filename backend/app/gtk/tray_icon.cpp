/*
 * Shows a StatusNotifierItem icon on the session bus, with a menu exported through dbusmenu and a
 * GTK copy for hosts that ask the item to draw it. create() builds the menu, decodes the image,
 * exports the object, then claims a bus name and watches for the tray's watcher. Once both the
 * name and the watcher are there, the item registers itself and asks whether a host is listening.
 * The D-Bus and menu callbacks share one heap-allocated State through a raw pointer, so the
 * destructor cancels pending calls and removes the registrations before that State goes.
 */
#include "app/gtk/tray_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <iostream>
#include <utility>
#include <vector>

#include "app/icon_pixmap.h"
#include "app/messages.h"

namespace tessera {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kTooltip = "Tessera";
// Items of both menus, the exported one and the GTK one, carry their id under this key, so either
// kind of click ends in State::choose with the same string.
constexpr const char* kMenuIdKey = "tessera-menu-id";

// The contract GDBus enforces for the exported object: get_property must return exactly the types
// declared here, and call_method relies on every method but Scroll taking two integers.
constexpr const char* kItemInterface = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Pixels ready to send, copied out of the decoder; an empty argb marks a layout that could not be
// converted.
struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

// Either returns a complete pixmap or an error text; the loader is released on each path once it
// exists.
Expected<TrayPixmap, std::string> decode_png(std::span<const std::uint8_t> png) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (loader == nullptr) {
    std::string message = error ? error->message : "no PNG loader";
    g_clear_error(&error);
    return unexpected("the tray image cannot be decoded: " + message);
  }
  // Closing runs only after a successful write, so error is set at most once and describes the
  // first failure.
  const bool loaded =
      gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) && gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf == nullptr) {
    std::string message = error ? error->message : "no image";
    g_clear_error(&error);
    g_object_unref(loader);
    return unexpected("the tray image cannot be decoded: " + message);
  }
  // A view into memory that the loader's pixbuf owns, not a copy. The row stride is passed along
  // because rows may be padded beyond width times channels.
  const RgbaImage image{gdk_pixbuf_get_width(pixbuf),
                        gdk_pixbuf_get_height(pixbuf),
                        static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)),
                        gdk_pixbuf_get_n_channels(pixbuf),
                        {gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_byte_length(pixbuf)}};
  // The conversion produces its own bytes, so it has to happen before the loader, and the pixels
  // with it, is released.
  TrayPixmap pixmap{image.width, image.height, argb32_network_order(image)};
  g_object_unref(loader);
  if (pixmap.argb.empty()) return unexpected(std::string("the tray image has an unusable pixel layout"));
  return pixmap;
}

// Builds the list of images that the protocol's icon properties use: one entry for a pixmap, an
// empty list for null. The result is floating, so whoever receives it takes ownership.
GVariant* pixmap_variant(const TrayPixmap* pixmap) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (pixmap != nullptr) {
    // The bytes are copied into the variant, so a reply does not depend on the pixmap afterwards;
    // the @ in the format below hands this ready-made value to the builder.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap->argb.data(), pixmap->argb.size(), sizeof(std::uint8_t));
    g_variant_builder_add(&builder, "(ii@ay)", pixmap->width, pixmap->height, bytes);
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

// Everything the callbacks need, at an address that stays the same while the owning unique_ptr is
// moved from create() into the TrayIcon. The zero ids and null pointers mean "not set up", which
// lets the destructor undo a half-finished create().
struct TrayIcon::State {
  GDBusConnection* bus = nullptr;
  TrayHandlers handlers;
  TrayPixmap pixmap;
  std::string bus_name;
  GDBusNodeInfo* introspection = nullptr;
  guint object_id = 0;
  guint owner_id = 0;
  guint watch_id = 0;
  guint host_signal_ids[2] = {0, 0};
  DbusmenuServer* menu_server = nullptr;
  DbusmenuMenuitem* menu_root = nullptr;
  GtkWidget* popup_menu = nullptr;
  // Passed to each asynchronous call, so that one cancellation in the destructor reaches whatever
  // is still under way.
  GCancellable* cancellable = g_cancellable_new();
  // The first two flags must both hold before the item can register; the last two must both hold
  // for the icon to count as visible.
  bool name_owned = false;
  bool watcher_present = false;
  bool registered = false;
  bool host_present = false;
  // Not reset anywhere, so a tray that comes and goes produces one warning for the life of the
  // icon.
  bool absence_reported = false;

  // Called after each change that may leave the icon without a host; it does nothing while the
  // item is registered and a host is present.
  void report_absence_once() {
    if (absence_reported || (registered && host_present)) return;
    absence_reported = true;
    std::cerr << messages::kWarnNoTray << '\n';
  }

  // The single way out for both menus; without a menu handler the choice is dropped.
  void choose(std::string_view id) {
    if (handlers.menu) handlers.menu(id);
  }
};

namespace {

using State = TrayIcon::State;

// GDBus calls this for each property read and takes ownership of the floating value returned.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                       gpointer data) {
  const auto& state = *static_cast<const State*>(data);
  const std::string_view property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string("com.mirefold.tessera");
  if (property == "Title") return g_variant_new_string(kTooltip);
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return pixmap_variant(&state.pixmap);
  // No overlay or attention image: an empty list, which still has the declared type.
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return pixmap_variant(nullptr);
  if (property == "ToolTip") {
    // Four parts in order: icon name, icon images, title and text. Just the title is filled.
    return g_variant_new("(s@a(iiay)ss)", "", pixmap_variant(nullptr), kTooltip, "");
  }
  // False tells hosts that a primary click should call Activate instead of opening the menu.
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  // IconThemePath, IconName, OverlayIconName, AttentionIconName, AttentionMovieName
  return g_variant_new_string("");
}

// At the point the host names, in root-window coordinates.
void popup_context_menu(State& state, int x, int y) {
  // Built on the first request and kept for later ones; the destructor releases it.
  if (state.popup_menu == nullptr) {
    state.popup_menu = gtk_menu_new();
    // A new widget's reference is floating; sinking it gives the State a reference of its own,
    // which the destructor drops after destroying the menu.
    g_object_ref_sink(state.popup_menu);
    for (const auto& [id, text] : {std::pair<const char*, const char*>{"show", messages::kTrayOpen},
                                   std::pair<const char*, const char*>{"quit", messages::kTrayQuit}}) {
      GtkWidget* item = gtk_menu_item_new_with_label(text);
      // The ids are string literals, so the stored pointer stays valid without a copy or a free
      // function; the cast is there because the data slot takes a non-const pointer.
      g_object_set_data(G_OBJECT(item), kMenuIdKey, const_cast<char*>(id));
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer data) {
                         static_cast<State*>(data)->choose(
                             static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), kMenuIdKey)));
                       }),
                       &state);
      gtk_menu_shell_append(GTK_MENU_SHELL(state.popup_menu), item);
    }
    gtk_widget_show_all(state.popup_menu);
  }
  GdkWindow* root = gdk_screen_get_root_window(gdk_screen_get_default());
  // GTK places a menu against a rectangle, so the point becomes one of a single pixel, and the
  // menu's top left corner is put on its top left corner.
  const GdkRectangle point{x, y, 1, 1};
  // There is no trigger event to pass, because the request came over D-Bus and not from a click in
  // one of our windows.
  gtk_menu_popup_at_rect(GTK_MENU(state.popup_menu), root, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
}

void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer data) {
  auto& state = *static_cast<State*>(data);
  const std::string_view name = method;
  gint32 x = 0, y = 0;
  // Scroll carries an integer and a string, which "(ii)" would not match; it leaves x and y at
  // zero, and nothing uses them.
  if (name != "Scroll") g_variant_get(parameters, "(ii)", &x, &y);
  // Answered first: the host must not wait on what the click sets off.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A tray host calls Activate for the primary (left) click once released.
  if (name == "Activate" && state.handlers.left_click) {
    // SecondaryActivate and Scroll match neither branch, so they are answered and otherwise
    // ignored, as is Activate without a left_click handler.
    state.handlers.left_click();
  } else if (name == "ContextMenu") {
    // Hosts that cannot draw the exported menu ask the item to show it.
    popup_context_menu(state, x, y);
  }
}

void on_host_change(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
                    gpointer data) {
  auto& state = *static_cast<State*>(data);
  // Two signals are subscribed to this callback, so anything but the registered one means that a
  // host went away.
  state.host_present = std::string_view(signal) == "StatusNotifierHostRegistered";
  state.report_absence_once();
}

// Calls still under way when the icon goes are cancelled; their state is gone.
bool was_cancelled(GError* error) {
  // On true the error has been freed and the caller must return without touching its State
  // pointer; on false the error, if there is one, still belongs to the caller.
  if (error == nullptr || !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
  g_error_free(error);
  return true;
}

void on_host_property(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Checked before data is used, because after cancellation it points to a State that has been
  // destroyed.
  if (was_cancelled(error)) return;
  auto& state = *static_cast<State*>(data);
  // A watcher that does not tell is taken at its word that someone listens.
  state.host_present = true;
  if (reply != nullptr) {
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    // A failed call or a value of another type leaves the assumption above in place; only a real
    // boolean overrides it.
    if (g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN)) state.host_present = g_variant_get_boolean(boxed);
    g_variant_unref(boxed);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  state.report_absence_once();
}

// The second step of registration: a failure is reported and ends here, a success goes on to ask
// whether a host is listening. Until that answer or a host signal comes, host_present keeps its
// earlier value.
void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (was_cancelled(error)) return;
  auto& state = *static_cast<State*>(data);
  state.registered = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  if (error != nullptr) {
    std::cerr << messages::kWarnTrayRegistration << error->message << '\n';
    g_clear_error(&error);
    state.report_absence_once();
    return;
  }
  g_dbus_connection_call(state.bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, state.cancellable, on_host_property, &state);
}

void register_with_watcher(State& state) {
  // The name and the watcher turn up in either order, and each callback tries; the attempt made
  // when the second one arrives goes through. A watcher that restarts triggers a new registration
  // the same way.
  if (!state.name_owned || !state.watcher_present) return;
  g_dbus_connection_call(state.bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", state.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         state.cancellable, on_registered, &state);
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto& state = *static_cast<State*>(data);
  state.watcher_present = true;
  register_with_watcher(state);
}

// Also called at the start when no watcher is running, which is how a desktop without a tray gets
// its warning. A registration ends with the watcher that held it, so all three flags fall.
void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto& state = *static_cast<State*>(data);
  state.watcher_present = false;
  state.registered = false;
  state.host_present = false;
  state.report_absence_once();
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  auto& state = *static_cast<State*>(data);
  state.name_owned = true;
  register_with_watcher(state);
}

// GDBus calls this when the name could not be acquired as well as when it is lost later.
void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  auto& state = *static_cast<State*>(data);
  state.name_owned = false;
  state.registered = false;
  state.report_absence_once();
}

void on_menu_item(DbusmenuMenuitem* item, guint, gpointer data) {
  static_cast<State*>(data)->choose(static_cast<const char*>(g_object_get_data(G_OBJECT(item), kMenuIdKey)));
}

// Returns a reference the caller must drop. The click handler receives the State's address, so the
// State has to outlive the item.
DbusmenuMenuitem* new_menu_item(State& state, const char* id, const char* text) {
  DbusmenuMenuitem* item = dbusmenu_menuitem_new();
  dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, text);
  dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
  dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
  g_object_set_data(G_OBJECT(item), kMenuIdKey, const_cast<char*>(id));
  g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item), &state);
  return item;
}

}  // namespace

TrayIcon::TrayIcon(std::unique_ptr<State> state) : state_(std::move(state)) {}

Expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(GDBusConnection* bus,
                                                                  std::span<const std::uint8_t> png,
                                                                  TrayHandlers handlers) {
  // Allocated first, because the menu items made below already take its address.
  auto state = std::make_unique<State>();
  state->handlers = std::move(handlers);

  // The menu: "quit" made first, then "show"; shown as show, quit.
  DbusmenuMenuitem* quit = new_menu_item(*state, "quit", messages::kTrayQuit);
  DbusmenuMenuitem* show = new_menu_item(*state, "show", messages::kTrayOpen);
  state->menu_root = dbusmenu_menuitem_new();
  // The parent takes a reference of its own to each child, so the local ones can be dropped right
  // after.
  dbusmenu_menuitem_child_append(state->menu_root, show);
  dbusmenu_menuitem_child_append(state->menu_root, quit);
  g_object_unref(show);
  g_object_unref(quit);

  // Decoded before the bus is touched, so an unusable image fails the call with nothing exported.
  auto pixmap = decode_png(png);
  if (!pixmap) {
    g_object_unref(state->menu_root);
    return forward_error(std::move(pixmap));
  }
  state->pixmap = std::move(*pixmap);

  if (bus == nullptr) {
    // No session bus, so no tray host can ever appear.
    std::unique_ptr<TrayIcon> tray(new TrayIcon(std::move(state)));
    // This counts as success: the caller gets a working object whose is_hosted() stays false.
    tray->state_->report_absence_once();
    return tray;
  }
  state->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  state->menu_server = dbusmenu_server_new(kMenuPath);
  dbusmenu_server_set_root(state->menu_server, state->menu_root);

  GError* error = nullptr;
  state->introspection = g_dbus_node_info_new_for_xml(kItemInterface, &error);
  // No setter is given, since the interface declares each property as read-only.
  static const GDBusInterfaceVTable vtable{call_method, get_property, nullptr, {}};
  // If either the parsing or the registration fails, object_id stays 0 and error holds the reason,
  // so one check below covers both.
  if (state->introspection != nullptr) {
    state->object_id = g_dbus_connection_register_object(bus, kItemPath, state->introspection->interfaces[0], &vtable,
                                                         state.get(), nullptr, &error);
  }
  // The TrayIcon takes over the State before that check, so an early return runs the destructor
  // and undoes what has been set up so far.
  std::unique_ptr<TrayIcon> tray(new TrayIcon(std::move(state)));
  State& s = *tray->state_;
  if (s.object_id == 0) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return unexpected("the tray icon cannot be exported: " + message);
  }
  // Subscribed before the item can register, so a host that appears or leaves in between is not
  // missed.
  for (std::size_t i = 0; i < 2; ++i) {
    s.host_signal_ids[i] = g_dbus_connection_signal_subscribe(
        bus, kWatcherName, kWatcherName, i == 0 ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered",
        kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_host_change, &s, nullptr);
  }
  // Process 4321 gets "org.kde.StatusNotifierItem-4321-1"; the process id keeps two running
  // instances from claiming the same name.
  s.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  s.owner_id = g_bus_own_name_on_connection(bus, s.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                                            on_name_lost, &s, nullptr);
  s.watch_id = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                              on_watcher_vanished, &s, nullptr);
  return tray;
}

TrayIcon::~TrayIcon() {
  State& s = *state_;
  // First of all, so that replies still on their way end as cancelled and leave the State alone.
  g_cancellable_cancel(s.cancellable);
  g_object_unref(s.cancellable);
  // The watch, the name, the signals and the object are given up while the State still holds its
  // bus reference; the bus itself is released last.
  if (s.watch_id != 0) g_bus_unwatch_name(s.watch_id);
  if (s.owner_id != 0) g_bus_unown_name(s.owner_id);
  for (guint id : s.host_signal_ids) {
    if (id != 0) g_dbus_connection_signal_unsubscribe(s.bus, id);
  }
  if (s.object_id != 0) g_dbus_connection_unregister_object(s.bus, s.object_id);
  if (s.introspection != nullptr) g_dbus_node_info_unref(s.introspection);
  if (s.menu_server != nullptr) g_object_unref(s.menu_server);
  if (s.menu_root != nullptr) g_object_unref(s.menu_root);
  if (s.popup_menu != nullptr) {
    // Destroying takes the menu apart and drops GTK's own references; the unref then drops the one
    // taken when it was built.
    gtk_widget_destroy(s.popup_menu);
    g_object_unref(s.popup_menu);
  }
  if (s.bus != nullptr) g_object_unref(s.bus);
}

// Being registered is not enough, since a watcher can run without any host to draw the icon.
bool TrayIcon::is_hosted() const { return state_->registered && state_->host_present; }

}  // namespace tessera
