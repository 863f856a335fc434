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

}  // namespace tessera
