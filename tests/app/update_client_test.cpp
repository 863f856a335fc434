// The update client's answers that need no server; the HTTPS paths are
// exercised against a loopback server by e2e/desktop/04-updates.test.mjs.
#include "app/update/update_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace tessera {
namespace {

// Stands in for the main loop: tasks wait here until the test runs them.
struct TaskQueue {
  std::deque<UpdateClient::Task> tasks;
  UpdateClient::Poster poster() {
    // The poster keeps a pointer to this queue, so the queue must outlive the client. The tests
    // declare it first, and it is therefore destroyed last.
    return [this](UpdateClient::Task task) { tasks.push_back(std::move(task)); };
  }
  void run_all() {
    while (!tasks.empty()) {
      // The task leaves the queue before it runs. Anything it posts goes to the back and is still
      // run by this loop.
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
};

UpdateEnvironment environment() { return {"0.1.6", "linux-x86_64", "/nonexistent/tessera", ""}; }

TEST(UpdateClientTest, ABuildWithoutAServerOffersNothingAndSaysWhy) {
  TaskQueue main_loop;
  UpdateClient client({}, environment(), main_loop.poster());
  std::string failure;
  client.check([&](Expected<std::optional<UpdateOffer>, std::string> outcome) {
    // This returns from the lambda only. After an unexpected success failure stays empty, and the
    // comparison below fails as well.
    ASSERT_FALSE(outcome);
    failure = outcome.error();
  });
  EXPECT_TRUE(failure.empty()) << "answered before the main loop ran";
  main_loop.run_all();
  EXPECT_EQ(failure, "更新サーバーが設定されていません");
}

TEST(UpdateClientTest, AnUnknownUpdateCannotBeInstalled) {
  TaskQueue main_loop;
  UpdateClient client({}, environment(), main_loop.poster());
  int events = 0;
  std::string failure;
  // No check has offered anything, so id 3 is unknown. Releasing it must do no harm, and the
  // download must answer through its last callback without reporting an event.
  client.release(3);
  client.download_and_install(
      3, [&](const DownloadEvent&) { ++events; },
      [&](Expected<void, std::string> outcome) {
        ASSERT_FALSE(outcome);
        failure = outcome.error();
      });
  main_loop.run_all();
  EXPECT_EQ(events, 0);
  EXPECT_NE(failure.find("no update is known by that id"), std::string::npos) << failure;
}

TEST(UpdateClientTest, OffersAndEventsReachThePageAsJson) {
  // The newline and quotation marks in the notes must come out escaped, while the raw JSON is
  // embedded as an object and not as a quoted string. A missing date is written as null.
  const UpdateOffer offer{4, "0.2.0", "0.1.6", "修正\n\"引用\"", std::nullopt, R"({"version":"0.2.0"})"};
  EXPECT_EQ(offer_json(offer),
            R"({"rid":4,"version":"0.2.0","currentVersion":"0.1.6","notes":"修正\n\"引用\"","date":null,)"
            R"("rawJson":{"version":"0.2.0"}})");
  UpdateOffer dated = offer;
  dated.date = "2025-01-02T03:04:05Z";
  EXPECT_NE(offer_json(dated).find(R"("date":"2025-01-02T03:04:05Z")"), std::string::npos);

  // Only the fields that belong to a kind are written: the zero chunk length of a started event
  // does not appear, but its unknown content length does, as null.
  const std::pair<DownloadEvent, const char*> events[] = {
      {{DownloadEvent::Kind::Started, 1234, 0}, R"({"kind":"started","contentLength":1234})"},
      {{DownloadEvent::Kind::Started, std::nullopt, 0}, R"({"kind":"started","contentLength":null})"},
      {{DownloadEvent::Kind::Progress, std::nullopt, 16384}, R"({"kind":"progress","chunkLength":16384})"},
      {{DownloadEvent::Kind::Finished, std::nullopt, 0}, R"({"kind":"finished"})"},
  };
  for (const auto& [event, json] : events) {
    SCOPED_TRACE(json);
    EXPECT_EQ(download_event_json(event), json);
  }
}

}  // namespace
}  // namespace tessera
