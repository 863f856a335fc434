#include "app/update/update_client.h"

#include "app/messages.h"
#include "app/update/https_fetch.h"
#include "app/update/staged_program.h"
#include "app/update/update_manifest.h"
#include "json/codec.h"
#include "json/writer.h"

namespace tessera {
namespace {

constexpr std::size_t kManifestLimit = std::size_t{1024} * 1024;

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

// Hashes and stores the download as it arrives, and tells the page.
class ProgramReceiver final : public HttpsReceiver {
 public:
  ProgramReceiver(StagedProgram& staged, std::function<void(DownloadEvent)> emit)
      : staged_(staged), emit_(std::move(emit)) {}

  Expected<void, std::string> on_start(std::optional<std::uint64_t> length) override {
    emit_({DownloadEvent::Kind::Started, length, 0});
    return {};
  }
  Expected<void, std::string> on_chunk(std::span<const std::uint8_t> chunk) override {
    if (!digest.update(chunk)) return unexpected(std::string("BLAKE2b-512 failed"));
    if (auto written = staged_.write(chunk); !written) return written;
    emit_({DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
    return {};
  }

  Blake2b512 digest;

 private:
  StagedProgram& staged_;
  std::function<void(DownloadEvent)> emit_;
};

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
  if (offer.date)
    writer.string_value(*offer.date);
  else
    writer.null_value();
  writer.key("rawJson");
  writer.raw_value(offer.raw_json);
  writer.end_object();
  return writer.take_text();
}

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

UpdateClient::~UpdateClient() {
  cancelled_ = true;
  for (std::thread& worker : workers_) worker.join();
}

void UpdateClient::start_worker(std::function<void()> work) { workers_.emplace_back(std::move(work)); }

void UpdateClient::check(CheckDone done) {
  if (settings_.endpoint.empty() || !settings_.public_key) {
    post_([done = std::move(done)] { done(unexpected(std::string(messages::kUpdateNotConfigured))); });
    return;
  }
  const HttpsOptions options{environment_.authority_file, &cancelled_};
  start_worker([this, options, done = std::move(done)]() mutable {
    auto manifest = fetch_manifest(settings_.endpoint, options, environment_.platform);
    Expected<bool, std::string> newer = manifest ? offers_newer_version(manifest->version, environment_.running_version)
                                                 : Expected<bool, std::string>(unexpected(manifest.error()));
    post_([this, manifest = std::move(manifest), newer = std::move(newer), done = std::move(done)]() mutable {
      if (!newer) {
        done(unexpected(messages::kUpdateCheckFailed + newer.error()));
        return;
      }
      if (!*newer) {
        done(std::optional<UpdateOffer>{});
        return;
      }
      const std::int64_t rid = next_rid_++;
      offers_[rid] = Offered{manifest->url, manifest->signature};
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
  const Offered offered = found->second;
  const HttpsOptions options{environment_.authority_file, &cancelled_};
  start_worker([this, offered, options, on_event = std::move(on_event), done = std::move(done)]() mutable {
    auto finish = [this, &done](Expected<void, std::string> outcome) {
      post_([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    };
    auto emit = [this, on_event](DownloadEvent event) { post_([on_event, event] { on_event(event); }); };
    // A signature that cannot even be read stops the update before any download.
    auto signature = parse_minisign_signature_base64(offered.signature);
    if (!signature) return finish(unexpected(messages::kUpdateSignatureFailed + signature.error()));
    auto staged = StagedProgram::create(environment_.program_file);
    if (!staged) return finish(unexpected(messages::kUpdateInstallFailed + staged.error()));
    ProgramReceiver receiver(*staged, emit);
    if (auto fetched = https_get(offered.url, options, receiver); !fetched) {
      return finish(unexpected(messages::kUpdateDownloadFailed + fetched.error()));
    }
    emit({DownloadEvent::Kind::Finished, std::nullopt, 0});
    auto digest = receiver.digest.finish();
    if (!digest) return finish(unexpected(messages::kUpdateSignatureFailed + digest.error()));
    if (auto verified = verify_minisign(*settings_.public_key, *signature, *digest); !verified) {
      return finish(unexpected(messages::kUpdateSignatureFailed + verified.error()));
    }
    if (auto installed = staged->install(); !installed)
      return finish(unexpected(messages::kUpdateInstallFailed + installed.error()));
    finish({});
  });
}

void UpdateClient::release(std::int64_t rid) { offers_.erase(rid); }

}  // namespace tessera
