#pragma once
// WebView2 reports through small COM objects with one Invoke method. Without
// WRL (not part of mingw-w64), this template makes one from a function.

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace tessera::win32 {

template <typename Interface, typename... Arguments>
class Callback final : public Interface {
 public:
  using Function = std::function<HRESULT(Arguments...)>;

  // Handed straight to the view, which holds the one reference it takes
  // (as a WRL Callback released right after the call would leave it).
  static Interface* make(Function function) { return new Callback(std::move(function)); }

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

  std::atomic<ULONG> references_{0};
  Function function_;
};

// Releases a COM pointer when it goes out of scope.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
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
  // Holds its own reference to a pointer it was lent.
  void share(Interface* pointer) {
    if (pointer != nullptr) pointer->AddRef();
    adopt(pointer);
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace tessera::win32
