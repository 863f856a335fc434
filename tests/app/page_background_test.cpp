/*
 * Checks page_background() from two sides. A table of theme and platform pairs pins which of the
 * two constants it returns, and then the style sheet named by TESSERA_UI_STYLE_SHEET is read to
 * show that the same constants are the colours written there. css_background() does the reading
 * and converts hue, saturation and lightness to 8-bit RGB, so a colour changed in the style sheet
 * has to be changed in the constants too.
 */
#include "app/page_background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace tessera {
namespace {

TEST(PageBackground, FollowsTheSavedThemeAndThePlatformForTheRest) {
  struct Case {
    const char* theme;
    bool platform_dark;
    PageBackground expected;
  };
  // Both explicit themes are paired with the opposite platform setting, so a result that merely
  // followed the platform would fail.
  const Case cases[] = {
      {"light", true, kLightPageBackground},
      {"dark", false, kDarkPageBackground},
      {"system", false, kLightPageBackground},
      {"system", true, kDarkPageBackground},
      // An empty or unknown theme reads as "system", as the page reads it.
      {"", true, kDarkPageBackground},
      {"Dark", false, kLightPageBackground},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_background(c.theme, c.platform_dark), c.expected) << c.theme << ' ' << c.platform_dark;
  }
}

// The page's --background of one block of the style sheet, as 8-bit RGB.
PageBackground css_background(const std::string& css, const std::string& block) {
  const auto start = css.find(block + " {");
  EXPECT_NE(start, std::string::npos) << block;
  const std::regex property(R"(--background:\s*([\d.]+)\s+([\d.]+)%\s+([\d.]+)%)");
  std::smatch match;
  // The match holds iterators into this string, so it needs a name and must outlive the reads of
  // match below.
  const std::string rest = css.substr(start);
  EXPECT_TRUE(std::regex_search(rest, match, property)) << block;
  // Hue is counted in sixths of the circle. For 210 50% 40%, hue is 3.5, chroma 0.4, second 0.2
  // and lift 0.2; sector 3 gives (0, 0.2, 0.4), which ends as 51, 102, 153.
  const double hue = std::stod(match[1]) / 60.0;
  const double saturation = std::stod(match[2]) / 100.0;
  const double lightness = std::stod(match[3]) / 100.0;
  const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
  const double second = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
  double rgb[3] = {0, 0, 0};
  // The remainder brings a hue of 360 back to sector 0, inside the table.
  const int sector = static_cast<int>(hue) % 6;
  // A row holds, for red, green and blue in turn, the index into parts.
  const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
  const double parts[3] = {chroma, second, 0};
  for (int i = 0; i < 3; ++i) rgb[i] = parts[order[sector][i]];
  const double lift = lightness - chroma / 2;
  auto byte = [&](double value) { return static_cast<std::uint8_t>(std::lround((value + lift) * 255)); };
  return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
}

TEST(PageBackground, IsThePagesOwnBackgroundInEachTheme) {
  std::ifstream file(TESSERA_UI_STYLE_SHEET);
  ASSERT_TRUE(file) << TESSERA_UI_STYLE_SHEET;
  std::stringstream text;
  text << file.rdbuf();
  const std::string css = text.str();
  EXPECT_EQ(css_background(css, ":root"), kLightPageBackground);
  EXPECT_EQ(css_background(css, ".dark"), kDarkPageBackground);
}

}  // namespace
}  // namespace tessera
