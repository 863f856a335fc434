#pragma once
// What a release signature vouches for besides the file's bytes.
//
// The manifest is unsigned, so everything an installation decision rests on
// is taken from the signature's trusted comment, which minisign covers with
// its global signature. Release signing writes it with `minisign -t` as
// tab-separated `key:value` fields, the layout of minisign's own default
// comment:
//
//   timestamp:<seconds since 1970>\tproduct:tessera\tversion:<semver>\t
//   target:<platform key>\tsize:<bytes of the file>
//
// Every field appears exactly once, in any order; a comment with any other
// field, a repeated one or a missing one is refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessera {

inline constexpr std::string_view kReleaseProduct = "tessera";
// No program file is this large; a signed size over it is refused before any
// download starts, whatever the signature says.
inline constexpr std::uint64_t kProgramSizeCeiling = std::uint64_t{256} * 1024 * 1024;

struct SignedRelease {
  std::uint64_t timestamp = 0;
  std::string product;
  std::string version;
  std::string target;
  std::uint64_t size = 0;
};

// Reads a trusted comment of the form above; the values are not judged yet.
Expected<SignedRelease, std::string> parse_signed_release(std::string_view trusted_comment);

// The release may replace the running program: it is this product, the
// version the manifest offered, newer than the running one, built for this
// platform, signed no earlier than the running build was made, and of a size
// within the ceiling.
Expected<void, std::string> check_signed_release(const SignedRelease& release, std::string_view offered_version,
                                                 std::string_view running_version, std::string_view platform,
                                                 std::uint64_t running_timestamp);

}  // namespace tessera
