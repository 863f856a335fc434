#pragma once
// Salts and nonces come from OpenSSL's generator, which seeds itself from the
// operating system's random source and keeps one instance per thread.

#include <cstdint>
#include <span>

#include "core/vault_error.h"

namespace tessera {

Status fill_random(std::span<std::uint8_t> out);

}  // namespace tessera
