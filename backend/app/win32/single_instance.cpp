/*
 * Uses a named mutex to tell whether the program already runs, and a window message to wake the
 * one that does. A launch calls claim() first; if that gives false, hand_over() finds the other
 * window by its class and posts the activation message.
 */
#include "app/win32/single_instance.h"

#include <sddl.h>

#include <memory>
#include <vector>

#include "app/win32/main_window.h"
#include "app/win32/wide_text.h"

namespace tessera::win32 {
namespace {

// The current user's SID as text ("S-1-5-21-…"), or empty.
std::wstring user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  // The first call only reports the size the buffer needs; the second fills it.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring text;
  if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* sid = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      ::LocalFree(sid);
    }
  }
  ::CloseHandle(token);
  return text;
}

}  // namespace

UINT activation_message() {
  // Every process that registers the same string gets the same number, so both programs agree on
  // it.
  static const UINT message = ::RegisterWindowMessageW(L"com.mirefold.tessera.activate");
  return message;
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (mutex_ != nullptr) ::CloseHandle(mutex_);
  mutex_ = nullptr;
}

Expected<bool, std::string> SingleInstance::claim(const std::string& identifier) {
  const std::wstring name = L"Local\\" + widen(identifier) + L"." + user_sid();
  mutex_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex_ == nullptr) return unexpected(describe_error(::GetLastError()));
  // CreateMutexW also succeeds for an existing name, and only the last error tells the cases
  // apart. The extra handle is closed so that this process does not keep the name alive.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    release();
    return false;
  }
  return true;
}

Expected<void, std::string> SingleInstance::hand_over() const {
  // The first program may still be building its window.
  for (int attempt = 0; attempt < 100; ++attempt) {
    HWND running = ::FindWindowW(kMainWindowClass, nullptr);
    if (running != nullptr) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(running, &process);
      // This launch came from the user and may hand the foreground on.
      if (process != 0) ::AllowSetForegroundWindow(process);
      if (!::PostMessageW(running, activation_message(), 0, 0)) return unexpected(describe_error(::GetLastError()));
      return {};
    }
    ::Sleep(50);
  }
  return unexpected(std::string("the running program's window was not found"));
}

}  // namespace tessera::win32
