#include "app/config_thread.h"

#ifdef _WIN32
#include <windows.h>

#include "app/win32/wide_text.h"
#else
#include <pthread.h>

#include <cstring>
#endif

namespace tessera {
namespace {

// An exception must not leave a thread's entry (that would abort the whole
// process without a word): work that ends abnormally simply leaves no
// result, which the caller reports.
void run_guarded(void* work) {
  try {
    (*static_cast<const std::function<void()>*>(work))();
  } catch (...) {
    // The missing result is the report.
  }
}

#ifdef _WIN32

DWORD WINAPI run_work(void* work) {
  run_guarded(work);
  return 0;
}

}  // namespace

Expected<void, std::string> run_on_config_thread(const std::function<void()>& work) {
  // The size is the stack's reservation, as for the main thread's.
  HANDLE thread = ::CreateThread(nullptr, kConfigThreadStack, run_work, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return unexpected(win32::describe_error(::GetLastError()));
  const DWORD waited = ::WaitForSingleObject(thread, INFINITE);
  const DWORD error = waited == WAIT_OBJECT_0 ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) return unexpected(win32::describe_error(error));
  return {};
}

#else

void* run_work(void* work) {
  run_guarded(work);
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

#endif

}  // namespace tessera
