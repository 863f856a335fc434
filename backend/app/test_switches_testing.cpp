// The test program: switches for WebDriver automation and for pointing the
// update client at a loopback server with a throw-away certificate authority.
#include <charconv>
#include <string_view>

#include "app/test_switches.h"

namespace tessera {

AssetPack test_asset_pack();  // generated from tests/app/pages

namespace {

// Matches only `name` followed directly by "=", so "--test-ca=x" yields "x", while "--test-ca"
// alone is no match and ends up as an unknown switch. "--test-ca=" matches with an empty value.
// `value` is left untouched when there is no match.
bool take_value(std::string_view argument, std::string_view name, std::string& value) {
  if (!argument.starts_with(name) || argument.size() <= name.size() || argument[name.size()] != '=') return false;
  value = std::string(argument.substr(name.size() + 1));
  return true;
}

}  // namespace

bool is_test_program() { return true; }

// Starts after the program's own name and stops at the first switch it cannot accept. When a
// switch is repeated, the last one wins.
Expected<TestSwitches, std::string> read_test_switches(int argc, char** argv) {
  TestSwitches switches;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::string value;
    if (argument == "--automation") {
      switches.automation = true;
#ifndef _WIN32  // Windows trusts only its store: a test imports its authority there.
    } else if (take_value(argument, "--test-ca", value)) {
      switches.authority_file = value;
#endif
    } else if (take_value(argument, "--update-endpoint", value)) {
      switches.overrides.update_endpoint = value;
    } else if (take_value(argument, "--update-pubkey", value)) {
      switches.overrides.update_public_key = value;
    } else if (take_value(argument, "--clipboard-seconds", value)) {
      const char* end = value.data() + value.size();
      const auto read = std::from_chars(value.data(), end, switches.clipboard_seconds);
      // The whole value must be a number: "30" passes, while "30s" stops before the end, and an
      // empty or overflowing value sets an error. Zero is refused too, since in TestSwitches it
      // means that no time was given.
      if (read.ec != std::errc() || read.ptr != end || switches.clipboard_seconds < 1) {
        return unexpected("--clipboard-seconds needs a whole number of seconds, not " + value);
      }
    } else if (take_value(argument, "--system-bus", value)) {
      switches.system_bus = value;
#ifdef _WIN32
    } else if (argument == "--no-web-view") {
      switches.without_web_view = true;
    } else if (take_value(argument, "--copied-secret", value)) {
      switches.copied_secret = value;
#endif
    } else {
      // A misspelt switch, or one compiled out on this platform, is an error and not silently
      // ignored.
      return unexpected("unknown switch " + std::string(argument));
    }
  }
  return switches;
}

AssetPack test_page_pack() { return test_asset_pack(); }

}  // namespace tessera
