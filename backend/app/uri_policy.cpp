/*
 * Sorts addresses by plain text comparison, without a URL parser and without keeping state. The
 * app and blob tests and the asset lookup share one helper that strips the app origin and hands
 * back the rest, so they agree on what counts as the app's own. The desktop test looks at the
 * scheme alone.
 */
#include "app/uri_policy.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tessera {
namespace {

bool equal_without_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view scheme_of(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  // Rejecting a leading colon as well keeps the scheme non-empty, which front() below relies on.
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = uri.substr(0, colon);
  const bool well_formed =
      std::isalpha(static_cast<unsigned char>(scheme.front())) && std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
  return well_formed ? scheme : std::string_view{};
}

// What follows "tessera://localhost" when the address is one of ours.
std::optional<std::string_view> app_remainder(std::string_view uri) {
  if (uri.size() < kAppOrigin.size() || !equal_without_case(uri.substr(0, kAppOrigin.size()), kAppOrigin)) {
    return std::nullopt;
  }
  const std::string_view rest = uri.substr(kAppOrigin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  return rest;
}

}  // namespace

bool is_app_uri(std::string_view uri) { return app_remainder(uri).has_value(); }

bool is_app_blob_uri(std::string_view uri) {
  constexpr std::string_view kBlob = "blob:";
  if (uri.size() < kBlob.size() || !equal_without_case(uri.substr(0, kBlob.size()), kBlob)) return false;
  const auto rest = app_remainder(uri.substr(kBlob.size()));
  // The bare origin or a lone "/" is not enough; something must follow the slash.
  return rest.has_value() && rest->size() > 1 && rest->front() == '/';
}

std::optional<std::string> app_asset_path(std::string_view uri) {
  auto rest = app_remainder(uri);
  if (!rest) return std::nullopt;
  std::string_view path = *rest;
  // find gives npos, the largest value, for an absent mark, so min picks the earlier one or keeps
  // everything: "/a.js?v=1#x" is cut at 5, leaving "/a.js".
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return std::string(kEntryPage);
  // Assets are looked up by name in memory, so climbing is harmless; refusing
  // it keeps names unambiguous.
  if (path.find("..") != std::string_view::npos || path.find('\\') != std::string_view::npos ||
      path.find('%') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(path);
}

// On Windows the app's own origin is https, so this is true for it too; is_app_uri tells them
// apart.
bool is_handed_to_desktop(std::string_view uri) {
  constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
  const std::string_view scheme = scheme_of(uri);
  if (scheme.empty()) return false;
  return std::any_of(kSchemes.begin(), kSchemes.end(),
                     [scheme](std::string_view known) { return equal_without_case(known, scheme); });
}

}  // namespace tessera
