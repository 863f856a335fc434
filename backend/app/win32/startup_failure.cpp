/*
 * Turns a failed WebView2 start into text for the user and shows it. A missing runtime gets its
 * own message; other failures name the step, then a known cause or the system's description, then
 * the code.
 */
#include "app/win32/startup_failure.h"

#include <cstdio>
#include <iostream>

#include "app/messages.h"
#include "app/win32/wide_text.h"

namespace tessera::win32 {
namespace {

std::string hex_code(HRESULT result) {
  char text[16] = {};
  // The code is padded to eight digits: E_ACCESSDENIED gives 0x80070005.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// The causes a user can act on, in the words the rest of the program uses.
std::string_view known_cause(HRESULT result) {
  if (result == E_ACCESSDENIED) return "WebView2 のデータフォルダーに書き込めません（アクセスが拒否されました）";
  if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE))
    return "WebView2 のデータフォルダーを別の設定のプログラムが使用しています";
  if (result == HRESULT_FROM_WIN32(ERROR_DISK_FULL)) return "ディスクの空き容量が足りません";
  if (result == E_FAIL) return "WebView2 ランタイムを開始できませんでした";
  // An empty result makes the caller fall back to describe_hresult().
  return {};
}

}  // namespace

bool is_runtime_missing(HRESULT result) { return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

std::string describe_web_view_failure(std::string_view step, HRESULT result) {
  // Tested first, so this text carries neither the step nor the code.
  if (is_runtime_missing(result)) return runtime_missing_text();
  std::string text(step);
  text += ": ";
  const std::string_view cause = known_cause(result);
  text += cause.empty() ? describe_hresult(result) : std::string(cause);
  text += " (" + hex_code(result) + ")";
  return text;
}

std::string runtime_missing_text() {
  return std::string(messages::kWebViewRuntimeMissing) + "\n" + kWebViewRuntimeAddress;
}

void report_startup_failure(const std::string& text) {
  // Written and flushed before the box, which blocks until the user closes it.
  std::cerr << text << '\n';
  std::cerr.flush();
  ::MessageBoxW(nullptr, widen(text).c_str(), L"Tessera", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tessera::win32
