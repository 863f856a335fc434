/*
 * Runs the update from manifest to installed file, with network and disk work on worker threads
 * and results posted back to the main thread. A check fetches the manifest and, if its version is
 * newer, stores the offer under a numeric id that the caller later passes to
 * download_and_install(). That worker verifies the signed comment, streams the body through a
 * receiver that hashes and stages it, then verifies the digest before installing. The offer table
 * and the install bookkeeping are touched in main-thread calls and posted tasks, which is why they
 * have no lock.
 */
#include "app/update/update_client.h"

#include "app/messages.h"
#include "app/update/https_fetch.h"
#include "app/update/signed_release.h"
#include "app/update/staged_program.h"
#include "app/update/update_manifest.h"
#include "json/codec.h"
#include "json/writer.h"

namespace tessera {
namespace {

constexpr std::size_t kManifestLimit = std::size_t{1024} * 1024;

// Collects the manifest in memory up to kManifestLimit. The announced length is optional and may
// be wrong, so on_chunk() counts again what really arrives.
class TextReceiver final : public HttpsReceiver {
 public:
  Expected<void, std::string> on_start(std::optional<std::uint64_t> length) override {
    if (length && *length > kManifestLimit) return unexpected(std::string("the manifest is too large"));
    return {};
  }
  Expected<void, std::string> on_chunk(std::span<const std::uint8_t> chunk) override {
    if (text.size() + chunk.size() > kManifestLimit) return unexpected(std::string("the manifest is too large"));
    text.append(chunk.begin(), chunk.end());
    return {};
  }
  std::string text;
};

// Hashes and stores the download as it arrives, and tells the page. Nothing
// beyond the signed size reaches the disk: a longer body is refused with the
// chunk that would pass it, before that chunk is written.
class ProgramReceiver final : public HttpsReceiver {
 public:
  // The staged file is held by reference and must outlive this receiver.
  ProgramReceiver(StagedProgram& staged, std::uint64_t signed_size, std::function<void(DownloadEvent)> emit)
      : staged_(staged), signed_size_(signed_size), emit_(std::move(emit)) {}

  Expected<void, std::string> on_start(std::optional<std::uint64_t> length) override {
    // A length equal to the signed size passes, and so does a smaller or missing one; a body that
    // turns out short is caught after the fetch by comparing received() with the signed size.
    if (length && *length > signed_size_) return unexpected(too_large(*length));
    emit_({DownloadEvent::Kind::Started, length, 0});
    return {};
  }
  Expected<void, std::string> on_chunk(std::span<const std::uint8_t> chunk) override {
    // received_ never exceeds signed_size_, so this subtraction cannot wrap, whereas adding the
    // chunk size first could. With 1000 bytes signed and 900 received, a chunk of 100 passes and
    // one of 101 is refused.
    if (chunk.size() > signed_size_ - received_) return unexpected(too_large(received_ + chunk.size()));
    received_ += chunk.size();
    if (!digest.update(chunk)) return unexpected(std::string("BLAKE2b-512 failed"));
    if (auto written = staged_.write(chunk); !written) return written;
    // The event carries this chunk's size, not a running total, and goes out after the bytes were
    // written.
    emit_({DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
    return {};
  }
  std::uint64_t received() const { return received_; }

  Blake2b512 digest;

 private:
  std::string too_large(std::uint64_t length) const {
    return "the download of at least " + std::to_string(length) + " bytes is larger than its signed size of " +
           std::to_string(signed_size_);
  }

  StagedProgram& staged_;
  std::uint64_t signed_size_;
  std::uint64_t received_ = 0;
  std::function<void(DownloadEvent)> emit_;
};

// Fetches and parses the manifest for one platform. The download address comes from the manifest,
// so it is checked for HTTPS here, before an offer can be made from it.
Expected<UpdateManifest, std::string> fetch_manifest(const std::string& endpoint, const HttpsOptions& options,
                                                     const std::string& platform) {
  TextReceiver receiver;
  if (auto fetched = https_get(endpoint, options, receiver); !fetched) return forward_error(std::move(fetched));
  auto manifest = parse_update_manifest(receiver.text, platform);
  if (!manifest) return manifest;
  if (!is_https_url(manifest->url)) return unexpected("the download address is not HTTPS: " + manifest->url);
  return manifest;
}

}  // namespace

std::string offer_json(const UpdateOffer& offer) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("rid");
  writer.signed_value(offer.rid);
  writer.key("version");
  writer.string_value(offer.version);
  writer.key("currentVersion");
  writer.string_value(offer.running_version);
  writer.key("notes");
  writer.string_value(offer.notes);
  writer.key("date");
  // A missing date is written as null rather than left out, so the key is present either way.
  if (offer.date)
    writer.string_value(*offer.date);
  else
    writer.null_value();
  writer.key("rawJson");
  // The manifest is already JSON text, so it goes in as a nested value and not as a quoted string.
  writer.raw_value(offer.raw_json);
  writer.end_object();
  return writer.take_text();
}

// The members after "kind" depend on the event: a start has "contentLength", null if the server
// announced none, progress has "chunkLength", and a finish has nothing more.
std::string download_event_json(const DownloadEvent& event) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("kind");
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      writer.string_value("started");
      writer.key("contentLength");
      if (event.content_length)
        writer.unsigned_value(*event.content_length);
      else
        writer.null_value();
      break;
    case DownloadEvent::Kind::Progress:
      writer.string_value("progress");
      writer.key("chunkLength");
      writer.unsigned_value(event.chunk_length);
      break;
    case DownloadEvent::Kind::Finished:
      writer.string_value("finished");
      break;
  }
  writer.end_object();
  return writer.take_text();
}

