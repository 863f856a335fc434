// The machine's sleep is held back only until the vault has locked for it,
// and held again once the machine wakes: the order of logind's delay lock,
// driven through every way the announcements, the lock and logind's answers
// can interleave. Each lock here is a number; giving one back is recorded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/gtk/session_watcher.h"
#include "app/gtk/sleep_delay.h"

namespace tessera {
namespace {

// Steps: "start" (want), "grant" (logind answers with the next number),
// "refuse", "sleep", "locked", "wake". After each step the test records what
// was asked and given back.
struct Script {
  std::vector<std::string> steps;
  int asked;               // how many times logind was asked
  std::vector<int> given;  // the locks given back, in order
  bool held_at_end;
};

void play(const Script& script) {
  int asked = 0;
  std::vector<int> given;
  SleepDelayOrder order([&asked] { ++asked; }, [&given](int lock) { given.push_back(lock); });
  int next_lock = 10;
  for (const std::string& step : script.steps) {
    if (step == "start") order.want();
    if (step == "grant") order.granted(next_lock++);
    if (step == "refuse") order.refused();
    if (step == "sleep") order.sleep_coming();
    if (step == "locked") order.locked();
    if (step == "wake") order.woke();
  }
  EXPECT_EQ(asked, script.asked);
  EXPECT_EQ(given, script.given);
  EXPECT_EQ(order.holds(), script.held_at_end);
}

TEST(SleepDelayOrderTest, TheSleepWaitsForTheLockAndIsHeldAgainOnWaking) {
  const Script scripts[] = {
      // Held from the start; announced sleep keeps it until the lock is done.
      {{"start", "grant"}, 1, {}, true},
      {{"start", "grant", "sleep"}, 1, {}, true},
      {{"start", "grant", "sleep", "locked"}, 1, {10}, false},
      // Waking asks again, and the next sleep gives that one back.
      {{"start", "grant", "sleep", "locked", "wake"}, 2, {10}, false},
      {{"start", "grant", "sleep", "locked", "wake", "grant"}, 2, {10}, true},
      {{"start", "grant", "sleep", "locked", "wake", "grant", "sleep", "locked"}, 2, {10, 11}, false},
      // A lock while awake (the user's own) keeps the hold for the next sleep.
      {{"start", "grant", "locked"}, 1, {}, true},
      // A grant arriving after the vault locked for sleep is given back at once.
      {{"start", "sleep", "locked", "grant"}, 1, {10}, false},
      // A grant arriving while the lock is still under way is kept until it ends.
      {{"start", "sleep", "grant"}, 1, {}, true},
      {{"start", "sleep", "grant", "locked"}, 1, {10}, false},
      // One question at a time, and none while one is held.
      {{"start", "start", "grant", "start", "wake"}, 1, {}, true},
      // Waking without having slept (the program started mid-sleep) asks only
      // when nothing is held.
      {{"start", "refuse", "wake"}, 2, {}, false},
      // A refusal (no logind) leaves nothing held, and waking tries again.
      {{"start", "refuse", "sleep", "locked", "wake", "grant"}, 2, {}, true},
  };
  for (const Script& script : scripts) {
    std::string name;
    for (const std::string& step : script.steps) name += step + " ";
    SCOPED_TRACE(name);
    play(script);
  }
}

TEST(SleepDelayOrderTest, AHeldLockIsGivenBackWhenTheProgramEnds) {
  std::vector<int> given;
  {
    SleepDelayOrder order([] {}, [&given](int lock) { given.push_back(lock); });
    order.want();
    order.granted(7);
  }
  EXPECT_EQ(given, std::vector<int>{7});
}

TEST(SleepDelayOrderTest, OnlyLogindsSleepAnnouncementsCount) {
  struct Case {
    const char* path;
    const char* interface;
    const char* signal;
    const char* parameters;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "(true,)", true},
      {"/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "(false,)", false},
      {"/elsewhere", "org.freedesktop.login1.Manager", "PrepareForSleep", "(true,)", std::nullopt},
      {"/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", "(true,)", std::nullopt},
      {"/org/freedesktop/login1", "org.freedesktop.login1.Session", "PrepareForSleep", "(true,)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " " + c.parameters + " " + c.path);
    GVariant* parameters = g_variant_ref_sink(g_variant_new_parsed(c.parameters));
    EXPECT_EQ(sleep_announcement(c.path, c.interface, c.signal, parameters), c.expected);
    g_variant_unref(parameters);
  }
}

}  // namespace
}  // namespace tessera
