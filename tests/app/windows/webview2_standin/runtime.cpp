// The stand-in's loader exports, its control connection and its thread.
#include <winsock2.h>
// After winsock2.h, which must come before windows.h.
#include "standin.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace standin {
namespace {

// The tray-menu command sends the same number, WM_APP + 1, but to the program's main window; this
// one is posted to the message-only window and read by procedure.
constexpr UINT kRunTasks = WM_APP + 1;
constexpr UINT kCommand = WM_APP + 2;
constexpr wchar_t kWindowClass[] = L"TesseraWebView2StandIn";

// Shared by the thread that ran start_runtime, which owns the window, and the threads that emit. A
// non-null window marks the runtime as started.
struct Runtime {
  DWORD thread = 0;
  HWND window = nullptr;
  SOCKET connection = INVALID_SOCKET;
  // Held by emit for a whole line, so that lines from different threads never mix on the socket.
  std::mutex sending;
  // Filled by post and drained by procedure with no lock. The reader thread does not touch it: it
  // hands its lines over as kCommand messages.
  std::deque<std::function<void()>> tasks;
};

Runtime& runtime() {
  static Runtime* const instance = new Runtime;  // lives as long as the process
  return *instance;
}

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// Turns each % and two hex digits into one byte, so "%41" gives 4 * 16 + 1 = 65, "A". A % without
// two hex digits after it, as in "%4" or "%zz", stays as it stands.
std::string percent_decoded(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '%' && i + 2 < field.size() && hex_value(field[i + 1]) >= 0 && hex_value(field[i + 2]) >= 0) {
      text.push_back(static_cast<char>(hex_value(field[i + 1]) * 16 + hex_value(field[i + 2])));
      i += 2;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

// Splits before decoding, so that an encoded tab (%09) stays inside its field. There is always at
// least one field: an empty line gives one empty field, and a trailing tab adds an empty last one.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // After the last tab, tab is npos and the count is larger than what is left; substr cuts it to
    // the end of the line.
    fields.push_back(percent_decoded(std::string_view(line).substr(start, tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Passed through EnumWindows by main_window: process is what the callback looks for, window is
// where it leaves the match.
struct FoundWindow {
  DWORD process;
  HWND window;
};

// Commands about the program's window and the system rather than the view.
bool run_system_command(const std::vector<std::string>& fields) {
  const std::string& verb = fields[0];
  if (verb == "ping") {
    // Lines are taken up in the order they were posted, so a pong tells the test that the commands
    // before it have been reached.
    emit("{\"event\":\"pong\",\"id\":" + quoted(fields.at(1)) + "}");
  } else if (verb == "window-message") {
    // Sent, so the program has handled it when the next command runs.
    const auto number = [&](std::size_t i) { return std::strtoull(fields.at(i).c_str(), nullptr, 0); };
    ::SendMessageW(main_window(), static_cast<UINT>(number(1)), static_cast<WPARAM>(number(2)),
                   static_cast<LPARAM>(number(3)));
  } else if (verb == "save-answer") {
    choose_save_file(widen(fields.at(1)));
  } else if (verb == "tray-menu") {
    // Sent, as the item chosen from the menu has taken effect when the next command runs.
    choose_tray_item(std::atoi(fields.at(1).c_str()));
    ::SendMessageW(main_window(), WM_APP + 1, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
  } else if (verb == "clipboard") {
    std::string text;
    // Keeps an empty text on the clipboard, reported as "", apart from no text or a clipboard that
    // could not be opened, both reported as null.
    bool has_text = false;
    if (::OpenClipboard(nullptr)) {
      if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT); data != nullptr) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data)); chars != nullptr) {
          text = narrow(chars);
          has_text = true;
          ::GlobalUnlock(data);
        }
      }
      ::CloseClipboard();
    }
    emit(std::string("{\"event\":\"clipboard\",\"text\":") + (has_text ? quoted(text) : "null") + "}");
  } else {
    // Tells procedure that the verb is not one of these, and it passes the same fields on to
    // run_command.
    return false;
  }
  return true;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Runtime& state = runtime();
  if (message == kRunTasks) {
    while (!state.tasks.empty()) {
      // The task is moved out and removed before it runs, so that a task that posts another, or
      // lets messages be handled meanwhile, finds the queue consistent. One message drains the
      // whole queue; those left over find it empty and do nothing.
      auto task = std::move(state.tasks.front());
      state.tasks.pop_front();
      task();
    }
    return 0;
  }
  if (message == kCommand) {
    const auto* line = reinterpret_cast<std::string*>(lparam);
    const std::vector<std::string> fields = fields_of(*line);
    // read_commands allocated the line and gave it up with the message. The fields are copies, so
    // it can go before the command runs.
    delete line;
    if (!fields.empty() && !run_system_command(fields)) run_command(fields);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Runs on its own thread and gathers bytes until a line is complete, since one recv may end
// mid-line or hold several lines. After "pi" and then "ng\t7\nx" it posts "ping\t7" and keeps "x"
// for the next round. Text without a final newline is never posted.
void read_commands(SOCKET connection, HWND window) {
  std::string pending;
  char buffer[4096];
  while (true) {
    const int received = ::recv(connection, buffer, sizeof buffer, 0);
    if (received <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(received));
    std::size_t end = 0;
    while ((end = pending.find('\n')) != std::string::npos) {
      auto* line = new std::string(pending.substr(0, end));
      pending.erase(0, end + 1);
      ::PostMessageW(window, kCommand, 0, reinterpret_cast<LPARAM>(line));
    }
  }
}

}  // namespace

// Asks for the size first, then converts. The length is passed explicitly, so no terminator is
// counted: "é" is one wide character and gives two bytes. Empty text returns early because the
// system call fails on a length of zero.
std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::string quoted(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          json += escaped;
        } else {
          json.push_back(c);
        }
    }
  }
  return json + "\"";
}

