/*
 * Keeps one record per offer id, so that a repeated request for an offer attaches to its record
 * instead of starting over. join opens a record or attaches to one, event adds to its progress and
 * passes the event on to the current sink, and finish answers the waiting callbacks and either
 * marks the record installed or erases it. Events and outcomes for an id without a record are
 * ignored.
 */
#include "app/update/installs_under_way.h"

#include <utility>

namespace tessera {

InstallsUnderWay::Joined InstallsUnderWay::join(std::int64_t rid, EventSink& sink, InstallDone& done) {
  const auto found = installs_.find(rid);
  if (found == installs_.end()) {
    Install install;
    install.sink = std::move(sink);
    install.waiting.push_back(std::move(done));
    installs_.emplace(rid, std::move(install));
    return Joined::First;
  }
  Install& install = found->second;
  if (install.installed) return Joined::Installed;
  // The page that asked before is gone (a lock loaded the page again): its
  // sink would talk to nobody.
  tell_so_far(install, sink);
  install.sink = std::move(sink);
  install.waiting.push_back(std::move(done));
  return Joined::Following;
}

void InstallsUnderWay::tell_so_far(const Install& install, const EventSink& sink) {
  if (!install.started) return;
  sink(*install.started);
  // The sum goes out as one event: after chunks of 100 and 50 bytes, a follower gets a single
  // Progress of 150.
  if (install.received > 0) sink({DownloadEvent::Kind::Progress, std::nullopt, install.received});
  if (install.downloaded) sink({DownloadEvent::Kind::Finished, std::nullopt, 0});
}

void InstallsUnderWay::event(std::int64_t rid, const DownloadEvent& event) {
  const auto found = installs_.find(rid);
  if (found == installs_.end()) return;
  Install& install = found->second;
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      install.started = event;
      break;
    case DownloadEvent::Kind::Progress:
      install.received += event.chunk_length;
      break;
    case DownloadEvent::Kind::Finished:
      install.downloaded = true;
      break;
  }
  if (install.sink) install.sink(event);
}

void InstallsUnderWay::finish(std::int64_t rid, const Expected<void, std::string>& outcome) {
  const auto found = installs_.find(rid);
  if (found == installs_.end()) return;
  // The callbacks are moved out before the record changes or is erased, so one that calls join
  // again meets the settled state and cannot disturb the loop below.
  std::vector<InstallDone> waiting = std::move(found->second.waiting);
  found->second.waiting.clear();
  if (outcome) {
    found->second.installed = true;
    found->second.sink = nullptr;
  } else {
    installs_.erase(found);
  }
  for (InstallDone& done : waiting) done(outcome);
}

}  // namespace tessera
