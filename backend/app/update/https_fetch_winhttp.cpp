// One HTTPS GET with WinHTTP: the system's trust store, TLS 1.2 or newer,
// redirects only to HTTPS, bounded waits, HTTP errors are failures.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "app/update/https_fetch.h"
#include "app/win32/wide_text.h"

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
// Lets the code build with SDK headers that lack the name; whether the running system accepts the
// flag is found out in https_get.
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

namespace tessera {
namespace {

// Bounds name resolution and connecting separately, while the receive value bounds each send and
// each wait for data. Neither limits the transfer as a whole, so a long download may go on as long
// as data keeps coming.
constexpr int kConnectTimeoutMs = 30'000;
constexpr int kReceiveTimeoutMs = 60'000;

// Lets unique_ptr close WinHTTP handles. In https_get they are declared session, connection,
// request, so they close in the reverse order, children before parents.
struct InternetHandle {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, InternetHandle>;

// Builds "what: reason" from the calling thread's last error, so it has to be called right after
// the function that failed.
Unexpected<std::string> failure(std::string_view what) {
  const DWORD error = ::GetLastError();
  if (error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST) {
    // WinHTTP's own codes are described by its module, not the system's table.
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the pointer, which is why a wchar_t** is cast here and LocalFree follows.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                         ::GetModuleHandleW(L"winhttp.dll"), error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    // If the module has no text for the code, the number itself is reported, so the message never
    // ends without a reason.
    return unexpected(std::string(what) + ": " +
                      (text.empty() ? "WinHTTP error " + std::to_string(error) : win32::narrow(text)));
  }
  return unexpected(std::string(what) + ": " + win32::describe_error(error));
}

// Reads the header as text and converts it. A header that is missing, does not fit the buffer or
// holds anything but digits gives no length, which the receiver must accept as "unknown".
std::optional<std::uint64_t> content_length(HINTERNET request) {
  wchar_t buffer[32] = {};
  DWORD size = sizeof buffer;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  std::uint64_t length = 0;
  bool digits = false;
  for (const wchar_t* c = buffer; *c != L'\0'; ++c) {
    if (*c < L'0' || *c > L'9') return std::nullopt;
    // Builds the value digit by digit: "307" goes 3, 30, 307.
    length = length * 10 + static_cast<std::uint64_t>(*c - L'0');
    digits = true;
  }
  // Tells an empty header, which has no length, from "0", which is a real length of zero.
  return digits ? std::optional<std::uint64_t>(length) : std::nullopt;
}

}  // namespace

// WinHTTP needs no process-wide set-up; the function exists so that callers can be the same on
// both platforms.
void initialise_https() {}

bool is_https_url(std::string_view url) {
  constexpr std::string_view kPrefix = "https://";
  return url.size() > kPrefix.size() && std::equal(kPrefix.begin(), kPrefix.end(), url.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

Expected<void, std::string> https_get(const std::string& url, const HttpsOptions& options, HttpsReceiver& receiver) {
  if (!is_https_url(url)) return unexpected("not an HTTPS address: " + url);
  // Only the system's store is trusted here; a test imports its authority into it.
  if (!options.authority_file.empty()) {
    return unexpected(std::string("a certificate authority file is not used on Windows: import it instead"));
  }
  const std::wstring wide_url = win32::widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks WinHttpCrackUrl to point into wide_url instead of
  // copying. The parts are therefore not terminated, must be read with their lengths, and are
  // valid only while wide_url lives.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return unexpected("not an HTTPS address: " + url);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  // The proxy the user set in Windows' settings, or found through PAC and
  // WPAD (the default proxy type reads only the WinHTTP machine setting).
  Handle session(::WinHttpOpen(L"Tessera", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return failure("WinHTTP could not start");
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!::WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
    // Systems without TLS 1.3 in WinHTTP refuse the pair; TLS 1.2 alone then.
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    if (!::WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
      return failure("TLS 1.2 is not available");
    }
  }
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  ::WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);
  ::WinHttpSetTimeouts(session.get(), kConnectTimeoutMs, kConnectTimeoutMs, kReceiveTimeoutMs, kReceiveTimeoutMs);

  // Only records host and port; the network is first used when the request is sent, so an
  // unreachable server shows up there.
  Handle connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return failure("cannot connect to " + win32::narrow(host));
  const wchar_t* accept[] = {L"*/*", nullptr};
  // WINHTTP_FLAG_SECURE is what makes this request use TLS; without it the exchange would be plain
  // HTTP even on the HTTPS port.
  Handle request(::WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER, accept,
                                      WINHTTP_FLAG_SECURE));
  if (!request) return failure("cannot make the request");
  // The session was opened without the asynchronous flag, so both calls block until the response
  // headers are in or a timeout ends the wait. Redirects are followed inside them.
  if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request.get(), nullptr)) {
    return failure("the request to " + url + " failed");
  }
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    return failure("no status from " + url);
  }
  // Only 200 is accepted, so even 204 or 206 is a failure. The check comes before on_start, so the
  // receiver hears nothing of a refused response.
  if (status != 200) return unexpected("the server answered HTTP " + std::to_string(status) + " for " + url);
  // Called before the first read, so an empty body still gives the receiver its start.
  if (auto started = receiver.on_start(content_length(request.get())); !started) return started;

  std::vector<std::uint8_t> buffer(64 * 1024);
  while (true) {
    // Looked at once before each read. A cancel that arrives while a call is blocking takes effect
    // only when that call returns.
    if (options.cancelled != nullptr && options.cancelled->load()) {
      return unexpected(std::string("the transfer was cancelled"));
    }
    DWORD read = 0;
    if (!::WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
      return failure("the transfer from " + url + " failed");
    }
    // A read that succeeds with zero bytes marks the end of the response.
    if (read == 0) break;
    // The span covers only the bytes just read, and the next read overwrites them, so a receiver
    // must copy what it wants to keep. With a 64 KiB buffer, a body of 150,000 bytes takes at
    // least three chunks.
    if (auto taken = receiver.on_chunk(std::span<const std::uint8_t>(buffer.data(), read)); !taken) return taken;
  }
  return {};
}

}  // namespace tessera
