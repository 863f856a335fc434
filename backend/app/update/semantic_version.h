#pragma once
// Semantic versions (MAJOR.MINOR.PATCH, optional pre-release and build parts)
// and their precedence, to decide whether an offered update is newer.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
  std::string build;                    // ignored by precedence
};

// Strict: numbers without leading zeros, identifiers of [0-9A-Za-z-], no
// empty parts. A leading "v" is accepted, as release tags often carry one.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence; build metadata plays no part, a pre-release sorts before its
// release.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tessera
