#pragma once
// A stand-in for the WebView2 runtime, loaded by the desktop program in
// place of WebView2Loader.dll so that the host's use of the view can run
// under wine. A test drives it over a loopback TCP connection named by
// TESSERA_WEBVIEW2_STANDIN (the port): it reads one command a line (fields
// separated by tabs, each percent-encoded) and writes one JSON object a line
// for every call the host makes, every outcome of an event and every fault
// it catches (a call on another thread, a handler freed by a reference
// taken and given back).
//
// Like the runtime, it reports only asynchronously, on the thread that
// created the environment, through a message-only window.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
// After windows.h, which they need.
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunknown-pragmas"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <WebView2.h>
#pragma GCC diagnostic pop

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

std::string narrow(std::wstring_view text);
std::wstring widen(std::string_view text);
// A JSON string literal of UTF-8 text.
std::string quoted(std::string_view text);

// Starts the control connection and the message-only window on the calling
// thread, once; false when no test asked for the stand-in.
bool start_runtime();
// Writes one line of JSON to the test.
void emit(const std::string& json);
// Records a call of the host (`name` such as "ICoreWebView2.Navigate") with
// extra JSON members (", \"uri\": ...") and checks its thread.
void called(std::string_view name, const std::string& members = {});
void fault(const std::string& what);
// Runs `task` later on the runtime's thread, in order.
void post(std::function<void()> task);
// The environment's outcome the test chose ("environment", "environment-call",
// "controller"), S_OK unless TESSERA_WEBVIEW2_STANDIN_FAIL names it.
HRESULT chosen_outcome(std::string_view step);
HWND main_window();

// The COM side (objects.cpp).
HRESULT create_environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
void run_command(const std::vector<std::string>& fields);

// System calls of the host's program answered by the test (hooks.cpp).
void hook_program_imports();
void choose_save_file(std::wstring path);  // empty: the user cancels
void choose_tray_item(int position);

}  // namespace standin
