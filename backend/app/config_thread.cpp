#include "app/config_thread.h"

#include <pthread.h>

#include <cstring>

namespace tessera {
namespace {

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

Expected<void, std::string> run_on_config_thread(const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return unexpected(std::string(std::strerror(error)));
  int error = pthread_attr_setstacksize(&attributes, kConfigThreadStack);
  pthread_t thread{};
  if (error == 0) {
    error = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) return unexpected(std::string(std::strerror(error)));
  if (error = pthread_join(thread, nullptr); error != 0) return unexpected(std::string(std::strerror(error)));
  return {};
}

}  // namespace tessera
