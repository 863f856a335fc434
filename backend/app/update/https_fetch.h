#pragma once
// One HTTPS GET with libcurl: HTTPS only (redirects too), certificate and
// host name always verified, HTTP errors are failures.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/expected.h"

namespace tessera {

struct HttpsOptions {
  // A PEM file of the only authorities to trust; empty means the system's
  // store. Only test programs set it.
  std::string authority_file;
  // Set from another thread to abort the transfer.
  const std::atomic<bool>* cancelled = nullptr;
};

class HttpsReceiver {
 public:
  // Once, before any body byte, with the length the server announced.
  virtual Expected<void, std::string> on_start(std::optional<std::uint64_t> content_length) = 0;
  // Once per chunk as it arrives.
  virtual Expected<void, std::string> on_chunk(std::span<const std::uint8_t> chunk) = 0;

 protected:
  ~HttpsReceiver() = default;
};

// Call once on the main thread before any other thread exists.
void initialise_https();

bool is_https_url(std::string_view url);

Expected<void, std::string> https_get(const std::string& url, const HttpsOptions& options, HttpsReceiver& receiver);

}  // namespace tessera