bool start_runtime() {
  Runtime& state = runtime();
  // Later calls end here, so the connection, the window and the hooks are set up once.
  if (state.window != nullptr) return true;
  const char* port = std::getenv("TESSERA_WEBVIEW2_STANDIN");
  if (port == nullptr) return false;
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  state.connection = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(static_cast<u_short>(std::atoi(port)));
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (state.connection == INVALID_SOCKET ||
      ::connect(state.connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "webview2 stand-in: no test listens on port %s\n", port);
    return false;
  }
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassExW(&window_class);
  // Must be created on this thread, as Windows delivers a window's messages to the thread that
  // created it, and before the reader starts, which posts to it.
  state.window =
      ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
  state.thread = ::GetCurrentThreadId();
  std::thread(read_commands, state.connection, state.window).detach();
  hook_program_imports();
  return state.window != nullptr;
}

void emit(const std::string& json) {
  Runtime& state = runtime();
  std::lock_guard guard(state.sending);
  // quoted escapes line breaks inside text, so the newline added here is the only one the test
  // sees for an object built with it.
  const std::string line = json + "\n";
  std::size_t sent = 0;
  // send may take only part of the line. If the connection fails, the rest is dropped silently.
  while (sent < line.size()) {
    const int done = ::send(state.connection, line.data() + sent, static_cast<int>(line.size() - sent), 0);
    if (done <= 0) return;
    sent += static_cast<std::size_t>(done);
  }
}

// The members are pasted in after the name, so they must be empty or start with a comma. A call on
// the wrong thread is still recorded, right after its fault.
void called(std::string_view name, const std::string& members) {
  if (::GetCurrentThreadId() != runtime().thread) fault(std::string(name) + " was called on another thread");
  emit("{\"call\":" + quoted(name) + members + "}");
}

void fault(const std::string& what) { emit("{\"fault\":" + quoted(what) + "}"); }

// Queues the task before posting the message that drains the queue. PostMessageW returns at once,
// so the task does not run inside the caller's own call.
void post(std::function<void()> task) {
  Runtime& state = runtime();
  state.tasks.push_back(std::move(task));
  ::PostMessageW(state.window, kRunTasks, 0, 0);
}

HRESULT chosen_outcome(std::string_view step) {
  // "step:0x80070005" in TESSERA_WEBVIEW2_STANDIN_FAIL.
  const char* chosen = std::getenv("TESSERA_WEBVIEW2_STANDIN_FAIL");
  if (chosen == nullptr) return S_OK;
  const std::string_view text = chosen;
  const std::size_t colon = text.find(':');
  // The whole name must match: "environment-call:0x80070005" does not apply to the step
  // "environment".
  if (colon == std::string_view::npos || text.substr(0, colon) != step) return S_OK;
  // Base 0 accepts both hexadecimal and decimal. The unsigned reading matters: 0x80070005 does not
  // fit a signed long of 32 bits, which would be clamped to a different code.
  return static_cast<HRESULT>(std::strtoul(std::string(text.substr(colon + 1)).c_str(), nullptr, 0));
}

HWND main_window() {
  FoundWindow found{::GetCurrentProcessId(), nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& wanted = *reinterpret_cast<FoundWindow*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        // The class name alone could match a window of another running copy of the program, so the
        // owner is checked too. The first match ends the search; with none, main_window returns
        // null.
        if (owner == wanted.process && std::wstring_view(name) == L"TesseraMainWindow") {
          wanted.window = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

}  // namespace standin

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!standin::start_runtime()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  standin::called(
      "CreateCoreWebView2EnvironmentWithOptions",
      ",\"browserFolder\":" + (browser_folder != nullptr ? standin::quoted(standin::narrow(browser_folder)) : "null") +
          ",\"userDataFolder\":" +
          (user_data_folder != nullptr ? standin::quoted(standin::narrow(user_data_folder)) : "null") +
          ",\"options\":" + (options != nullptr ? "true" : "false"));
  // Checked after called, so the test sees the call even when it is refused. The failure is
  // returned directly here, without going through the handler.
  if (const HRESULT refused = standin::chosen_outcome("environment-call"); FAILED(refused)) return refused;
  return standin::create_environment(handler);
}
