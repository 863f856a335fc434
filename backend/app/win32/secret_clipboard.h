#pragma once
// A copied cell on the Windows clipboard, marked so that clipboard history,
// cloud clipboard and clipboard monitors leave it out, and taken back after
// a while, on lock and on quit, unless something else replaced it by then.

#include <windows.h>

#include <chrono>

#include "app/bridge_handler.h"

namespace tessera::win32 {

// A timer id on the owner window.
inline constexpr UINT_PTR kClipboardTimer = 0x7E55;

class SecretClipboard final : public SecretCopier {
 public:
  SecretClipboard(HWND owner, std::chrono::seconds lifetime);
  ~SecretClipboard();
  SecretClipboard(const SecretClipboard&) = delete;
  SecretClipboard& operator=(const SecretClipboard&) = delete;

  bool copy(std::string_view text) override;
  void clear() override;
  // For the owner window's procedure: true when the message was ours.
  bool handle(UINT message, WPARAM wparam);

 private:
  HWND owner_;
  std::chrono::seconds lifetime_;
  DWORD sequence_ = 0;  // the clipboard's sequence number right after our copy
  bool owned_ = false;
};

}  // namespace tessera::win32
