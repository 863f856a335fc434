// The programs' C++ heap wipes every block it takes back. Passwords, the
// decoded groups and the texts that carry them pass through many short-lived
// strings (the JSON reader's tokens, the writer's growing output, replies),
// and a freed block keeps its bytes until reused; wiping at the one place all
// of them end means no such copy outlives its owner. Linked into the programs
// only (an object library), never into a library.
//
// The C allocator is left alone: whichever one the process runs with (glibc's
// or one preloaded ahead of it) keeps its own free. What reaches the toolkit
// and the web engine from the bridge is sealed under keys that a lock wipes,
// so their copies need no wiping of ours.
#include <openssl/crypto.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/platform/process.h"
#include "core/secret.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(_WIN32)
#include <malloc.h>
#define TESSERA_BLOCK_SIZE(p) _msize(p)
#else
#include <malloc.h>
#define TESSERA_BLOCK_SIZE(p) malloc_usable_size(p)
#endif

namespace {

// Every block given back is wiped here, so the wiping buffers need not wipe
// theirs first.
const bool kHeapWipes = [] {
  tessera::heap_wipes_blocks.store(true, std::memory_order_relaxed);
  return true;
}();

#if defined(__linux__)
// A vault-sized block (a group list's text, data.enc's text) is otherwise
// backed page by page as it is first written, and a fault per 4 KiB page
// costs more than the copying and ciphering of the bytes themselves (several
// times more under virtualisation). Huge pages back it in a fault per 2 MiB.
// Only the advice changes: the block stays the allocator's, wiped when given
// back like any other.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The whole huge pages inside the block.
void advise_huge_pages(void* block, std::size_t size) {
  const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(block) % kHugePage) % kHugePage;
  if (size <= lead) return;
  const std::size_t whole = (size - lead) / kHugePage * kHugePage;
  if (whole > 0) ::madvise(static_cast<char*>(block) + lead, whole, MADV_HUGEPAGE);
}
#endif

void* take(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) {
#if defined(__linux__)
      if (size >= tessera::platform::kHugePagesFrom) advise_huge_pages(block, size);
#endif
      return block;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void give_back(void* block) noexcept {
  if (block == nullptr) return;
  OPENSSL_cleanse(block, TESSERA_BLOCK_SIZE(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return take(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return take(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { give_back(block); }
void operator delete[](void* block) noexcept { give_back(block); }
void operator delete(void* block, std::size_t) noexcept { give_back(block); }
void operator delete[](void* block, std::size_t) noexcept { give_back(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give_back(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give_back(block); }
