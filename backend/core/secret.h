#pragma once
// Owned buffers for passwords and key material. Every byte they ever held is
// overwritten before the memory goes back to the allocator, including the
// spare capacity and any buffer left behind by growth.

#include <openssl/crypto.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/process.h"

namespace tessera {

// Set by a program linked with the wiping heap (core/platform/wiping_heap.cpp),
// which wipes every block given back: the wiping buffers then leave it to
// the heap instead of wiping vault-sized blocks twice.
inline std::atomic<bool> heap_wipes_blocks{false};

// Wipes a text that may hold a secret before it is released: all of its
// buffer, unless that is a heap block the heap itself wipes when freed.
inline void wipe_before_release(std::string& text) {
  const bool on_heap = text.capacity() > std::string().capacity();
  if (!on_heap || !heap_wipes_blocks.load(std::memory_order_relaxed)) OPENSSL_cleanse(text.data(), text.capacity());
}

// From this size on a wiping buffer is vault-sized (a group list's text,
// data.enc's text, a save's line, a decrypted payload) and takes pages of its
// own, locked into RAM where the limits allow and left out of core dumps
// (platform::allocate_secret_pages): such a buffer is never written to swap
// and no dump carries it. Smaller ones stay on the heap.
inline constexpr std::size_t kSecretPagesFrom = 4096;

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::allocator_traits<std::allocator<T>>::max_size(std::allocator<T>{})) throw std::bad_alloc();
    if (n * sizeof(T) < kSecretPagesFrom) return std::allocator<T>{}.allocate(n);
    void* pages = platform::allocate_secret_pages(n * sizeof(T));
    if (pages == nullptr) throw std::bad_alloc();
    return static_cast<T*>(pages);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) >= kSecretPagesFrom) {
      platform::release_secret_pages(p, n * sizeof(T));  // wiped there, then unlocked and unmapped
      return;
    }
    if (!heap_wipes_blocks.load(std::memory_order_relaxed)) OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using WipedBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// A password or other secret text. Small texts live inside the object itself,
// so the destructor wipes the whole capacity as well as the allocator.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text) : text_(text) {}
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  SecretString(SecretString&& other) noexcept { swap(other); }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe();
      swap(other);
    }
    return *this;
  }
  ~SecretString() { wipe(); }

  std::string_view view() const { return {text_.data(), text_.size()}; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()};
  }
  WipedString& buffer() { return text_; }
  std::size_t capacity() const { return text_.capacity(); }
  const char* data() const { return text_.data(); }

 private:
  void swap(SecretString& other) noexcept { text_.swap(other.text_); }
  void wipe() noexcept {
    OPENSSL_cleanse(text_.data(), text_.capacity());
    text_.clear();
  }
  WipedString text_;
};

// A secret byte string of any length (decrypted plaintexts).
using SecretBytes = WipedBytes;

// Fixed-size key material, wiped on destruction and on assignment.
template <std::size_t N>
class SecretArray {
 public:
  SecretArray() { bytes_.fill(0); }
  SecretArray(const SecretArray& other) : bytes_(other.bytes_) {}
  SecretArray& operator=(const SecretArray& other) {
    if (this != &other) {
      wipe();
      bytes_ = other.bytes_;
    }
    return *this;
  }
  ~SecretArray() { wipe(); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return N; }
  std::span<std::uint8_t, N> span() { return bytes_; }
  std::span<const std::uint8_t, N> span() const { return bytes_; }
  void wipe() noexcept { OPENSSL_cleanse(bytes_.data(), N); }
  bool operator==(const SecretArray&) const = default;

 private:
  std::array<std::uint8_t, N> bytes_;
};

}  // namespace tessera
