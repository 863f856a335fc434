#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>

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

// Wipes the pages that hold something. A page never touched (a buffer's
// spare room that was never locked) has no memory behind it, and wiping it
// would only make the kernel find a zeroed page for it first.
void wipe_resident(unsigned char* pages, std::size_t length) noexcept {
  const std::size_t unit = page_rounded(1);
  constexpr std::size_t kPagesAtOnce = 4096;
  unsigned char resident[kPagesAtOnce];
  for (std::size_t offset = 0; offset < length;) {
    const std::size_t count = std::min(kPagesAtOnce, (length - offset) / unit);
    const std::size_t span = count * unit;
    if (::mincore(pages + offset, span, resident) != 0) {
      OPENSSL_cleanse(pages + offset, span);
    } else {
      for (std::size_t page = 0; page < count; ++page) {
        if ((resident[page] & 1U) != 0) OPENSSL_cleanse(pages + offset + page * unit, unit);
      }
    }
    offset += span;
  }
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
#if defined(MADV_HUGEPAGE)
  // Backed in a fault per 2 MiB rather than per page (as the wiping heap
  // does for its large blocks), and locked in as few steps.
  if (length >= kHugePagesFrom) ::madvise(pages, length, MADV_HUGEPAGE);
#endif
#if defined(MADV_DONTDUMP)
  ::madvise(pages, length, MADV_DONTDUMP);
#endif
  // Fails beyond RLIMIT_MEMLOCK (checked before any page is touched) or on
  // an old kernel; the pages still work, they may only be swapped.
  ::mlock(pages, length);
  return pages;
}

void release_secret_pages(void* pages, std::size_t size) noexcept {
  if (pages == nullptr) return;
  const std::size_t length = page_rounded(size);
  wipe_resident(static_cast<unsigned char*>(pages), length);
  ::munlock(pages, length);
  ::munmap(pages, length);
}

}  // namespace tessera::platform
