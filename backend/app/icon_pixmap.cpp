/*
 * Repacks a decoded RGB or RGBA image into tightly packed A, R, G, B bytes once its stated size is
 * shown to fit the pixel buffer.
 */
#include "app/icon_pixmap.h"

namespace tessera {

std::vector<std::uint8_t> argb32_network_order(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4)) return {};
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  const auto channels = static_cast<std::size_t>(image.channels);
  if (image.row_stride < width * channels) return {};
  // The last row may end without its padding, as GdkPixbuf's does.
  if (image.pixels.size() < (height - 1) * image.row_stride + width * channels) return {};
  std::vector<std::uint8_t> argb;
  argb.reserve(width * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * image.row_stride;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* pixel = row + x * channels;
      // RGB rows have no fourth byte to read, so alpha is filled in as opaque: 10, 20, 30 becomes
      // 255, 10, 20, 30.
      argb.push_back(channels == 4 ? pixel[3] : 0xFF);
      argb.push_back(pixel[0]);
      argb.push_back(pixel[1]);
      argb.push_back(pixel[2]);
    }
  }
  return argb;
}

}  // namespace tessera
