#pragma once
// UTF-8 inside the program, UTF-16 at every Win32 call: the C runtime's
// locale is never relied on for the conversion.

#include <windows.h>

#include <string>
#include <string_view>

namespace tessera::win32 {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
// The system's own text for a Windows error code (GetLastError, or the code
// inside an HRESULT of the Win32 facility), else the code in hexadecimal.
std::string describe_error(DWORD code);
std::string describe_hresult(HRESULT result);

}  // namespace tessera::win32
