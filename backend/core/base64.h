#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) as the records store it.
// Decoding accepts only the canonical form and describes faults with fixed
// English texts, e.g. "Invalid symbol 33, offset 0.".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/expected.h"
#include "core/secret.h"

namespace tessera {

std::string base64_encode(std::span<const std::uint8_t> bytes);
Expected<SecretBytes, std::string> base64_decode(std::string_view text);

// The length of the Base64 text of `length` bytes, padding included.
constexpr std::size_t base64_length(std::size_t length) { return (length + 2) / 3 * 4; }

// Encodes within one buffer, for texts too large to copy: `region` is exactly
// base64_length(length) characters long and holds the `length` bytes at its
// end; afterwards it holds their Base64 text. Each group of four characters
// is written only over bytes already read.
void base64_encode_in_place(std::span<char> region, std::size_t length);

// Decodes within one buffer: the decoded bytes replace the front of `text`,
// and their number is returned. Accepts, refuses and describes exactly as
// base64_decode; on a refusal the text's contents are unspecified.
Expected<std::size_t, std::string> base64_decode_in_place(std::span<char> text);

}  // namespace tessera
