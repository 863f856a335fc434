// A page that asks again for an offer whose install is under way (after a
// lock loaded the page again) follows it: one download, the progress so far
// at once, later events only to the newest asker, the outcome to everyone.
#include "app/update/installs_under_way.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessera {
namespace {

using Joined = InstallsUnderWay::Joined;

// One asker: what it heard, as text, and the outcomes it was answered.
struct Asker {
  std::vector<std::string> heard;
  std::vector<std::string> answers;

  // Both callbacks hold this, so an Asker must stay alive and in place while the tracker may still
  // call it. The sink can already run inside join, which replays earlier progress to a follower.
  Joined ask(InstallsUnderWay& installs, std::int64_t rid) {
    InstallsUnderWay::EventSink sink = [this](const DownloadEvent& event) { heard.push_back(text(event)); };
    InstallsUnderWay::InstallDone done = [this](const Expected<void, std::string>& outcome) {
      answers.push_back(outcome ? "ok" : outcome.error());
    };
    return installs.join(rid, sink, done);
  }

  static std::string text(const DownloadEvent& event) {
    switch (event.kind) {
      case DownloadEvent::Kind::Started:
        // A download of unknown length has no content_length and is written as a question mark.
        return "started " + (event.content_length ? std::to_string(*event.content_length) : std::string("?"));
      case DownloadEvent::Kind::Progress:
        return "progress " + std::to_string(event.chunk_length);
      case DownloadEvent::Kind::Finished:
        return "finished";
    }
    // Reached only by a kind outside the enumerators; every listed kind returns from the switch.
    return "";
  }
};

const DownloadEvent kStarted{DownloadEvent::Kind::Started, 300, 0};
// The size is that of one piece, not a running total, so a listener has to add the pieces up.
DownloadEvent chunk(std::uint64_t size) { return {DownloadEvent::Kind::Progress, std::nullopt, size}; }
const DownloadEvent kFinished{DownloadEvent::Kind::Finished, std::nullopt, 0};

TEST(InstallsUnderWay, ALaterAskerFollowsTheInstallUnderWayFromWhereItStands) {
  InstallsUnderWay installs;
  Asker first;
  Asker second;
  ASSERT_EQ(first.ask(installs, 7), Joined::First);
  installs.event(7, kStarted);
  installs.event(7, chunk(100));
  installs.event(7, chunk(50));
  ASSERT_EQ(second.ask(installs, 7), Joined::Following);
  // The two earlier pieces, 100 and 50, arrive as a single progress event of 150, after the start
  // event with its length.
  EXPECT_EQ(second.heard, (std::vector<std::string>{"started 300", "progress 150"}));
  installs.event(7, chunk(150));
  installs.event(7, kFinished);
  // An empty outcome means success; finish is what answers the askers, not the Finished event
  // before it.
  installs.finish(7, {});
  // The second asker's sink took the place of the first one's, so the last piece and the end are
  // missing here, yet both askers get the outcome. The second heard 150 + 150, the full 300.
  EXPECT_EQ(first.heard, (std::vector<std::string>{"started 300", "progress 100", "progress 50"}));
  EXPECT_EQ(second.heard, (std::vector<std::string>{"started 300", "progress 150", "progress 150", "finished"}));
  EXPECT_EQ(first.answers, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(second.answers, (std::vector<std::string>{"ok"}));

  // Installed: a third asker is told so, hears nothing and waits for nothing.
  Asker third;
  EXPECT_EQ(third.ask(installs, 7), Joined::Installed);
  // A late event for an installed offer must reach nobody.
  installs.event(7, chunk(1));
  EXPECT_TRUE(third.heard.empty());
}

TEST(InstallsUnderWay, AFollowerOfAFinishedDownloadHearsItWholeAtOnce) {
  InstallsUnderWay installs;
  Asker first;
  Asker second;
  ASSERT_EQ(first.ask(installs, 1), Joined::First);
  installs.event(1, {DownloadEvent::Kind::Started, std::nullopt, 0});
  installs.event(1, chunk(20));
  installs.event(1, kFinished);
  ASSERT_EQ(second.ask(installs, 1), Joined::Following);
  // The replay keeps the order of a live download: start, summed progress, end. The install itself
  // is still open, as finish has not been called.
  EXPECT_EQ(second.heard, (std::vector<std::string>{"started ?", "progress 20", "finished"}));
}

TEST(InstallsUnderWay, AFailedInstallAnswersEveryAskerAndIsForgotten) {
  InstallsUnderWay installs;
  Asker first;
  Asker second;
  ASSERT_EQ(first.ask(installs, 3), Joined::First);
  ASSERT_EQ(second.ask(installs, 3), Joined::Following);
  EXPECT_TRUE(second.heard.empty()) << "nothing had started";
  installs.finish(3, unexpected(std::string("the download failed")));
  EXPECT_EQ(first.answers, (std::vector<std::string>{"the download failed"}));
  EXPECT_EQ(second.answers, (std::vector<std::string>{"the download failed"}));
  Asker again;
  // Success is remembered and answers Installed, whereas failure drops the entry, so the next
  // asker is First and has to start the download again.
  EXPECT_EQ(again.ask(installs, 3), Joined::First) << "a failed install is tried afresh";
}

TEST(InstallsUnderWay, OffersAreKeptApart) {
  InstallsUnderWay installs;
  Asker one;
  Asker two;
  ASSERT_EQ(one.ask(installs, 1), Joined::First);
  ASSERT_EQ(two.ask(installs, 2), Joined::First);
  installs.event(2, kStarted);
  installs.finish(2, {});
  // Offer 1 is still open: neither the start event nor the outcome of offer 2 may leak to its
  // asker.
  EXPECT_TRUE(one.heard.empty());
  EXPECT_TRUE(one.answers.empty());
  EXPECT_EQ(two.answers, (std::vector<std::string>{"ok"}));
}

}  // namespace
}  // namespace tessera
