/*
 * Parses version text strictly and orders two parsed versions. The parser cuts the build part off
 * the end, then the pre-release, and what remains must be exactly three numbers; any violation
 * gives nullopt. compare_precedence relies on this strictness, since pre-release identifiers
 * without leading zeros can be compared as digit strings of any length.
 */
#include "app/update/semantic_version.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tessera {
namespace {

// The cast is needed because std::isalnum is undefined for negative values, which a plain char can
// hold.
bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }
bool is_all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0" is accepted and "01" is not. A number beyond 64 bits, such as 18446744073709551616, makes
// from_chars report an error and also gives nullopt.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!is_all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so that callers can refuse them: "1..2" gives "1", "" and "2", and empty
// text gives one empty part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// With the flag set, "01" is refused, but "0a1" passes because it is not all digits. Build parts
// are checked without it, so "001" is a valid build.
bool is_valid_identifier_list(std::string_view text, bool numeric_without_leading_zero) {
  for (std::string_view part : split_dots(text)) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
    if (numeric_without_leading_zero && is_all_digits(part) && part.size() > 1 && part.front() == '0') return false;
  }
  return true;
}

// Comparing lengths first puts "9" before "10" without converting either, so long identifiers
// cannot overflow. A numeric identifier sorts before one with letters or hyphens.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_all_digits(a);
  const bool b_numeric = is_all_digits(b);
  if (a_numeric && b_numeric) {
    // Equal-length digit strings without leading zeros compare as numbers.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  SemanticVersion version;
  // The build part must go first because it may hold a hyphen: in "1.2.3+a-b" the search for a
  // dash would otherwise find a pre-release that is not there.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!is_valid_identifier_list(build, false)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    const std::string_view prerelease = text.substr(dash + 1);
    if (!is_valid_identifier_list(prerelease, true)) return std::nullopt;
    for (std::string_view part : split_dots(prerelease)) version.prerelease.emplace_back(part);
    text = text.substr(0, dash);
  }
  const auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; std::is_neq(order)) return order;
  if (auto order = a.minor <=> b.minor; std::is_neq(order)) return order;
  if (auto order = a.patch <=> b.patch; std::is_neq(order)) return order;
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // The bools are compared with true above false, so "1.0.0" (empty, true) comes out greater
    // than "1.0.0-rc.1". Two releases come out equal.
    return a.prerelease.empty() <=> b.prerelease.empty();
  }
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifier(a.prerelease[i], b.prerelease[i]); std::is_neq(order)) return order;
  }
  // With the shared identifiers equal, the longer list wins: "alpha" sorts before "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace tessera
