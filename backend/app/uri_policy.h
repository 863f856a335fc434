#pragma once
// Which addresses the main view may show, and which are handed to the
// desktop's default handler instead.

#include <optional>
#include <string>
#include <string_view>

namespace tessera {

#ifdef _WIN32
// WebView2 serves it through WebResourceRequested; ".localhost" names never
// leave the machine.
inline constexpr std::string_view kAppOrigin = "https://tessera.localhost";
inline constexpr std::string_view kAppScheme = "https";
#else
inline constexpr std::string_view kAppOrigin = "tessera://localhost";
inline constexpr std::string_view kAppScheme = "tessera";
#endif
inline constexpr std::string_view kEntryPage = "index.html";

// True for the origin (tessera://localhost/; on Windows
// https://tessera.localhost/) and everything below it, nothing else
// (no other host, no port, no user info).
bool is_app_uri(std::string_view uri);

// A blob: address minted by the page itself (downloads of in-memory files).
bool is_app_blob_uri(std::string_view uri);

// The compiled-in file an app address names: the path without its leading
// "/", query or fragment, "index.html" for the root. Nothing for addresses
// outside the app or paths that try to climb out.
std::optional<std::string> app_asset_path(std::string_view uri);

// http, https, mailto and tel addresses (the scheme compared without case).
bool is_handed_to_desktop(std::string_view uri);

}  // namespace tessera
