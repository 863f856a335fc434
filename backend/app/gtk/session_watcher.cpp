/*
 * Turns D-Bus signals from logind and the desktop's screensavers into reasons to lock, and hands
 * them to a callback. The constructor subscribes on whichever buses it was given, and each signal
 * arrives in one static callback, which leaves the decision to free functions that hold no state.
 * logind's Lock also needs this session's own object path, taken from the environment or asked for
 * asynchronously; until that path is known, Lock is ignored. Destruction cancels the question and
 * drops the subscriptions before releasing the buses.
 */
#include "app/gtk/session_watcher.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "app/messages.h"

namespace tessera {

namespace {

// A null or differently typed body reads as false, so a malformed screensaver signal locks
// nothing. The type check comes first because g_variant_get needs a format that matches the value.
bool first_flag(GVariant* parameters) {
  gboolean on = FALSE;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    g_variant_get(parameters, "(b)", &on);
  }
  return on != FALSE;
}

}  // namespace

std::optional<bool> sleep_announcement(std::string_view object_path, std::string_view interface,
                                       std::string_view signal, GVariant* parameters) {
  // An empty result and a false one differ: empty means some other signal, false means the machine
  // woke.
  if (interface != kLogindManager || signal != "PrepareForSleep" || object_path != kLogindManagerPath) {
    return std::nullopt;
  }
  return first_flag(parameters);
}

std::optional<LockReason> lock_reason_of(std::string_view object_path, std::string_view interface,
                                         std::string_view signal, GVariant* parameters,
                                         std::string_view own_session_path) {
  // The condition tests whether an announcement was recognised, not its value, so a waking signal
  // enters here too and ends without a reason.
  if (const auto sleeping = sleep_announcement(object_path, interface, signal, parameters)) {
    // PrepareForSleep(false) is the machine waking up again.
    if (*sleeping) return LockReason::Suspending;
    return std::nullopt;
  }
  if (interface == kLogindSession && signal == "Lock") {
    // logind asks every session's lock to engage on its own path; other
    // users' sessions are none of ours.
    if (!own_session_path.empty() && object_path == own_session_path) return LockReason::ScreenLocked;
    return std::nullopt;
  }
  // Screensavers are matched by interface and signal alone, whatever the object path;
  // ActiveChanged(false) falls through to no reason.
  for (const char* screensaver : kScreenSavers) {
    if (interface == screensaver && signal == "ActiveChanged" && first_flag(parameters)) {
      return LockReason::ScreenLocked;
    }
  }
  return std::nullopt;
}

std::string logind_session_path(std::string_view session_id) {
  // sd-bus's label escaping: letters and digits stay (a leading digit does
  // not), every other byte becomes "_" and two hex digits; empty is "_".
  std::string path = "/org/freedesktop/login1/session/";
  if (session_id.empty()) return path + "_";
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < session_id.size(); ++i) {
    // Unsigned, because a negative char would give a negative index into kHex below.
    const auto c = static_cast<unsigned char>(session_id[i]);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    // Session "2" becomes "_32" (the character 2 is 0x32), "c1" stays "c1", and "12" becomes
    // "_312", since a digit is escaped only in first place.
    if (letter || (digit && i > 0)) {
      path += static_cast<char>(c);
    } else {
      path += '_';
      path += kHex[c >> 4];
      path += kHex[c & 0xF];
    }
  }
  return path;
}

