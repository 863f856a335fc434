#pragma once
// What a start-up failure tells the user. tessera.exe is a GUI program, so
// standard error goes nowhere unless someone redirected it: each failure is
// written there and shown in a message box with the same text.

#include <windows.h>

#include <string>
#include <string_view>

namespace tessera::win32 {

// Where the WebView2 runtime is downloaded, for a user who lacks it.
inline constexpr char kWebViewRuntimeAddress[] = "https://developer.microsoft.com/microsoft-edge/webview2/";

// The runtime is not installed (or not for this architecture).
bool is_runtime_missing(HRESULT result);

// The cause of a failed WebView2 step in the user's words, with the code:
// `step` names what was being made.
std::string describe_web_view_failure(std::string_view step, HRESULT result);

// The text for a missing runtime: what to do, and the download address on a
// line of its own (Ctrl+C copies a message box's text).
std::string runtime_missing_text();

// Writes `text` to standard error and shows it in a message box titled
// Tessera; returns when the user closed the box.
void report_startup_failure(const std::string& text);

}  // namespace tessera::win32
