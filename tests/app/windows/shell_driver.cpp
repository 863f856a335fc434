// Drives the Windows desktop program from outside, as the user and the
// system would, through Win32 calls and messages only:
//
//   shell_driver window TEST_PROGRAM      window, close, tray, second launch, quit
//   shell_driver runtime-missing PROGRAM  no WebView2 runtime: message box, 101
//   shell_driver leaving TEST_PROGRAM     a copied secret taken back on lock, suspend,
//                                         the session's end and quit, and on nothing else
//
// Prints one line per check; any failed check ends it with status 1.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <wtsapi32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/win32/startup_failure.h"

namespace {

constexpr UINT kTrayCallback = WM_APP + 1;  // what the program registers
constexpr UINT kTrayId = 1;
// Must equal the class name that the program registers, as window_of compares whole names.
constexpr wchar_t kWindowClass[] = L"TesseraMainWindow";

// Does not return, so callers go on after a failed wait without an else branch and may rely on the
// handle they waited for.
[[noreturn]] void fail(const std::string& what) {
  std::printf("FAILED: %s\n", what.c_str());
  std::fflush(stdout);
  std::exit(1);
}

void pass(const std::string& what) {
  std::printf("ok: %s\n", what.c_str());
  // Flushed at once, so that if the driver hangs, the last line printed is the last check that
  // passed.
  std::fflush(stdout);
}

std::wstring widen(const std::string& text) {
  // The first call measures and the second fills. The length is passed explicitly, so no
  // terminating zero is counted, and an empty text gives size 0 and an empty result.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(const std::wstring& text) {
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

PROCESS_INFORMATION start(const std::wstring& program, const std::wstring& switches) {
  // The quotes keep a path with spaces as one argument. CreateProcessW may write into the command
  // line, so it gets this string's own buffer.
  std::wstring command = L"\"" + program + L"\" " + switches;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The caller owns hProcess and closes it; the thread handle is not needed and is closed here.
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    fail("cannot start " + narrow(program));
  }
  ::CloseHandle(process.hThread);
  return process;
}

// Waits up to ten seconds for `ready`, checking every 50 ms.
bool eventually(const std::function<bool()>& ready) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (ready()) return true;
    ::Sleep(50);
  }
  // One last look after the final sleep, so a condition that came true during it still counts.
  return ready();
}

// The first two members are what is searched for; window stays null until the callback finds a
// match.
struct Found {
  DWORD process;
  const wchar_t* class_name;
  HWND window;
};

