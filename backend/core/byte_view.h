/*
 * Reinterprets text as bytes and back without copying, so a view is valid only while the
 * underlying storage lives.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tessera {

inline std::span<const std::uint8_t> byte_view(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view text_view(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tessera
