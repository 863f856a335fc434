// Feeds arbitrary bytes to the Base64 decoder, which accepts only the
// canonical form: whatever it accepts must encode back to exactly the input.
// The same bytes, encoded, must decode back to themselves.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/base64.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = tessera::base64_decode(text)) {
    require(tessera::base64_encode(*decoded) == text, "accepted input is canonical");
  } else {
    require(decoded.error().rfind("Invalid ", 0) == 0, "a refusal is one of the decoder's texts");
  }
  const std::string encoded = tessera::base64_encode(std::span<const std::uint8_t>(data, size));
  const auto round_trip = tessera::base64_decode(encoded);
  require(round_trip.has_value(), "encoded bytes decode");
  require(std::string_view(reinterpret_cast<const char*>(round_trip->data()), round_trip->size()) == text,
          "encoded bytes decode to themselves");
  return 0;
}
