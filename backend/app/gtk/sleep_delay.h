#pragma once
// Holds back the machine's sleep until the vault is locked: logind's "delay"
// lock for sleep, taken at start, given back only once the lock that
// logind's PrepareForSleep(true) set off has finished (key and groups wiped,
// the page's process ended), and taken again on waking. Without it logind
// sends PrepareForSleep and suspends at once, and the key, the decrypted
// groups and the page could go into a hibernation image or sleep in RAM.

#include <gio/gio.h>

#include <functional>
#include <string>

namespace tessera {

// When the delay lock is asked for, kept and given back; no D-Bus. A lock
// is a file descriptor: logind holds the sleep back while it is open.
class SleepDelayOrder {
 public:
  using Ask = std::function<void()>;      // asks for a lock; the answer comes to granted() or refused()
  using Give = std::function<void(int)>;  // gives a lock back (closes it)
  SleepDelayOrder(Ask ask, Give give) : ask_(std::move(ask)), give_(std::move(give)) {}
  ~SleepDelayOrder();
  SleepDelayOrder(const SleepDelayOrder&) = delete;
  SleepDelayOrder& operator=(const SleepDelayOrder&) = delete;

  // At start and on waking: a lock is asked for unless one is held or asked.
  void want();
  void granted(int lock);
  void refused();
  // PrepareForSleep(true): the lock stays until locked() says the vault is.
  void sleep_coming();
  // The vault's lock has finished: a lock held while sleep is coming goes.
  void locked();
  // PrepareForSleep(false).
  void woke();

  bool holds() const { return lock_ >= 0; }

 private:
  void give_back();

  Ask ask_;
  Give give_;
  int lock_ = -1;
  bool asking_ = false;
  bool sleep_coming_ = false;
  // Since sleep was announced, the vault has been locked: nothing holds the
  // sleep back any more, not even a lock granted late.
  bool locked_for_sleep_ = false;
};

// The order above over logind's Inhibit on the given bus (the system bus, or
// the test's stand-in). A null bus, or one without logind, leaves it idle.
class SleepDelay {
 public:
  SleepDelay(GDBusConnection* bus, std::string why);
  ~SleepDelay();
  SleepDelay(const SleepDelay&) = delete;
  SleepDelay& operator=(const SleepDelay&) = delete;

  void sleep_coming() { order_.sleep_coming(); }
  void locked() { order_.locked(); }
  void woke() { order_.woke(); }

 private:
  void ask();
  static void on_answer(GObject* bus, GAsyncResult* result, gpointer self);

  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::string why_;
  SleepDelayOrder order_;
};

}  // namespace tessera
