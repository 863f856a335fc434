#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "core/platform/process.h"

namespace tessera::platform {
namespace {

std::size_t page_rounded(std::size_t size) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
  return (size + unit - 1) / unit * unit;
}

}  // namespace

void harden_process() {
#if defined(__linux__)
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  // Everything these programs write is the user's alone, including files
  // made by helpers they start (the web engine saves downloads itself).
  ::umask(077);
}

void* allocate_secret_pages(std::size_t size) {
  const std::size_t length = page_rounded(size);
  void* pages = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  // Either may fail (RLIMIT_MEMLOCK, an old kernel); the pages still work.
  ::mlock(pages, length);
#if defined(MADV_DONTDUMP)
  ::madvise(pages, length, MADV_DONTDUMP);
#endif
  return pages;
}

void release_secret_pages(void* pages, std::size_t size) noexcept {
  if (pages == nullptr) return;
  const std::size_t length = page_rounded(size);
  OPENSSL_cleanse(pages, length);
  ::munlock(pages, length);
  ::munmap(pages, length);
}

}  // namespace tessera::platform
