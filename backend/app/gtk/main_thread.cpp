/*
 * Runs tasks posted from any thread on the main loop, in posting order, through one shared queue.
 */
#include "app/gtk/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>

namespace tessera {
namespace {

// One queue drained by one idle source keeps the order GLib would not
// promise for separate sources.
struct MainQueue {
  std::mutex lock;
  std::deque<UpdateClient::Task> tasks;
  bool drain_scheduled = false;
};

MainQueue& main_queue() {
  static MainQueue queue;
  return queue;
}

gboolean drain(gpointer) {
  MainQueue& queue = main_queue();
  while (true) {
    UpdateClient::Task task;
    {
      std::lock_guard guard(queue.lock);
      if (queue.tasks.empty()) {
        // Cleared under the lock that saw the queue empty, so a task posted just afterwards
        // schedules a new drain instead of being stranded.
        queue.drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
    }
    // Runs with the lock released, so a task can itself post another without deadlocking.
    task();
  }
}

}  // namespace

UpdateClient::Poster main_thread_poster() {
  return [](UpdateClient::Task task) {
    MainQueue& queue = main_queue();
    std::lock_guard guard(queue.lock);
    queue.tasks.push_back(std::move(task));
    if (!queue.drain_scheduled) {
      queue.drain_scheduled = true;
      g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
    }
  };
}

}  // namespace tessera
