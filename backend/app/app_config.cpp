/*
 * Builds the application's configuration from compiled-in values, with the two update settings
 * replaceable by overrides. assemble_app_config fills in identity and page policy, then passes the
 * chosen endpoint and key through update_settings, whose error ends the assembly, so a caller gets
 * either a complete configuration or a text saying why not. fitted_to_work_area stands apart: it
 * works on a copy of the window sizes once the screen's dimensions are known.
 */
#include "app/app_config.h"

#include <algorithm>

#include "app/update/https_fetch.h"
#include "build_settings.h"

namespace tessera {
namespace {

constexpr std::string_view kManifestPath = "/tessera/latest.json";

// Both values empty is a valid state and returns UpdateSettings as default-constructed; exactly
// one empty is an error.
Expected<UpdateSettings, std::string> update_settings(const std::string& endpoint, const std::string& public_key) {
  UpdateSettings settings;
  if (endpoint.empty() && public_key.empty()) return settings;
  if (endpoint.empty() || public_key.empty()) {
    return unexpected(std::string("the update endpoint and public key must be given together"));
  }
  if (!is_https_url(endpoint) || !endpoint.ends_with(kManifestPath)) {
    return unexpected("the update endpoint must be an HTTPS address ending in " + std::string(kManifestPath) + ": " +
                      endpoint);
  }
  auto key = parse_minisign_public_key_base64(public_key);
  if (!key) return unexpected("the update public key is unusable: " + key.error());
  settings.endpoint = endpoint;
  settings.public_key = *key;
  return settings;
}

}  // namespace

Expected<AppConfig, std::string> assemble_app_config(const ConfigOverrides& overrides) {
  AppConfig config;
  config.product_name = "Tessera";
  config.version = kTesseraVersion;
  config.identifier = "com.mirefold.tessera";
  // Beyond the sources: no <base> to redirect relative addresses, no form
  // that posts anywhere, no plug-ins, and frames only of the page's own
  // origin (the page uses none; the checks of its first screen load it framed).
  config.content_security_policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
      "base-uri 'none'; form-action 'none'; object-src 'none'; frame-src 'self'";
  // Each override replaces only its own half, so an endpoint given alone is paired with the
  // build's key. An override that holds an empty string still counts as given and hides the
  // build's value.
  auto update = update_settings(overrides.update_endpoint.value_or(std::string(kUpdateEndpoint)),
                                overrides.update_public_key.value_or(std::string(kUpdatePublicKey)));
  if (!update) return forward_error(std::move(update));
  config.update = std::move(*update);
  return config;
}

WindowConfig fitted_to_work_area(const WindowConfig& window, int work_width, int work_height) {
  WindowConfig fitted = window;
  if (work_width > 0) {
    fitted.min_width = std::min(window.min_width, work_width);
    fitted.width = std::min(window.width, work_width);
  }
  if (work_height > 0) {
    fitted.min_height = std::min(window.min_height, work_height);
    fitted.height = std::min(window.height, work_height);
  }
  // Runs after the clamping, so the minimum used here already fits a known work area. With a
  // minimum of 1280, a width of 800 and a work width of 1024, the minimum becomes 1024 and the
  // width is raised from 800 to 1024.
  fitted.width = std::max(fitted.width, fitted.min_width);
  fitted.height = std::max(fitted.height, fitted.min_height);
  return fitted;
}

}  // namespace tessera
