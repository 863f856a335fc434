#pragma once
// The installs of offered updates, under way or done, by offer id. Every
// lock loads the page again in a fresh process, and the answer to an
// install asked for by the page before goes nowhere; the fresh page still
// has the offer, and asking for it again must follow the install under way,
// not start a second download. A follower hears at once how far the
// download has come (its start, the bytes so far, its end), then every later
// event, and the outcome along with everyone who asked before it.
//
// Main thread only: the update client delivers the download's events and its
// outcome here, in order, on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/update/download_event.h"
#include "core/expected.h"

namespace tessera {

class InstallsUnderWay {
 public:
  using EventSink = std::function<void(const DownloadEvent&)>;
  using InstallDone = std::function<void(Expected<void, std::string>)>;

  enum class Joined {
    First,      // nothing under way for this offer: the caller starts the install
    Following,  // an install is under way: the caller hears it from here on
    Installed,  // the offer is installed already: the caller is answered at once
  };

  // On Installed, `done` is left to the caller, which answers it as it
  // answers everything: through the main loop.
  Joined join(std::int64_t rid, EventSink& sink, InstallDone& done);
  void event(std::int64_t rid, const DownloadEvent& event);
  // A failed install is forgotten, so asking again tries afresh.
  void finish(std::int64_t rid, const Expected<void, std::string>& outcome);

 private:
  struct Install {
    EventSink sink;
    std::vector<InstallDone> waiting;
    std::optional<DownloadEvent> started;
    std::uint64_t received = 0;
    bool downloaded = false;
    bool installed = false;
  };
  static void tell_so_far(const Install& install, const EventSink& sink);

  std::map<std::int64_t, Install> installs_;
};

}  // namespace tessera
