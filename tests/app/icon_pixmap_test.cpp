/*
 * Checks the conversion of RGB or RGBA rows into unpadded ARGB bytes, and that a description at
 * odds with its pixels gives an empty result.
 */
#include "app/icon_pixmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessera {
namespace {

TEST(IconPixmapTest, RgbaRowsBecomeArgbInNetworkOrder) {
  // Two pixels a row, two rows, rows padded to 12 bytes; the last row unpadded.
  // clang-format off
  const std::vector<std::uint8_t> rgba = {
      1, 2, 3, 4,     5, 6, 7, 8,     0xEE, 0xEE, 0xEE, 0xEE,
      9, 10, 11, 12,  13, 14, 15, 16,
  };
  // clang-format on
  const auto argb = argb32_network_order({2, 2, 12, 4, rgba});
  // The second row starts at byte 12, and no 0xEE padding may reach the output.
  EXPECT_EQ(argb, (std::vector<std::uint8_t>{4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15}));

  // With three channels there is no alpha to move, so 0xFF is filled in.
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(argb32_network_order({2, 1, 6, 3, rgb}), (std::vector<std::uint8_t>{0xFF, 1, 2, 3, 0xFF, 4, 5, 6}));
}

TEST(IconPixmapTest, DescriptionsThatDoNotFitThePixelsGiveNothing) {
  const std::vector<std::uint8_t> pixels(16, 0);
  // A 2x2 image of 4 channels and stride 8 would fit these 16 bytes exactly; each case spoils one
  // value, such as 3 rows needing 24 bytes.
  const RgbaImage cases[] = {
      {0, 2, 8, 4, pixels}, {2, 0, 8, 4, pixels}, {2, 2, 4, 4, pixels},
      {2, 3, 8, 4, pixels}, {2, 2, 8, 2, pixels}, {-1, 2, 8, 4, pixels},
  };
  for (const RgbaImage& image : cases) {
    SCOPED_TRACE(::testing::Message() << image.width << "x" << image.height << " stride " << image.row_stride
                                      << " channels " << image.channels);
    EXPECT_TRUE(argb32_network_order(image).empty());
  }
}

}  // namespace
}  // namespace tessera
