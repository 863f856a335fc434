#include "core/random.h"

#include <openssl/rand.h>

#include "core/messages.h"

namespace tessera {

Status fill_random(std::span<std::uint8_t> out) {
  // A salt or nonce that is not random would silently weaken the vault, so a
  // generator failure is an error rather than a fallback.
  if (out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) return {};
  return unexpected(VaultError::crypto(messages::kRandomFailed));
}

}  // namespace tessera
