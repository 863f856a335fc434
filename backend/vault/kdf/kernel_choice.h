#pragma once
// The derivations on a chosen loop. Apart from pbkdf2_loop.h, which the
// SHA-extension kernel includes and which must pull in no library header.

#include <cstdint>
#include <span>

#include "vault/kdf/kdf.h"

namespace tessera::kdf_detail {

// Which loop a derivation runs on. `Fastest` is the SHA-extension kernel where
// the processor has it; the others force one, so that each can be checked
// against the other and against OpenSSL on any machine that has both.
enum class Kernel { Fastest, OpenSslBlockFunction, ShaExtensions };

// Whether the kernel can run on this processor.
bool kernel_available(Kernel kernel);

// The public derivations on a chosen loop; only to be called with an
// available kernel.
DerivedKey pbkdf2_hmac_sha256_on(Kernel kernel, std::span<const std::uint8_t> password,
                                 std::span<const std::uint8_t> salt, std::uint32_t iterations);
DerivedKeyPair pbkdf2_hmac_sha256_pair_on(Kernel kernel, const DerivationInput& first, const DerivationInput& second,
                                          std::uint32_t iterations);

}  // namespace tessera::kdf_detail
