/*
 * Gives command tests a gtest fixture that sends text commands through dispatch() to an AppState
 * over a temporary data folder, with a recorder in place of the shell. Tests use call(), or ok()
 * and err(), which also check the outcome and hand back the answer's body.
 */
#pragma once
// A command surface over a throw-away profile, as the program assembles it.

#include <gtest/gtest.h>

#include <string>

#include "commands/dispatch.h"
#include "temp_profile.h"

namespace tessera::testing {

class RecordingShell final : public ShellControl {
 public:
  Status request_relaunch() override {
    // Counted before the refusal, so a test can tell that a relaunch was asked for although it
    // failed.
    ++relaunch_requests;
    return unexpected(VaultError::other("relaunch refused in tests"));
  }
  int relaunch_requests = 0;
};

class CommandTest : public ::testing::Test {
 protected:
  CommandAnswer call(std::string_view command, std::string_view arguments = "{}") {
    return dispatch(context_, command, arguments);
  }
  // The success value, failing the test when the command failed.
  std::string ok(std::string_view command, std::string_view arguments = "{}") {
    CommandAnswer answer = call(command, arguments);
    EXPECT_TRUE(answer.ok) << command << " failed: " << answer.body;
    return answer.body;
  }
  std::string err(std::string_view command, std::string_view arguments = "{}") {
    CommandAnswer answer = call(command, arguments);
    EXPECT_FALSE(answer.ok) << command << " succeeded: " << answer.body;
    return answer.body;
  }

  // Members are built in this order and destroyed in reverse: the profile is selected before the
  // state exists and outlives it, and context_ needs state_ and shell_ first.
  TempProfile profile_;
  AppState state_;
  RecordingShell shell_;
  CommandContext context_{state_, shell_, "0.1.6"};
};

inline const std::string kSessionText = "認証セッションが無効またはロックされています";
inline const std::string kMismatchText = "マスターパスワードが一致しません";
inline const std::string kBrokenText = "その他のエラー: セッションロックの取得に失敗しました";

}  // namespace tessera::testing
