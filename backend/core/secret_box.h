#pragma once
// One object kept in pages of its own that are locked into RAM and left out
// of core dumps (core/platform/process.h), for key material that lives as
// long as a session.

#include <new>
#include <utility>

#include "core/platform/process.h"

namespace tessera {

template <class T>
class SecretBox {
 public:
  template <class... Args>
  explicit SecretBox(Args&&... args) : pages_(platform::allocate_secret_pages(sizeof(T))) {
    if (pages_ == nullptr) throw std::bad_alloc();
    value_ = new (pages_) T(std::forward<Args>(args)...);
  }
  SecretBox(const SecretBox&) = delete;
  SecretBox& operator=(const SecretBox&) = delete;
  ~SecretBox() {
    value_->~T();
    platform::release_secret_pages(pages_, sizeof(T));
  }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }

 private:
  void* pages_;
  T* value_ = nullptr;
};

}  // namespace tessera
