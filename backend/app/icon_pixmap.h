#pragma once
// Tray hosts take icon images as ARGB32 in network byte order (the
// StatusNotifierItem IconPixmap form); images decode as RGBA rows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessera {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::size_t row_stride = 0;  // bytes from one row to the next
  int channels = 4;            // 4 (RGBA) or 3 (RGB, opaque)
  std::span<const std::uint8_t> pixels;
};

// width * height * 4 bytes: A, R, G, B for each pixel, rows top to bottom.
// Empty when the description does not fit the pixel buffer.
std::vector<std::uint8_t> argb32_network_order(const RgbaImage& image);

}  // namespace tessera
