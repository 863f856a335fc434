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
