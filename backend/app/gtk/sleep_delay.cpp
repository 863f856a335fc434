#include "app/gtk/sleep_delay.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <iostream>

#include "app/gtk/session_watcher.h"
#include "app/messages.h"

namespace tessera {

SleepDelayOrder::~SleepDelayOrder() { give_back(); }

void SleepDelayOrder::want() {
  if (lock_ >= 0 || asking_) return;
  asking_ = true;
  ask_();
}

void SleepDelayOrder::granted(int lock) {
  asking_ = false;
  // Granted after the vault locked for a sleep already under way: holding it
  // would only keep the machine awake for nothing until logind's limit.
  if ((sleep_coming_ && locked_for_sleep_) || lock_ >= 0) {
    give_(lock);
    return;
  }
  lock_ = lock;
}

void SleepDelayOrder::refused() { asking_ = false; }

void SleepDelayOrder::sleep_coming() {
  sleep_coming_ = true;
  locked_for_sleep_ = false;
}

void SleepDelayOrder::locked() {
  // A lock of the user's own (or the page's) while awake keeps the delay:
  // the next sleep needs it.
  if (!sleep_coming_) return;
  locked_for_sleep_ = true;
  give_back();
}

void SleepDelayOrder::woke() {
  sleep_coming_ = false;
  locked_for_sleep_ = false;
  want();
}

void SleepDelayOrder::give_back() {
  if (lock_ < 0) return;
  give_(lock_);
  lock_ = -1;
}

SleepDelay::SleepDelay(GDBusConnection* bus, std::string why)
    : bus_(bus != nullptr ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      cancellable_(g_cancellable_new()),
      why_(std::move(why)),
      order_([this] { ask(); }, [](int lock) { ::close(lock); }) {
  order_.want();
}

SleepDelay::~SleepDelay() {
  // A late answer finds the call cancelled and leaves this object alone.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (bus_ != nullptr) g_object_unref(bus_);
}

void SleepDelay::ask() {
  if (bus_ == nullptr) {
    order_.refused();
    return;
  }
  g_dbus_connection_call_with_unix_fd_list(bus_, kLogindName, kLogindManagerPath, kLogindManager, "Inhibit",
                                           g_variant_new("(ssss)", "sleep", "Tessera", why_.c_str(), "delay"),
                                           G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, cancellable_,
                                           on_answer, this);
}

void SleepDelay::on_answer(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GUnixFDList* fds = nullptr;
  GVariant* answer = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(bus), &fds, result, &error);
  if (answer == nullptr) {
    const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (!gone) std::cerr << messages::kWarnNoSleepDelay << error->message << '\n';
    g_clear_error(&error);
    if (!gone) static_cast<SleepDelay*>(self)->order_.refused();
    return;
  }
  auto& delay = *static_cast<SleepDelay*>(self);
  gint32 index = -1;
  g_variant_get(answer, "(h)", &index);
  g_variant_unref(answer);
  // A copy of the descriptor, closed on exec: no process the program starts
  // (the web engine's) keeps the sleep held after the program gives it back.
  const int lock = fds != nullptr ? g_unix_fd_list_get(fds, index, &error) : -1;
  if (fds != nullptr) g_object_unref(fds);
  if (lock < 0) {
    std::cerr << messages::kWarnNoSleepDelay << (error != nullptr ? error->message : "no descriptor") << '\n';
    g_clear_error(&error);
    delay.order_.refused();
    return;
  }
  delay.order_.granted(lock);
}

}  // namespace tessera
