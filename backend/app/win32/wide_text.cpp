/*
 * Converts text between UTF-8 and UTF-16 by calling the Win32 converter twice, first for the size
 * and then for the data, and builds UTF-8 error messages on top of that. A failed conversion
 * yields an empty string, just as empty input does.
 */
#include "app/win32/wide_text.h"

#include <cstdio>

namespace tessera::win32 {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // The explicit length keeps a terminating null out of the count: the two bytes of "é" give size
  // 1.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow_text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow_text.data(), size, nullptr,
                        nullptr);
  return narrow_text;
}

std::string describe_error(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own allocation in `buffer`, hence the cast of the
  // pointer's address; IGNORE_INSERTS is needed because no insert arguments are passed.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  char code_text[24];
  std::snprintf(code_text, sizeof code_text, "0x%08lX", static_cast<unsigned long>(code));
  return text.empty() ? std::string("error ") + code_text : narrow(text) + " (" + code_text + ")";
}

std::string describe_hresult(HRESULT result) {
  // 0x80070005 carries the Win32 facility, so code 5 is looked up and printed as 0x00000005.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return describe_error(HRESULT_CODE(result));
  return describe_error(static_cast<DWORD>(result));
}

}  // namespace tessera::win32
