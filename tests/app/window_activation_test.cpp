/*
 * Checks the order of window calls and the handling of their failures in bring_forward and
 * toggle_from_tray. Both work on a window that logs each call before it answers, so a refused step
 * still appears in the log. The tests compare the whole log, which catches a skipped, repeated or
 * reordered call as well as a missing one.
 */
#include "app/window_activation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tessera {
namespace {

// A window that records what was asked of it and fails the steps it is told to.
class RecordingWindow final : public WindowControls {
 public:
  WindowResult show() override { return step("show"); }
  WindowResult hide() override { return step("hide"); }
  WindowResult unminimize() override { return step("unminimize"); }
  WindowResult focus() override { return step("focus"); }
  Expected<bool, std::string> is_visible() override {
    calls.push_back("is_visible");
    // The question can fail too, which is a different answer from false: the caller then does not
    // know whether the window is shown.
    if (failing.count("is_visible")) return unexpected(std::string("no answer"));
    return visible;
  }

  std::vector<std::string> calls;
  std::set<std::string> failing;
  bool visible = false;

 private:
  // The error text is built from the step's name, so "show" fails with "show refused", the tail
  // that the expected warnings end with.
  WindowResult step(const std::string& name) {
    calls.push_back(name);
    if (failing.count(name)) return unexpected(name + " refused");
    return {};
  }
};

TEST(WindowActivationTest, BringingForwardTriesAllThreeStepsAndReportsEachFailure) {
  const std::string show = "[warn] メインウィンドウの表示に失敗しました: show refused";
  const std::string restore = "[warn] メインウィンドウの最小化解除に失敗しました: unminimize refused";
  const std::string focus = "[warn] メインウィンドウのフォーカス設定に失敗しました: focus refused";
  const std::pair<std::set<std::string>, std::vector<std::string>> cases[] = {
      {{}, {}},
      {{"show"}, {show}},
      {{"unminimize"}, {restore}},
      {{"focus"}, {focus}},
      {{"show", "focus"}, {show, focus}},
      {{"show", "unminimize", "focus"}, {show, restore, focus}},
  };
  for (const auto& [failing, warnings] : cases) {
    SCOPED_TRACE(::testing::PrintToString(failing));
    RecordingWindow window;
    window.failing = failing;
    EXPECT_EQ(bring_forward(window), warnings);
    // The same three calls are expected in every case: a refused show must not keep the later
    // steps from being tried.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "unminimize", "focus"}));
  }
}

TEST(WindowActivationTest, ATrayClickTogglesTheWindow) {
  struct Case {
    const char* name;
    bool visible;
    std::set<std::string> failing;
    std::vector<std::string> calls;
  };
  // The last row has visible set to true and still expects no hide, because the failed question
  // hides that value from the caller.
  const Case cases[] = {
      {"visible: hide", true, {}, {"is_visible", "hide"}},
      {"hidden: bring forward", false, {}, {"is_visible", "show", "unminimize", "focus"}},
      {"failing hide is dropped", true, {"hide"}, {"is_visible", "hide"}},
      {"failures while showing are dropped", false, {"show", "focus"}, {"is_visible", "show", "unminimize", "focus"}},
      {"unanswered question: nothing", true, {"is_visible"}, {"is_visible"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window;
    window.visible = c.visible;
    window.failing = c.failing;
    toggle_from_tray(window);
    EXPECT_EQ(window.calls, c.calls);
  }
}

}  // namespace
}  // namespace tessera
