#pragma once
// Locks the vault when the user leaves the machine: the desktop session's
// screen lock (logind's Lock on our own session, or a screensaver turning
// on) and the machine going to sleep (logind's PrepareForSleep).

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge_protocol.h"

namespace tessera {

inline constexpr const char* kLogindName = "org.freedesktop.login1";
inline constexpr const char* kLogindManagerPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
inline constexpr const char* kLogindSession = "org.freedesktop.login1.Session";
inline constexpr const char* kScreenSavers[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

// What a received signal means for the vault; nothing for every signal that
// is not one of the above, or not about our session, or not turning on.
std::optional<LockReason> lock_reason_of(std::string_view object_path, std::string_view interface,
                                         std::string_view signal, GVariant* parameters,
                                         std::string_view own_session_path);

// logind's PrepareForSleep: true when the machine is about to sleep, false
// when it woke; nothing for every other signal.
std::optional<bool> sleep_announcement(std::string_view object_path, std::string_view interface,
                                       std::string_view signal, GVariant* parameters);

// logind's object path for a session id (its label escaping).
std::string logind_session_path(std::string_view session_id);

class SessionWatcher {
 public:
  using Handler = std::function<void(LockReason)>;
  // Told of logind's sleep announcements both ways, before the lock they set off.
  using SleepHandler = std::function<void(bool sleeping)>;
  // Either bus may be null (no such bus here); the watcher keeps a reference.
  SessionWatcher(GDBusConnection* session_bus, GDBusConnection* system_bus, Handler handler, SleepHandler sleep = {});
  ~SessionWatcher();
  SessionWatcher(const SessionWatcher&) = delete;
  SessionWatcher& operator=(const SessionWatcher&) = delete;

 private:
  static void on_signal(GDBusConnection*, const gchar* sender, const gchar* object_path, const gchar* interface,
                        const gchar* signal, GVariant* parameters, gpointer self);
  static void on_own_session(GObject* bus, GAsyncResult* result, gpointer self);
  void subscribe(GDBusConnection* bus, const char* interface, const char* signal);

  Handler handler_;
  SleepHandler sleep_;
  GDBusConnection* session_bus_ = nullptr;
  GDBusConnection* system_bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::string own_session_path_;
  struct Subscription {
    GDBusConnection* bus;
    guint id;
  };
  std::vector<Subscription> subscriptions_;
};

// The system bus, or the one the test program was pointed at; null when
// there is none (the program then does without logind's signals).
GDBusConnection* open_system_bus(const std::string& address_for_tests);

}  // namespace tessera
