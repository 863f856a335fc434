#include "app/config_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <thread>

namespace tessera {
namespace {

TEST(ConfigThreadTest, WorkRunsOnItsOwnThreadWithAnEightMebibyteStack) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id worker;
  std::size_t stack_size = 0;
  auto ran = run_on_config_thread([&] {
    worker = std::this_thread::get_id();
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_NE(worker, caller);
  EXPECT_GE(stack_size, kConfigThreadStack);
  EXPECT_EQ(kConfigThreadStack, 8u * 1024 * 1024);
}

// The caller waits: whatever the work wrote is there when the call returns.
TEST(ConfigThreadTest, TheCallerSeesTheWorksResult) {
  std::vector<int> results;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(run_on_config_thread([&] { results.push_back(round * round); }));
  }
  EXPECT_EQ(results, (std::vector<int>{0, 1, 4}));
}

// Start-up then reports the missing result and ends with its own status,
// instead of the process being aborted.
TEST(ConfigThreadTest, WorkThatThrowsEndsWithoutTakingTheProcessDown) {
  bool started = false;
  auto ran = run_on_config_thread([&] {
    started = true;
    throw std::runtime_error("the configuration could not be built");
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace tessera
