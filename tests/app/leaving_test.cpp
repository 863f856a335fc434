// What makes the program lock by itself: the signals of the desktop session
// and of logind, and the context menu that offers no way to reload the page.
#include <gtest/gtest.h>

#include <optional>

#include "app/gtk/session_watcher.h"
#include "app/gtk/web_view.h"

namespace tessera {
namespace {

// Stands for the session the program runs in; the table sets it against session c8, whose Lock
// signal must be ignored.
constexpr const char* kOwnSession = "/org/freedesktop/login1/session/c7";

TEST(SessionWatcherTest, OnlyLeavingSignalsLock) {
  struct Case {
    const char* path;
    const char* interface;
    const char* signal;
    const char* parameters;  // GVariant text, or nullptr for none
    std::optional<LockReason> expected;
  };
  // Most rows are near misses of a signal that does lock, differing in the path, the interface,
  // the signal name or the argument. logind sends PrepareForSleep with true before suspending and
  // with false after waking, so only true counts. ActiveChanged likewise needs a true boolean: a
  // string or no parameters at all must give no reason rather than be misread.
  const Case cases[] = {
      {"/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "(true,)",
       LockReason::Suspending},
      {"/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "(false,)", std::nullopt},
      {"/elsewhere", "org.freedesktop.login1.Manager", "PrepareForSleep", "(true,)", std::nullopt},
      {"/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", "(true,)", std::nullopt},
      {kOwnSession, "org.freedesktop.login1.Session", "Lock", nullptr, LockReason::ScreenLocked},
      {"/org/freedesktop/login1/session/c8", "org.freedesktop.login1.Session", "Lock", nullptr, std::nullopt},
      {kOwnSession, "org.freedesktop.login1.Session", "Unlock", nullptr, std::nullopt},
      {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "(true,)",
       LockReason::ScreenLocked},
      {"/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "(true,)", LockReason::ScreenLocked},
      {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", "(true,)", LockReason::ScreenLocked},
      {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "(false,)", std::nullopt},
      {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "('yes',)", std::nullopt},
      {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", nullptr, std::nullopt},
      {"/org/freedesktop/ScreenSaver", "org.example.ScreenSaver", "ActiveChanged", "(true,)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interface) + "." + c.signal + " " + (c.parameters ? c.parameters : "") + " " + c.path);
    // g_variant_new_parsed returns a floating reference; sinking it makes the test the owner, so
    // the unref below releases it. The text is parsed as a format string, and a malformed one
    // aborts the program instead of failing the row.
    GVariant* parameters = c.parameters ? g_variant_ref_sink(g_variant_new_parsed(c.parameters)) : nullptr;
    EXPECT_EQ(lock_reason_of(c.path, c.interface, c.signal, parameters, kOwnSession), c.expected);
    if (parameters != nullptr) g_variant_unref(parameters);
  }
}

// With no session path to compare with, a Lock signal cannot be recognised as meant for this
// session, so it must not lock.
TEST(SessionWatcherTest, WithoutAKnownSessionNoSessionLockCounts) {
  EXPECT_EQ(lock_reason_of(kOwnSession, "org.freedesktop.login1.Session", "Lock", nullptr, ""), std::nullopt);
}

// In the object path a leading digit or a character other than a letter or digit becomes an
// underscore and its hex code: "2" gives _32 and "-" gives _2d. Only the first digit is escaped,
// so "12" becomes _312. An empty id becomes a lone underscore, because a path element may not be
// empty.
TEST(SessionWatcherTest, SessionIdsBecomeLogindPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"c7", "/org/freedesktop/login1/session/c7"},   {"2", "/org/freedesktop/login1/session/_32"},
      {"12", "/org/freedesktop/login1/session/_312"}, {"a-b", "/org/freedesktop/login1/session/a_2db"},
      {"", "/org/freedesktop/login1/session/_"},
  };
  for (const auto& [id, path] : cases) EXPECT_EQ(logind_session_path(id), path) << id;
}

TEST(ContextMenuTest, KeepsEditingAndDropsEveryWayToAnotherDocument) {
  const WebKitContextMenuAction kept[] = {
      WEBKIT_CONTEXT_MENU_ACTION_COPY,    WEBKIT_CONTEXT_MENU_ACTION_CUT,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,   WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE,  WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
      WEBKIT_CONTEXT_MENU_ACTION_UNICODE, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
  };
  const WebKitContextMenuAction dropped[] = {
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
      WEBKIT_CONTEXT_MENU_ACTION_STOP,
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
      WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_CUSTOM,
  };
  // Both lists are run with developer tools off and on, since that switch must neither bring back
  // a dropped action nor remove a kept one.
  for (const bool developer_tools : {false, true}) {
    for (const auto action : kept) EXPECT_TRUE(keeps_context_menu_action(action, developer_tools)) << action;
    for (const auto action : dropped) EXPECT_FALSE(keeps_context_menu_action(action, developer_tools)) << action;
  }
  // Inspecting an element is the one action tested here whose answer depends on the switch.
  EXPECT_FALSE(keeps_context_menu_action(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false));
  EXPECT_TRUE(keeps_context_menu_action(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, true));
}

}  // namespace
}  // namespace tessera