SessionWatcher::SessionWatcher(GDBusConnection* session_bus, GDBusConnection* system_bus, Handler handler,
                               SleepHandler sleep)
    : handler_(std::move(handler)),
      sleep_(std::move(sleep)),
      session_bus_(session_bus != nullptr ? G_DBUS_CONNECTION(g_object_ref(session_bus)) : nullptr),
      system_bus_(system_bus != nullptr ? G_DBUS_CONNECTION(g_object_ref(system_bus)) : nullptr),
      cancellable_(g_cancellable_new()) {
  if (session_bus_ != nullptr) {
    for (const char* screensaver : kScreenSavers) subscribe(session_bus_, screensaver, "ActiveChanged");
  }
  if (system_bus_ == nullptr) return;
  subscribe(system_bus_, kLogindManager, "PrepareForSleep");
  subscribe(system_bus_, kLogindSession, "Lock");
  // Our session is the one the desktop session started us in; without that
  // hint logind is asked which session this process belongs to.
  if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') {
    own_session_path_ = logind_session_path(id);
    return;
  }
  // Asynchronous, so construction does not wait for logind; on_own_session fills in
  // own_session_path_ when the answer comes.
  g_dbus_connection_call(system_bus_, kLogindName, kLogindManagerPath, kLogindManager, "GetSessionByPID",
                         g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, on_own_session, this);
}

SessionWatcher::~SessionWatcher() {
  // Cancelled before anything is released: on_own_session still runs later with a pointer to this
  // dead watcher, and the cancelled error is what tells it not to use that pointer.
  g_cancellable_cancel(cancellable_);
  // The subscriptions hold plain bus pointers, so they go while the references released below
  // still keep the buses alive.
  for (const Subscription& subscription : subscriptions_) {
    g_dbus_connection_signal_unsubscribe(subscription.bus, subscription.id);
  }
  g_object_unref(cancellable_);
  if (session_bus_ != nullptr) g_object_unref(session_bus_);
  if (system_bus_ != nullptr) g_object_unref(system_bus_);
}

void SessionWatcher::subscribe(GDBusConnection* bus, const char* interface, const char* signal) {
  // Any sender: a forged signal can do no more than lock the vault.
  const guint id = g_dbus_connection_signal_subscribe(bus, nullptr, interface, signal, nullptr, nullptr,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  subscriptions_.push_back({bus, id});
}

void SessionWatcher::on_signal(GDBusConnection*, const gchar*, const gchar* object_path, const gchar* interface,
                               const gchar* signal, GVariant* parameters, gpointer self) {
  auto& watcher = *static_cast<SessionWatcher*>(self);
  // For one PrepareForSleep(true) the sleep handler runs first and the lock handler second. The
  // sleep handler may be empty and is checked; handler_ is called unchecked, so it must hold a
  // callable.
  if (const auto sleeping = sleep_announcement(object_path, interface, signal, parameters);
      sleeping && watcher.sleep_) {
    watcher.sleep_(*sleeping);
  }
  const auto reason = lock_reason_of(object_path, interface, signal, parameters, watcher.own_session_path_);
  if (reason) watcher.handler_(*reason);
}

void SessionWatcher::on_own_session(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (answer == nullptr) {
    // Cancelled means the watcher is gone; otherwise there is no session to follow.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      std::cerr << messages::kWarnNoLoginSession << error->message << '\n';
    }
    g_clear_error(&error);
    return;
  }
  const gchar* path = nullptr;
  // The & borrows the string from the answer, so the path is copied into own_session_path_ before
  // the answer is released.
  g_variant_get(answer, "(&o)", &path);
  static_cast<SessionWatcher*>(self)->own_session_path_ = path;
  g_variant_unref(answer);
}

// The caller owns the returned reference in either case, and the call blocks until the connection
// is made or has failed.
GDBusConnection* open_system_bus(const std::string& address_for_tests) {
  GError* error = nullptr;
  GDBusConnection* bus = nullptr;
  if (address_for_tests.empty()) {
    bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  } else {
    // A connection opened by address needs the message-bus flag to register itself with the bus
    // daemon, which g_bus_get_sync takes care of by itself.
    bus = g_dbus_connection_new_for_address_sync(
        address_for_tests.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (bus == nullptr) {
    std::cerr << messages::kWarnNoSystemBus << (error != nullptr ? error->message : "") << '\n';
    g_clear_error(&error);
  }
  return bus;
}

}  // namespace tessera
