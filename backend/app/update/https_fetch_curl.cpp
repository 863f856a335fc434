/*
 * Fetches one HTTPS address with libcurl and streams the body to an HttpsReceiver. https_get
 * configures a handle and blocks in curl_easy_perform, during which libcurl calls receive_body for
 * data and report_progress for cancellation. The callbacks share a Transfer on https_get's stack,
 * which records whether the receiver has been started and any error it gave. That error is what
 * the caller sees, in place of libcurl's own report of a failed write.
 */
#include "app/update/https_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tessera {
namespace {

struct Transfer {
  CURL* handle = nullptr;
  HttpsReceiver* receiver = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  bool started = false;
  std::string receiver_error;
};

// Announces the start at most once. It waits for the first body bytes because the headers, and
// with them the length, are known by then; libcurl gives -1 when the server named none, which
// becomes an empty optional.
Expected<void, std::string> start_once(Transfer& transfer) {
  if (transfer.started) return {};
  // Set before the receiver is called, so a start that fails is not tried again.
  transfer.started = true;
  curl_off_t length = -1;
  std::optional<std::uint64_t> announced;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    announced = static_cast<std::uint64_t>(length);
  }
  return transfer.receiver->on_start(announced);
}

size_t receive_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  auto started = start_once(transfer);
  if (!started) {
    // libcurl can carry only a number back, so the text is left in the Transfer. Returning 0 for a
    // chunk that is not empty makes libcurl abort the transfer.
    transfer.receiver_error = std::move(started).error();
    return 0;
  }
  auto taken = transfer.receiver->on_chunk({reinterpret_cast<const std::uint8_t*>(data), length});
  if (!taken) {
    transfer.receiver_error = std::move(taken).error();
    return 0;
  }
  return length;
}

// libcurl calls this regularly, even while no data arrives; a result other than zero aborts with
// CURLE_ABORTED_BY_CALLBACK.
int report_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<const Transfer*>(user);
  return transfer.cancelled != nullptr && transfer.cancelled->load() ? 1 : 0;
}

// curl_easy_setopt is variadic and converts nothing, so each value must already have the type
// libcurl reads: hence 1L and not 1, and the typed null pointer for CURLOPT_CAPATH.
template <class T>
bool set(CURL* handle, CURLoption option, T value) {
  return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

}  // namespace

void initialise_https() { curl_global_init(CURL_GLOBAL_DEFAULT); }

bool is_https_url(std::string_view url) {
  constexpr std::string_view kPrefix = "https://";
  return url.size() > kPrefix.size() && std::equal(kPrefix.begin(), kPrefix.end(), url.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

Expected<void, std::string> https_get(const std::string& url, const HttpsOptions& options, HttpsReceiver& receiver) {
  if (!is_https_url(url)) return unexpected("not an HTTPS address: " + url);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return unexpected(std::string("libcurl could not start a transfer"));
  Transfer transfer{handle.get(), &receiver, options.cancelled, false, {}};
  // Zeroed so that an empty first character later shows that libcurl wrote no detail.
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  // The chain stops at the first option refused, and nothing is then sent. CURLOPT_NOPROGRESS must
  // be 0 or report_progress would not be called, and the low-speed pair ends a transfer that stays
  // under 1 byte a second for 60 seconds.
  const bool configured = set(h, CURLOPT_URL, url.c_str()) && set(h, CURLOPT_PROTOCOLS_STR, "https") &&
                          set(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") && set(h, CURLOPT_FOLLOWLOCATION, 1L) &&
                          set(h, CURLOPT_MAXREDIRS, 5L) && set(h, CURLOPT_SSL_VERIFYPEER, 1L) &&
                          set(h, CURLOPT_SSL_VERIFYHOST, 2L) && set(h, CURLOPT_FAILONERROR, 1L) &&
                          set(h, CURLOPT_NOSIGNAL, 1L) && set(h, CURLOPT_CONNECTTIMEOUT, 30L) &&
                          // A stalled transfer ends instead of hanging the update dialog forever.
                          set(h, CURLOPT_LOW_SPEED_LIMIT, 1L) && set(h, CURLOPT_LOW_SPEED_TIME, 60L) &&
                          set(h, CURLOPT_USERAGENT, "Tessera") && set(h, CURLOPT_ERRORBUFFER, error_buffer) &&
                          set(h, CURLOPT_WRITEFUNCTION, receive_body) && set(h, CURLOPT_WRITEDATA, &transfer) &&
                          set(h, CURLOPT_NOPROGRESS, 0L) && set(h, CURLOPT_XFERINFOFUNCTION, report_progress) &&
                          set(h, CURLOPT_XFERINFODATA, &transfer);
  if (!configured) return unexpected(std::string("libcurl refused the transfer settings"));
  if (!options.authority_file.empty()) {
    // The test authority replaces the system's store instead of joining it.
    if (!set(h, CURLOPT_CAINFO, options.authority_file.c_str()) ||
        !set(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr))) {
      return unexpected(std::string("libcurl refused the test certificate authority"));
    }
  }
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // The receiver's own text comes first, because libcurl would describe the same failure only as
    // a write error.
    if (!transfer.receiver_error.empty()) return unexpected(std::move(transfer.receiver_error));
    if (code == CURLE_ABORTED_BY_CALLBACK) return unexpected(std::string("the transfer was cancelled"));
    std::string text = curl_easy_strerror(code);
    if (error_buffer[0] != '\0') text += std::string(" (") + error_buffer + ")";
    return unexpected(std::move(text));
  }
  // An empty body never reaches the write callback.
  return start_once(transfer);
}

}  // namespace tessera
