// Many callers at once on the commands that do their file work while holding
// the session. Run under ThreadSanitizer by scripts/tsan.sh as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "json/codec.h"
#include "vault/group_store.h"

namespace tessera {
namespace {
using testing::CommandTest;

using SessionConcurrencyTest = CommandTest;

// Threads mix reads, saves, exports, locks and unlocks on one shared state. An answer may be a
// success or the closed-session refusal, and the stored file must still decrypt to one whole group
// at the end.
TEST_F(SessionConcurrencyTest, ParallelReadsWritesExportsAndLocksKeepTheVaultWhole) {
  ok("set_master_password", R"({"password":"master"})");
  VaultKey key;
  ASSERT_TRUE(state_.with_session([&key](std::optional<VaultKey>& held) -> Status {
    // Reading *held needs an open session, which the password set just above has left. The copy
    // lets the threads reopen the session without a password.
    key = *held;
    return {};
  }));

  constexpr int kThreads = 6;
  constexpr int kRounds = 25;
  std::atomic<int> unexpected_answers{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it. The rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      const std::string groups =
          R"({"groups":[{"id":"g)" + std::to_string(t) + R"(","name":"n","columns":[],"rows":[]}]})";
      for (int round = 0; round < kRounds; ++round) {
        CommandAnswer answer;
        // Adding t shifts the threads against each other, so that in one round they run different
        // commands; only threads 0 and 5 coincide.
        switch ((t + round) % 5) {
          case 0:
            answer = call("get_groups");
            break;
          case 1:
            answer = call("save_groups", groups);
            break;
          case 2:
            // Exports are kept few: round % 10 == 2 meets this case for threads 0 and 5 in rounds
            // 2, 12 and 22, six exports in all.
            answer = round % 10 == 2 ? call("export_data", R"({"exportPassword":"e"})") : call("get_groups");
            break;
          case 3:
            answer = call("lock_app");
            break;
          default: {
            VaultKey copy = key;
            if (!state_.open_session(copy)) ++unexpected_answers;
            // This branch made no command answer, so it must skip the check below.
            continue;
          }
        }
        // A closed session is a legal answer here, since another thread may have locked it at any
        // moment.
        if (!answer.ok && answer.body != testing::kSessionText) {
          ++unexpected_answers;
          ADD_FAILURE() << answer.body;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(unexpected_answers.load(), 0);
  auto stored = load_groups(key);
  ASSERT_TRUE(stored) << stored.error().text();
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ(stored->front().id.rfind("g", 0), 0u);
  // The session is usable and in one of its two legal states.
  ok("lock_app");
  EXPECT_EQ(err("get_groups"), testing::kSessionText);
  VaultKey copy = key;
  ASSERT_TRUE(state_.open_session(copy));
  EXPECT_TRUE(call("get_groups").ok);
}

}  // namespace
}  // namespace tessera
