#pragma once
// WebView2 reports through small COM objects with one Invoke method. Without
// WRL (not part of mingw-w64), this template makes one from a function.

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace tessera::win32 {

// Releases a COM pointer when it goes out of scope.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  // A copy holds a reference of its own.
  ComPtr(const ComPtr& other) { share(other.pointer_); }
  ComPtr& operator=(const ComPtr& other) {
    if (this != &other) share(other.pointer_);
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) adopt(other.detach());
    return *this;
  }
  ~ComPtr() { reset(); }
  Interface** put() {
    reset();
    return &pointer_;
  }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }
  void adopt(Interface* pointer) {
    reset();
    pointer_ = pointer;
  }
  Interface* detach() {
    Interface* pointer = pointer_;
    pointer_ = nullptr;
    return pointer;
  }
  // Holds its own reference to a pointer it was lent.
  void share(Interface* pointer) {
    if (pointer != nullptr) pointer->AddRef();
    adopt(pointer);
  }

 private:
  Interface* pointer_ = nullptr;
};

template <typename Interface, typename... Arguments>
class Callback final : public Interface {
 public:
  using Function = std::function<HRESULT(Arguments...)>;

  // Born with one reference, owned by the returned pointer: the view takes
  // its own when it stores the handler, and ours goes when the pointer
  // does, right after the registering call, whether that call succeeded or
  // not (as with WRL's Callback).
  static ComPtr<Interface> make(Function function) {
    ComPtr<Interface> made;
    made.adopt(new Callback(std::move(function)));
    return made;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (id == __uuidof(Interface) || id == IID_IUnknown) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return function_(arguments...); }

 private:
  explicit Callback(Function function) : function_(std::move(function)) {}
  ~Callback() = default;

  std::atomic<ULONG> references_{1};
  Function function_;
};

}  // namespace tessera::win32
