#pragma once
// The colour the window is painted in before the page has painted: the page's
// own background in the theme the user saved, so that a dark page does not
// open on a white window (nor a light one on a dark window), and a lock's
// fresh page comes up over the same colour.

#include <cstdint>
#include <string_view>

namespace tessera {

struct PageBackground {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const PageBackground&) const = default;
};

// The page's --background in each theme (ui/styles/index.css).
inline constexpr PageBackground kLightPageBackground{255, 255, 255};  // hsl(0 0% 100%)
inline constexpr PageBackground kDarkPageBackground{2, 8, 23};        // hsl(222.2 84% 4.9%)

// `theme` as saved in the settings: "light", "dark", or "system" (or anything
// else, read as "system"), which follows the platform's preference.
PageBackground page_background(std::string_view theme, bool platform_prefers_dark);

// The background for the theme in the saved settings; the settings' default
// when they cannot be read (the page then reports the fault itself).
PageBackground saved_page_background(bool platform_prefers_dark);

}  // namespace tessera
