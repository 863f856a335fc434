/*
 * Reads the signed facts about a release out of a trusted comment and decides whether they allow
 * it to replace the running program. parse_signed_release checks only the form: known names, no
 * repeats, none absent, and decimal numbers. check_signed_release then compares the values with
 * the offer and the running build and returns the first mismatch as an error text. Neither checks
 * a signature, so the comment must have been verified beforehand for its values to mean anything.
 */
#include "app/update/signed_release.h"

#include <array>
#include <charconv>
#include <optional>

#include "app/update/update_manifest.h"

namespace tessera {
namespace {

std::optional<std::uint64_t> decimal(std::string_view text) {
  // At most 19 digits are allowed, and 9999999999999999999 still fits in 64 bits, so the
  // conversion cannot overflow.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so "12a" is caught by the
  // comparison of `end`.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

Expected<SignedRelease, std::string> parse_signed_release(std::string_view trusted_comment) {
  // The order here fixes the positions in `values`, which are read by number further down: 0 is
  // the timestamp and 4 the size. Reordering the names means changing those numbers too.
  constexpr std::array<std::string_view, 5> kKeys = {"timestamp", "product", "version", "target", "size"};
  std::array<std::optional<std::string_view>, kKeys.size()> values;
  std::string_view rest = trusted_comment;
  while (true) {
    const std::size_t end = rest.find('\t');
    const std::string_view field = rest.substr(0, end);
    // The first colon ends the name, so a value may itself contain colons. Empty text, or a tab at
    // the very end, leaves a field without a colon and is refused.
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) {
      return unexpected("the signed release data has a field without a name: " + quoted(field));
    }
    const std::string_view key = field.substr(0, colon);
    std::size_t index = 0;
    while (index < kKeys.size() && kKeys[index] != key) ++index;
    if (index == kKeys.size()) return unexpected("the signed release data has an unknown field " + quoted(key));
    // The optional tells an absent field from an empty one, so "product:" counts as given and a
    // second one is a repeat.
    if (values[index]) return unexpected("the signed release data repeats the field " + quoted(key));
    values[index] = field.substr(colon + 1);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  for (std::size_t index = 0; index < kKeys.size(); ++index) {
    if (!values[index]) return unexpected("the signed release data lacks the field " + quoted(kKeys[index]));
  }
  SignedRelease release;
  const auto timestamp = decimal(*values[0]);
  if (!timestamp) return unexpected("the signed timestamp is not a number: " + quoted(*values[0]));
  const auto size = decimal(*values[4]);
  if (!size) return unexpected("the signed size is not a number: " + quoted(*values[4]));
  release.timestamp = *timestamp;
  release.product = std::string(*values[1]);
  release.version = std::string(*values[2]);
  release.target = std::string(*values[3]);
  release.size = *size;
  return release;
}

Expected<void, std::string> check_signed_release(const SignedRelease& release, std::string_view offered_version,
                                                 std::string_view running_version, std::string_view platform,
                                                 std::uint64_t running_timestamp) {
  if (release.product != kReleaseProduct) {
    return unexpected("the signature is for " + quoted(release.product) + ", not " + quoted(kReleaseProduct));
  }
  if (release.target != platform) {
    return unexpected("the signature is for the platform " + quoted(release.target) + ", not " + quoted(platform));
  }
  // The offered version is what the user agreed to; the signed one must be it
  // exactly, so an old signed build cannot travel under a new number.
  if (release.version != offered_version) {
    return unexpected("the signature is for version " + quoted(release.version) + ", not the offered " +
                      quoted(offered_version));
  }
  // Two failures are kept apart: an error means the versions could not be compared, while false
  // means the comparison worked and the release is not newer.
  auto newer = offers_newer_version(release.version, running_version);
  if (!newer) return forward_error(std::move(newer));
  if (!*newer) {
    return unexpected("the signed version " + quoted(release.version) + " is not newer than the running " +
                      quoted(running_version));
  }
  // A release signed before this build was made is an old one, whatever
  // number it carries.
  if (release.timestamp < running_timestamp) {
    return unexpected("the release was signed at " + std::to_string(release.timestamp) +
                      ", before the running build was made (" + std::to_string(running_timestamp) + ")");
  }
  // Both ends are allowed: 1 byte and the full ceiling of 268435456 bytes pass.
  if (release.size == 0 || release.size > kProgramSizeCeiling) {
    return unexpected("the signed size of " + std::to_string(release.size) + " bytes is outside 1 to " +
                      std::to_string(kProgramSizeCeiling));
  }
  return {};
}

}  // namespace tessera
