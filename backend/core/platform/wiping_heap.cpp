// The programs' C++ heap wipes every block it takes back. Passwords, the
// decoded groups and the texts that carry them pass through many short-lived
// strings (the JSON reader's tokens, the writer's growing output, replies),
// and a freed block keeps its bytes until reused; wiping at the one place all
// of them end means no such copy outlives its owner. Linked into the
// programs only (an object library), never into a library.
#include <openssl/crypto.h>

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#define TESSERA_BLOCK_SIZE(p) _msize(p)
#else
#include <malloc.h>
#define TESSERA_BLOCK_SIZE(p) malloc_usable_size(p)
#endif

namespace {

void* take(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) return block;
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
