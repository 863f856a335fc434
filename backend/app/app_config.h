#pragma once
// The built-in configuration: identity, the one window, the page's security
// policy and the update settings. Compiled in; nothing is read at run time.

#include <optional>
#include <string>

#include "app/update/update_client.h"
#include "core/expected.h"

namespace tessera {

struct WindowConfig {
  std::string label = "main";
  std::string initial_title = "Tessera";
  int width = 1280;
  int height = 720;
  int min_width = 1280;
  int min_height = 720;
};

// The window's sizes on a screen whose work area (the monitor less panels and
// docks) is work_width x work_height: the minimum never exceeds the work area,
// so a small screen still shows the whole window, and the opening size never
// falls below the minimum nor exceeds the work area. A work area that is not
// known (zero or less) leaves the sizes as configured.
WindowConfig fitted_to_work_area(const WindowConfig& window, int work_width, int work_height);

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string content_security_policy;
  WindowConfig window;
  UpdateSettings update;
};

// What a test program may put in place of the build's update settings.
struct ConfigOverrides {
  std::optional<std::string> update_endpoint;
  std::optional<std::string> update_public_key;  // Base64 of a minisign public-key file
};

// Fails when the update settings are unusable: an endpoint that is not
// HTTPS or not at /tessera/latest.json, a key that does not parse, or only
// one of the two given.
Expected<AppConfig, std::string> assemble_app_config(const ConfigOverrides& overrides);

}  // namespace tessera