// EnumWindows also visits hidden top-level windows, so the main window is found while it sits in
// the tray. Looking only at the given process keeps another program's menu or dialog of the same
// system class out.
HWND window_of(DWORD process, const wchar_t* class_name) {
  Found found{process, class_name, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& wanted = *reinterpret_cast<Found*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        // The class is compared by its text, and FALSE ends the enumeration at the first match.
        if (owner == wanted.process && std::wstring(name) == wanted.class_name) {
          wanted.window = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

DWORD exit_status(HANDLE process, DWORD wait_ms) {
  // A timeout is reported as STILL_ACTIVE, which callers read as "still running"; a wait of 0 only
  // looks.
  if (::WaitForSingleObject(process, wait_ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD status = STILL_ACTIVE;
  ::GetExitCodeProcess(process, &status);
  return status;
}

void expect_visible(HWND window, bool visible, const std::string& after) {
  // Passes at once if the window is already in the wanted state. It proves a change only when the
  // window was in the other state before, which is why window_suite alternates between showing and
  // hiding.
  if (!eventually([&] { return (::IsWindowVisible(window) != FALSE) == visible; })) {
    fail(after + ": the window is " + (visible ? "hidden" : "shown"));
  }
  pass(after + ": the window is " + (visible ? "shown" : "hidden"));
}

// Posted and not sent, so it returns before the program has reacted and the effect must be polled
// for. The event is in the low word and the id in the high one: WM_LBUTTONUP (0x0202) for icon 1
// gives 0x00010202.
void click_tray(HWND window, UINT event) {
  // What the shell sends for our icon (NOTIFYICON_VERSION_4: event and id in lparam).
  ::PostMessageW(window, kTrayCallback, 0, MAKELPARAM(event, kTrayId));
}

bool tray_icon_exists(HWND window) {
  // Only an icon that exists can be modified.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  // Window and id together identify the icon, so these must be the values that the program added
  // it with.
  data.hWnd = window;
  data.uID = kTrayId;
  data.uFlags = NIF_TIP;
  ::wcscpy(data.szTip, L"Tessera");
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// One long scenario on a single running program: each step starts from the window state that the
// step before left, so steps cannot be reordered or dropped without checking the following ones.
void window_suite(const std::wstring& program) {
  PROCESS_INFORMATION first = start(program, L"--no-web-view");
  HWND window = nullptr;
  // The lambda stores each try in `window`, so the handle that ended the wait is the one used from
  // here on.
  if (!eventually([&] { return (window = window_of(first.dwProcessId, kWindowClass)) != nullptr; }))
    fail("the main window did not appear");
  expect_visible(window, true, "start");

  wchar_t title[64] = {};
  ::GetWindowTextW(window, title, 64);
  // Compared whole, version included, so this text has to change together with the program's
  // version.
  if (narrow(title) != "Tessera v0.1.6") fail("the title is \"" + narrow(title) + "\"");
  pass("the title is Tessera v0.1.6");

  // wmain makes the driver DPI aware, so sizes are physical pixels and the expected ones must be
  // scaled: at 144 DPI, 1280x720 becomes 1920x1080.
  const UINT dpi = ::GetDpiForWindow(window);
  const int width = ::MulDiv(1280, static_cast<int>(dpi), 96);
  const int height = ::MulDiv(720, static_cast<int>(dpi), 96);
  RECT client{};
  ::GetClientRect(window, &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  if (client.right != width || client.bottom != height) {
    fail("the inner size is " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + ", not " +
         std::to_string(width) + "x" + std::to_string(height));
  }
  pass("the inner size is 1280x720 logical pixels at " + std::to_string(dpi) + " DPI");

  // Sent and not posted, because the window fills in the structure and it is read right after the
  // call.
  MINMAXINFO limits{};
  ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT outer{};
  ::GetWindowRect(window, &outer);
  // The tracking limits include the frame, so they are compared with the outer rectangle and not
  // with the client area.
  if (limits.ptMinTrackSize.x != outer.right - outer.left || limits.ptMinTrackSize.y != outer.bottom - outer.top) {
    fail("the minimum size " + std::to_string(limits.ptMinTrackSize.x) + "x" + std::to_string(limits.ptMinTrackSize.y) +
         " is not the opening size");
  }
  pass("the minimum size is the opening size");
  ::SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::GetClientRect(window, &client);
  // The request for 400x300 is expected to be raised to the minimum. Only a smaller result fails;
  // the exact size was checked at the start.
  if (client.right < width || client.bottom < height) {
    fail("resized to " + std::to_string(client.right) + "x" + std::to_string(client.bottom));
  }
  pass("a resize to 400x300 keeps 1280x720 inside");

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  expect_visible(window, false, "close");
  // Given 200 ms to end, the process must still be running: closing only hides the window.
  if (exit_status(first.hProcess, 200) != STILL_ACTIVE) fail("the program ended on close");
  pass("close: the program still runs");

  if (!tray_icon_exists(window)) fail("no tray icon");
  pass("the tray icon exists");
  click_tray(window, WM_LBUTTONUP);
  expect_visible(window, true, "tray left click on a hidden window");
  click_tray(window, WM_LBUTTONUP);
  expect_visible(window, false, "tray left click on a shown window");
  // The window was left hidden by the click before, so a toggle by one of these would show it.
  click_tray(window, WM_LBUTTONDOWN);
  click_tray(window, WM_RBUTTONUP);
  click_tray(window, WM_LBUTTONDBLCLK);
  ::Sleep(300);
  // That nothing happens cannot be polled for, so the check follows a fixed pause.
  if (::IsWindowVisible(window)) fail("a press, a right click or a double click toggled the window");
  pass("only a released left click toggles");

  // Explorer restarting: the icon is gone until the program adds it again.
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = kTrayId;
  ::Shell_NotifyIconW(NIM_DELETE, &icon);
  // Makes sure that the icon is really gone; otherwise finding it after the message would prove
  // nothing.
  if (tray_icon_exists(window)) fail("the tray icon could not be removed for the test");
  ::PostMessageW(window, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  // The message's number comes from its registered name, which gives the same number in the driver
  // and in the program.
  if (!eventually([&] { return tray_icon_exists(window); })) fail("TaskbarCreated did not bring the icon back");
  pass("TaskbarCreated adds the icon again");

  // A second launch while the window is hidden: it ends with 0 and the
  // first program's window comes forward.
  PROCESS_INFORMATION second = start(program, L"--no-web-view");
  const DWORD second_status = exit_status(second.hProcess, 10000);
  ::CloseHandle(second.hProcess);
  // A second launch that is still running after ten seconds fails here as well, with STILL_ACTIVE
  // as its status.
  if (second_status != 0) fail("the second launch ended with " + std::to_string(second_status));
  pass("the second launch ended with 0");
  // The window was still hidden from the tray clicks, so its showing now is the work of the second
  // launch.
  expect_visible(window, true, "second launch");
  if (window_of(second.dwProcessId, kWindowClass) != nullptr) fail("the second launch left a window");

  // The tray menu: a right click opens it without toggling the window; its
  // first item brings the window forward, its last one quits with 0.
  const auto open_menu = [&](const std::string& when) {
    click_tray(window, WM_CONTEXTMENU);
    HWND menu = nullptr;
    if (!eventually([&] { return (menu = window_of(first.dwProcessId, L"#32768")) != nullptr; }))
      fail("the tray menu did not open " + when);
    return menu;
  };
  HWND menu = open_menu("on a shown window");
  if (::IsWindowVisible(window) == FALSE) fail("the right click toggled the window");
  auto* items = reinterpret_cast<HMENU>(::SendMessageW(menu, 0x01E1 /* MN_GETHMENU */, 0, 0));
  // -1 stands for a menu handle that could not be had, and is kept apart from an empty menu, whose
  // count of 0 fails the comparison of texts.
  const int count = items != nullptr ? ::GetMenuItemCount(items) : -1;
  if (count >= 0) {
    std::string texts;
    for (int i = 0; i < count; ++i) {
      wchar_t text[64] = {};
      ::GetMenuStringW(items, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      texts += (i ? " | " : "") + narrow(text);
    }
    const std::string expected = std::string(tessera::messages::kTrayOpen) + " | " + tessera::messages::kTrayQuit;
    if (texts != expected) fail("the tray menu reads \"" + texts + "\"");
    pass("the tray menu reads " + texts);
  } else {
    // Wine keeps menus per process: only the items' effects can be seen.
    pass("the tray menu opened (its texts cannot be read from another process here)");
  }
  ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  // Either sign will do: the menu's window may be destroyed or only hidden.
  if (!eventually([&] {
        return window_of(first.dwProcessId, L"#32768") == nullptr ||
               !::IsWindowVisible(window_of(first.dwProcessId, L"#32768"));
      }))
    fail("the tray menu did not close");
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  // Hidden first, so that the window showing afterwards can be credited to the menu's first item.
  expect_visible(window, false, "close before the menu's first item");
  // Nothing is selected in a freshly opened menu: Down goes to the first item, and Up, used for
  // quitting below, wraps round to the last.
  menu = open_menu("on a hidden window");
  ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  expect_visible(window, true, "the tray menu's first item");
  menu = open_menu("for quitting");
  // The last item by keyboard, as a user would.
  ::PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  // The status is read before the handle is closed, and a program that has not ended within ten
  // seconds fails too.
  const DWORD first_status = exit_status(first.hProcess, 10000);
  ::CloseHandle(first.hProcess);
  if (first_status != 0) fail("quit from the tray ended with " + std::to_string(first_status));
  pass("quit from the tray ends the program with 0");
}

// The clipboard's Unicode text, or nothing. The program may hold the
// clipboard for a moment.
std::optional<std::wstring> clipboard_text() {
  bool opened = false;
  for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
    opened = ::OpenClipboard(nullptr) != FALSE;
    if (!opened) ::Sleep(10);
  }
  // Ends the run instead of returning nothing, since callers take an empty result as proof that
  // the secret was taken back.
  if (!opened) fail("the clipboard could not be opened");
  std::optional<std::wstring> text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data));
    if (chars != nullptr) {
      // Bounded by the block's size, so a text without a terminating zero is not read past its
      // end.
      text = std::wstring(chars, ::wcsnlen(chars, ::GlobalSize(data) / sizeof(wchar_t)));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

// Quits through the tray menu's last item, by keyboard as a user would.
void quit_from_tray(const PROCESS_INFORMATION& process, HWND window) {
  ::PostMessageW(window, kTrayCallback, 0, MAKELPARAM(WM_CONTEXTMENU, kTrayId));
  // Waits for the menu before sending keys, as they are posted to the menu's own window.
  HWND menu = nullptr;
  if (!eventually([&] { return (menu = window_of(process.dwProcessId, L"#32768")) != nullptr; }))
    fail("the tray menu did not open for quitting");
  ::PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  // Waits for the program's end, so a caller may then start the next one or look at what quitting
  // left on the clipboard. The process handle is closed here and must not be used afterwards.
  const DWORD status = exit_status(process.hProcess, 10000);
  ::CloseHandle(process.hProcess);
  if (status != 0) fail("quit from the tray ended with " + std::to_string(status));
}

// One message as Windows would deliver it; lparam is sent as 0 for each of them.
struct SystemEvent {
  const char* name;
  UINT message;
  WPARAM wparam;
};

// What Windows tells a program's window while the user stays: none of it
// takes a copied secret back.
const std::vector<SystemEvent> kStaying = {
    {"WTS_SESSION_UNLOCK", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK},
    {"WTS_SESSION_LOGON", WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON},
    {"WTS_CONSOLE_CONNECT", WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT},
    {"WTS_REMOTE_CONNECT", WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT},
    {"PBT_APMRESUMEAUTOMATIC", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC},
    {"PBT_APMRESUMESUSPEND", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND},
    {"PBT_APMPOWERSTATUSCHANGE", WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE},
    {"WM_ENDSESSION (cancelled)", WM_ENDSESSION, FALSE},
};

// The user leaving, and Windows ending the session: each takes it back.
const std::vector<SystemEvent> kLeaving = {
    {"WTS_SESSION_LOCK", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK},
    {"PBT_APMSUSPEND", WM_POWERBROADCAST, PBT_APMSUSPEND},
    {"WM_ENDSESSION", WM_ENDSESSION, TRUE},
};

// The test program starts with a copied secret on the clipboard (it has no
// view to copy from here); the events are sent, so each is handled by the
// time SendMessageW returns.
void leaving_suite(const std::wstring& program) {
  // Contains a space, so the switch that carries it is quoted as a whole, and non-ASCII characters
  // to check the conversion on the way.
  const std::string secret = "copied secret \xE7\xA7\x98\xE5\xAF\x86";
  // A delay far longer than the run, so that only the events take it back.
  const std::wstring switches = L"--no-web-view --clipboard-seconds=3600 \"--copied-secret=" + widen(secret) + L"\"";
  // Returns only when the secret can be read back, so a later empty clipboard means that it was
  // taken and not that it had yet to arrive.
  const auto start_with_secret = [&](const std::string& run) {
    PROCESS_INFORMATION process = start(program, switches);
    HWND window = nullptr;
    if (!eventually([&] { return (window = window_of(process.dwProcessId, kWindowClass)) != nullptr; }))
      fail(run + ": the main window did not appear");
    if (!eventually([&] { return clipboard_text() == widen(secret); }))
      fail(run + ": the copied secret is not on the clipboard");
    return std::make_pair(process, window);
  };

  // Each leaving event gets a program of its own because it uses up the secret. The former program
  // must have ended by then, since a second launch beside a running one just ends.
  for (const SystemEvent& leaving : kLeaving) {
    const auto [process, window] = start_with_secret(leaving.name);
    for (const SystemEvent& staying : kStaying) {
      const LRESULT answer = ::SendMessageW(window, staying.message, staying.wparam, 0);
      // TRUE is the answer Windows expects from a window that handles a power message.
      if (staying.message == WM_POWERBROADCAST && answer != TRUE)
        fail(std::string(staying.name) + " was answered with " + std::to_string(answer));
      // Checked after each event, so the message names the one that took the secret. An empty
      // clipboard differs from the secret and fails too.
      if (clipboard_text() != widen(secret)) fail(std::string(staying.name) + " took the copied secret back");
    }
    pass(leaving.name + std::string(" run: WTS unlock, logon, connects, resumes, power status and a cancelled "
                                    "session end leave the copied secret"));
    ::SendMessageW(window, leaving.message, leaving.wparam, 0);
    // Read at once without polling: the event was sent, so the program has already dealt with it.
    if (const auto left = clipboard_text(); left.has_value())
      fail(std::string(leaving.name) + " left \"" + narrow(*left) + "\" on the clipboard");
    pass(std::string(leaving.name) + " takes the copied secret back");
    // The program must still be running and able to quit normally with 0 after each of these
    // events, even after WM_ENDSESSION.
    quit_from_tray(process, window);
  }

  // A last run without any leaving event, so only quitting itself can take the secret back.
  const auto [process, window] = start_with_secret("quit");
  quit_from_tray(process, window);
  if (const auto left = clipboard_text(); left.has_value())
    fail("quitting left \"" + narrow(*left) + "\" on the clipboard");
  pass("quit from the tray takes the copied secret back");
}

// Gathers the texts of the message box's child windows; its address travels through the callback's
// LPARAM.
struct DialogText {
  std::wstring text;
};

void runtime_missing_suite(const std::wstring& program) {
  // Started without --no-web-view, so the program goes looking for the runtime that this suite
  // expects to be absent.
  PROCESS_INFORMATION process = start(program, L"");
  HWND box = nullptr;
  // #32770 is the system's class for dialogs, message boxes included.
  if (!eventually([&] { return (box = window_of(process.dwProcessId, L"#32770")) != nullptr; })) {
    // The wait of 0 tells a program that ended early, with its status, from one still running
    // without a box, shown as STILL_ACTIVE.
    fail("no message box; the program ended with " + std::to_string(exit_status(process.hProcess, 0)));
  }
  DialogText collected;
  ::EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t text[512] = {};
        ::GetWindowTextW(child, text, 512);
        // The line break keeps the text of one child from running into the next, so a match has to
        // lie within a single child.
        reinterpret_cast<DialogText*>(data)->text += std::wstring(text) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&collected));
  wchar_t caption[64] = {};
  ::GetWindowTextW(box, caption, 64);
  if (std::wstring(caption) != L"Tessera") fail("the message box is titled \"" + narrow(caption) + "\"");
  // Searched for and not compared whole, as the collected text also holds the button's label and
  // the rest of the message.
  if (collected.text.find(widen(tessera::messages::kWebViewRuntimeMissing)) == std::wstring::npos) {
    fail("the message box says \"" + narrow(collected.text) + "\"");
  }
  pass("the message box says that the WebView2 runtime is missing");
  if (collected.text.find(widen(tessera::win32::kWebViewRuntimeAddress)) == std::wstring::npos) {
    fail("the message box gives no download address: \"" + narrow(collected.text) + "\"");
  }
  pass("the message box gives the runtime's download address as text");
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  // The box has to be answered first, as the program waits for it before it ends.
  const DWORD status = exit_status(process.hProcess, 10000);
  ::CloseHandle(process.hProcess);
  if (status != 101) fail("the program ended with " + std::to_string(status) + ", not 101");
  pass("the program ends with 101");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::printf("usage: shell_driver window|runtime-missing|leaving PROGRAM\n");
    // Status 2 marks a wrong call, 1 a failed check or an unknown suite, and 0 that every check of
    // the suite passed.
    return 2;
  }
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const std::wstring suite = argv[1];
  if (suite == L"window") {
    window_suite(argv[2]);
  } else if (suite == L"leaving") {
    leaving_suite(argv[2]);
  } else if (suite == L"runtime-missing") {
    runtime_missing_suite(argv[2]);
  } else {
    fail("unknown suite " + narrow(suite));
  }
  return 0;
}