UpdateClient::UpdateClient(UpdateSettings settings, UpdateEnvironment environment, Poster post_to_main)
    : settings_(std::move(settings)), environment_(std::move(environment)), post_(std::move(post_to_main)) {}

// Workers capture this object and hold the address of cancelled_, so they must end before the
// members go. The flag reaches them through the HTTPS options; a worker past its download runs its
// remaining steps, including the installed runner, while join() waits.
UpdateClient::~UpdateClient() {
  cancelled_ = true;
  for (std::thread& worker : workers_) worker.join();
}

// Threads stay in workers_ until the destructor joins them, since destroying a joinable
// std::thread ends the process.
void UpdateClient::start_worker(std::function<void()> work) { workers_.emplace_back(std::move(work)); }

void UpdateClient::check(CheckDone done) {
  if (settings_.endpoint.empty() || !settings_.public_key) {
    // Even this immediate refusal is posted, so the caller gets it by the same route as an answer
    // from the worker.
    post_([done = std::move(done)] { done(unexpected(std::string(messages::kUpdateNotConfigured))); });
    return;
  }
  const HttpsOptions options{environment_.authority_file, &cancelled_};
  start_worker([this, options, done = std::move(done)]() mutable {
    auto manifest = fetch_manifest(settings_.endpoint, options, environment_.platform);
    // A fetch error is carried over into newer, so the posted task has one error to test. When
    // newer holds a value, the manifest does too, which makes the dereferences below valid.
    Expected<bool, std::string> newer = manifest ? offers_newer_version(manifest->version, environment_.running_version)
                                                 : Expected<bool, std::string>(unexpected(manifest.error()));
    post_([this, manifest = std::move(manifest), newer = std::move(newer), done = std::move(done)]() mutable {
      if (!newer) {
        done(unexpected(messages::kUpdateCheckFailed + newer.error()));
        return;
      }
      if (!*newer) {
        // An empty offer means the check worked and found nothing newer; it is not an error.
        done(std::optional<UpdateOffer>{});
        return;
      }
      // This runs in the posted task, not on the worker, as next_rid_ and offers_ belong to the
      // main thread. Ids count up from 1 and are not reused after release().
      const std::int64_t rid = next_rid_++;
      offers_[rid] = Offered{manifest->version, manifest->url, manifest->signature};
      done(std::optional<UpdateOffer>(UpdateOffer{rid, manifest->version, environment_.running_version, manifest->notes,
                                                  manifest->pub_date, manifest->raw_json}));
    });
  });
}

