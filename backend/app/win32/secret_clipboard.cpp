/*
 * Puts a text on the clipboard for a limited time and takes it back if it is still there. copy()
 * writes the text and its marks within one opening of the clipboard, notes the sequence number and
 * starts a timer on the owner window. That window's procedure must pass its messages to handle(),
 * which calls clear() when the timer fires.
 */
#include "app/win32/secret_clipboard.h"

#include <cstring>
#include <string>

#include "app/win32/wide_text.h"

namespace tessera::win32 {
namespace {

// A global block holding `bytes`, or nullptr.
HGLOBAL global_copy(const void* bytes, std::size_t size) {
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  void* place = ::GlobalLock(block);
  if (place == nullptr) {
    ::GlobalFree(block);
    return nullptr;
  }
  std::memcpy(place, bytes, size);
  ::GlobalUnlock(block);
  return block;
}

bool put(UINT format, const void* bytes, std::size_t size) {
  HGLOBAL block = global_copy(bytes, size);
  if (block == nullptr) return false;
  // Once SetClipboardData succeeds the system owns the block, so it is freed here only on failure.
  if (::SetClipboardData(format, block) == nullptr) {
    ::GlobalFree(block);
    return false;
  }
  return true;
}

// The clipboard is shared: another program may hold it for a moment.
bool open_clipboard(HWND owner) {
  // Ten tries with 10 ms after each block the caller for about 100 ms at worst.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (::OpenClipboard(owner)) return true;
    ::Sleep(10);
  }
  return false;
}

}  // namespace

// A lifetime of 0 or less becomes 1 second, so the timer gets at least 1000 ms.
SecretClipboard::SecretClipboard(HWND owner, std::chrono::seconds lifetime)
    : owner_(owner), lifetime_(lifetime.count() < 1 ? std::chrono::seconds(1) : lifetime) {}

SecretClipboard::~SecretClipboard() { clear(); }

bool SecretClipboard::copy(std::string_view text) {
  std::wstring wide = widen(text);
  // CF_UNICODETEXT must end in a null, which the copied size includes: "abc" takes 4 units, 8
  // bytes.
  wide.push_back(L'\0');
  if (!open_clipboard(owner_)) {
    ::SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    return false;
  }
  // EmptyClipboard also makes owner_ the clipboard's owner, which clear() checks later.
  bool copied = ::EmptyClipboard() != FALSE && put(CF_UNICODETEXT, wide.data(), wide.size() * sizeof(wchar_t));
  ::SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
  if (copied) {
    // Kept out of clipboard monitors, the history (Win+V) and the cloud clipboard.
    const DWORD no = 0;
    const UINT exclude = ::RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
    const UINT history = ::RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
    const UINT cloud = ::RegisterClipboardFormatW(L"CanUploadToCloudClipboard");
    // All three marks must succeed; otherwise the clipboard is emptied, so the text does not stay
    // there unmarked.
    copied = exclude != 0 && history != 0 && cloud != 0 && put(exclude, &no, sizeof no) &&
             put(history, &no, sizeof no) && put(cloud, &no, sizeof no);
    if (!copied) ::EmptyClipboard();
  }
  ::CloseClipboard();
  if (!copied) return false;
  // Each change raises this number, so it is read after the last write.
  sequence_ = ::GetClipboardSequenceNumber();
  owned_ = true;
  ::SetTimer(owner_, kClipboardTimer, static_cast<UINT>(lifetime_.count() * 1000), nullptr);
  return true;
}

void SecretClipboard::clear() {
  ::KillTimer(owner_, kClipboardTimer);
  if (!owned_) return;
  owned_ = false;
  // Only our own text is taken back: anything copied since stays.
  if (::GetClipboardOwner() == owner_ && ::GetClipboardSequenceNumber() == sequence_ && open_clipboard(owner_)) {
    ::EmptyClipboard();
    ::CloseClipboard();
  }
}

bool SecretClipboard::handle(UINT message, WPARAM wparam) {
  if (message != WM_TIMER || wparam != kClipboardTimer) return false;
  clear();
  return true;
}

}  // namespace tessera::win32
