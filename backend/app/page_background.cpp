/*
 * Chooses the window's first colour from a theme name, with the platform's preference deciding
 * whatever is neither "light" nor "dark".
 */
#include "app/page_background.h"

#include "vault/storage.h"

namespace tessera {

PageBackground page_background(std::string_view theme, bool platform_prefers_dark) {
  if (theme == "light") return kLightPageBackground;
  if (theme == "dark") return kDarkPageBackground;
  return platform_prefers_dark ? kDarkPageBackground : kLightPageBackground;
}

PageBackground saved_page_background(bool platform_prefers_dark) {
  auto settings = read_settings();
  // Unreadable settings are treated as the theme "system", so a colour is always returned.
  return page_background(settings ? std::string_view(settings->theme) : std::string_view("system"),
                         platform_prefers_dark);
}

}  // namespace tessera
