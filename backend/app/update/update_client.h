#pragma once
// The signed-update client: checks the manifest at the configured address,
// downloads the offered program with progress events, verifies its minisign
// signature against the configured key and only then installs it. What the
// signature's trusted comment vouches for (signed_release.h) must match the
// offer, the running version and this platform before any byte is fetched,
// and caps the download at the signed size.
//
// Every public member is called on the main thread, and every callback is
// delivered there, through the poster given at construction, in the order
// things happened. Network work runs on the client's own threads.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/update/download_event.h"
#include "app/update/installs_under_way.h"
#include "app/update/minisign.h"
#include "build_settings.h"
#include "core/expected.h"

namespace tessera {

struct UpdateSettings {
  std::string endpoint;  // empty: this build has no update server
  std::optional<MinisignPublicKey> public_key;
};

struct UpdateEnvironment {
  std::string running_version;
  std::string platform;                // manifest key, e.g. "linux-x86_64"
  std::filesystem::path program_file;  // what an installation replaces
  std::string authority_file;          // test programs only; empty otherwise
  // An update signed before the running build was made is an old one.
  std::uint64_t running_timestamp = kBuildTimestamp;
};

struct UpdateOffer {
  std::int64_t rid = 0;
  std::string version;
  std::string running_version;
  std::string notes;
  std::optional<std::string> date;
  std::string raw_json;
};

// The page's view of an offer and of a download event, as JSON.
std::string offer_json(const UpdateOffer& offer);
std::string download_event_json(const DownloadEvent& event);

class UpdateClient {
 public:
  using Task = std::function<void()>;
  using Poster = std::function<void(Task)>;
  using CheckDone = std::function<void(Expected<std::optional<UpdateOffer>, std::string>)>;
  using EventSink = std::function<void(const DownloadEvent&)>;
  using InstallDone = std::function<void(Expected<void, std::string>)>;

  UpdateClient(UpdateSettings settings, UpdateEnvironment environment, Poster post_to_main);
  ~UpdateClient();
  UpdateClient(const UpdateClient&) = delete;
  UpdateClient& operator=(const UpdateClient&) = delete;

  // Run on the client's thread once the verified download is in place at
  // the environment's program_file: on Windows the download is the installer,
  // and this runs it, provided the file still has the verified digest. Unset
  // where the download is the program itself.
  using InstalledRunner =
      std::function<Expected<void, std::string>(const std::filesystem::path&, const Blake2b512Digest&)>;
  void set_installed_runner(InstalledRunner runner) { run_installed_ = std::move(runner); }

  void check(CheckDone done);
  // Asking again for an offer whose install is under way follows that install
  // (installs_under_way.h); asking for one installed already answers at once.
  void download_and_install(std::int64_t rid, EventSink on_event, InstallDone done);
  void release(std::int64_t rid);

 private:
  struct Offered {
    std::string version;
    std::string url;
    std::string signature;
  };

  void start_worker(std::function<void()> work);

  UpdateSettings settings_;
  UpdateEnvironment environment_;
  Poster post_;
  InstalledRunner run_installed_;
  std::int64_t next_rid_ = 1;
  std::map<std::int64_t, Offered> offers_;  // main thread only
  InstallsUnderWay installs_;               // main thread only
  std::atomic<bool> cancelled_{false};
  std::vector<std::thread> workers_;
};

}  // namespace tessera
