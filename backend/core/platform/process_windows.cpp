#include <windows.h>

#include <openssl/crypto.h>

#include "core/platform/process.h"

namespace tessera::platform {

void harden_process() {
  // No crash dialog and no Windows Error Reporting dump of this process.
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void* allocate_secret_pages(std::size_t size) {
  void* pages = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (pages == nullptr) return nullptr;
  // May fail beyond the working-set minimum; the pages still work.
  ::VirtualLock(pages, size);
  return pages;
}

void release_secret_pages(void* pages, std::size_t size) noexcept {
  if (pages == nullptr) return;
  OPENSSL_cleanse(pages, size);
  ::VirtualUnlock(pages, size);
  ::VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace tessera::platform