void UpdateClient::download_and_install(std::int64_t rid, EventSink on_event, InstallDone done) {
  const auto found = offers_.find(rid);
  if (found == offers_.end()) {
    post_([done = std::move(done)] {
      done(unexpected(std::string(messages::kUpdateDownloadFailed) + "no update is known by that id"));
    });
    return;
  }
  // Only the first request for an id goes on to start a worker; the other two cases return here.
  switch (installs_.join(rid, on_event, done)) {
    case InstallsUnderWay::Joined::Following:
      return;
    case InstallsUnderWay::Joined::Installed:
      post_([done = std::move(done)] { done({}); });
      return;
    case InstallsUnderWay::Joined::First:
      break;
  }
  // The worker gets its own copy, because release() may erase the map entry on the main thread
  // while the download runs.
  const Offered offered = found->second;
  const HttpsOptions options{environment_.authority_file, &cancelled_};
  start_worker([this, rid, offered, options] {
    // The outcome takes the same poster as the events, so it is posted after the progress that led
    // to it.
    auto finish = [this, rid](Expected<void, std::string> outcome) {
      post_([this, rid, outcome = std::move(outcome)] { installs_.finish(rid, outcome); });
    };
    auto emit = [this, rid](DownloadEvent event) { post_([this, rid, event] { installs_.event(rid, event); }); };
    // A signature that cannot even be read, or that vouches for another
    // product, version or platform, stops the update before any download.
    auto signature = parse_minisign_signature_base64(offered.signature);
    if (!signature) return finish(unexpected(messages::kUpdateSignatureFailed + signature.error()));
    // The trusted comment is verified before it is parsed, so the version, platform and size used
    // below come from signed text.
    if (auto vouched = verify_minisign_comment(*settings_.public_key, *signature); !vouched) {
      return finish(unexpected(messages::kUpdateSignatureFailed + vouched.error()));
    }
    auto release = parse_signed_release(signature->trusted_comment);
    if (!release) return finish(unexpected(messages::kUpdateSignatureFailed + release.error()));
    if (auto bound = check_signed_release(*release, offered.version, environment_.running_version,
                                          environment_.platform, environment_.running_timestamp);
        !bound) {
      return finish(unexpected(messages::kUpdateSignatureFailed + bound.error()));
    }
    // The staged file belongs to this lambda, so each early return below deletes it through its
    // destructor, unless install() has already moved it into place.
    auto staged = StagedProgram::create(environment_.program_file);
    if (!staged) return finish(unexpected(messages::kUpdateInstallFailed + staged.error()));
    ProgramReceiver receiver(*staged, release->size, emit);
    if (auto fetched = https_get(offered.url, options, receiver); !fetched) {
      return finish(unexpected(messages::kUpdateDownloadFailed + fetched.error()));
    }
    // Longer bodies were refused chunk by chunk, so this catches short ones, such as 990 bytes of
    // a signed 1000.
    if (receiver.received() != release->size) {
      return finish(unexpected(messages::kUpdateDownloadFailed + std::string("the download has ") +
                               std::to_string(receiver.received()) + " bytes instead of its signed " +
                               std::to_string(release->size)));
    }
    // This reports the end of the download, not of the update: verification and installation can
    // still fail, and that is told through finish().
    emit({DownloadEvent::Kind::Finished, std::nullopt, 0});
    auto digest = receiver.digest.finish();
    if (!digest) return finish(unexpected(messages::kUpdateSignatureFailed + digest.error()));
    // The digest was built from the same chunks that were written to the staged file. It has to
    // match the signature before install() may touch the program's path.
    if (auto verified = verify_minisign(*settings_.public_key, *signature, *digest); !verified) {
      return finish(unexpected(messages::kUpdateSignatureFailed + verified.error()));
    }
    if (auto installed = staged->install(); !installed)
      return finish(unexpected(messages::kUpdateInstallFailed + installed.error()));
    // The digest goes along so that the runner can compare the file on disk with what was
    // verified.
    if (run_installed_) {
      if (auto ran = run_installed_(environment_.program_file, *digest); !ran)
        return finish(unexpected(messages::kUpdateInstallFailed + ran.error()));
    }
    finish({});
  });
}

// An unknown id is ignored. An install under way keeps going on its own copy of the offer, but a
// later request for this id is answered as unknown.
void UpdateClient::release(std::int64_t rid) { offers_.erase(rid); }

}  // namespace tessera
