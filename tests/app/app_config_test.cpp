/*
 * Checks how the app's configuration is put together and how its window is sized. Two tests go
 * through assemble_app_config, one with default settings and one with a table of endpoint and key
 * pairs, where the usable key comes from running the minisign tool. The last test calls
 * fitted_to_work_area directly on WindowConfig values. Expected values are written out as
 * literals, so a change to a built-in setting has to be repeated here.
 */
#include "app/app_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base64.h"
#include "scratch_folder.h"

namespace tessera {
namespace {

std::string minisign_public_key_base64() {
  // The whole text of k.pub is encoded, not just its key line, so the result has a Base64 layer
  // around the file minisign wrote. The -W flag makes a key without a password, which keeps the
  // command from stopping at a prompt.
  testing::ScratchFolder folder;
  const std::string command = "cd '" + folder.path().string() + "' && minisign -G -W -p k.pub -s k.key >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << "minisign is needed (scripts/setup.sh)";
  const std::string text = testing::read_file(folder / "k.pub");
  return base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(AppConfigTest, TheBuiltInIdentityAndPolicy) {
  auto config = assemble_app_config({});
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->product_name, "Tessera");
  EXPECT_EQ(config->version, "0.1.6");
  EXPECT_EQ(config->identifier, "com.mirefold.tessera");
  // Compared as one string, so reordering directives or changing their spacing fails the test too.
  EXPECT_EQ(config->content_security_policy,
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
            "base-uri 'none'; form-action 'none'; object-src 'none'; frame-src 'self'");
  EXPECT_EQ(config->window.label, "main");
  EXPECT_EQ(config->window.initial_title, "Tessera");
  EXPECT_EQ(config->window.width, 1280);
  EXPECT_EQ(config->window.height, 720);
  EXPECT_EQ(config->window.min_width, 1280);
  EXPECT_EQ(config->window.min_height, 720);
}

TEST(AppConfigTest, UpdateSettingsAreCheckedWhenAssembled) {
  const std::string key = minisign_public_key_base64();
  const std::string endpoint = "https://updates.example.test/tessera/latest.json";
  struct Case {
    const char* name;
    std::optional<std::string> endpoint;
    std::optional<std::string> key;
    bool usable;
  };
  const Case cases[] = {
      {"neither: no updates", "", "", true},
      {"both", endpoint, key, true},
      {"with a port and a deeper path", "https://127.0.0.1:8443/a/b/tessera/latest.json", key, true},
      {"endpoint alone", endpoint, "", false},
      {"key alone", "", key, false},
      {"plain HTTP", "http://updates.example.test/tessera/latest.json", key, false},
      {"another path", "https://updates.example.test/latest.json", key, false},
      {"a key that is not Base64", endpoint, "not base64!", false},
      {"Base64 of something else", endpoint, "aGVsbG8=", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = assemble_app_config({c.endpoint, c.key});
    EXPECT_EQ(config.has_value(), c.usable) << (config ? "" : config.error());
    // The row with neither setting assembles but has no endpoint to compare. Every row fills both
    // optionals, so reading c.endpoint here is valid.
    if (config && !c.endpoint->empty()) {
      EXPECT_EQ(config->update.endpoint, *c.endpoint);
      EXPECT_TRUE(config->update.public_key);
    }
  }
}

TEST(AppConfigTest, TheWindowFitsTheWorkArea) {
  const WindowConfig configured;  // 1280 x 720, at least 1280 x 720
  struct Case {
    const char* name;
    int work_width, work_height;
    int width, height, min_width, min_height;
  };
  // Width and height are fitted separately, and the minimum shrinks along with the size. On 1366 x
  // 668 the width stays 1280, while the height and its minimum both drop from 720 to 668. A work
  // area of 0 x 0 leaves the configured sizes alone.
  const Case cases[] = {
      {"a large screen keeps the configured sizes", 2560, 1400, 1280, 720, 1280, 720},
      {"a work area of exactly the minimum", 1280, 720, 1280, 720, 1280, 720},
      {"a narrow screen", 1024, 1000, 1024, 720, 1024, 720},
      {"a short screen (a panel takes height)", 1366, 668, 1280, 668, 1280, 668},
      {"small both ways", 800, 560, 800, 560, 800, 560},
      {"no monitor to ask", 0, 0, 1280, 720, 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowConfig fitted = fitted_to_work_area(configured, c.work_width, c.work_height);
    EXPECT_EQ(fitted.width, c.width);
    EXPECT_EQ(fitted.height, c.height);
    EXPECT_EQ(fitted.min_width, c.min_width);
    EXPECT_EQ(fitted.min_height, c.min_height);
    EXPECT_EQ(fitted.label, configured.label);
  }
  // An opening size below the minimum grows to it.
  WindowConfig small_opening;
  small_opening.width = 640;
  small_opening.height = 480;
  // The work area has room to spare, so the minimum alone decides: 640 becomes 1280 and 480
  // becomes 720.
  const WindowConfig grown = fitted_to_work_area(small_opening, 1920, 1080);
  EXPECT_EQ(grown.width, 1280);
  EXPECT_EQ(grown.height, 720);
}

}  // namespace
}  // namespace tessera
