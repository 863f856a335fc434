#include "app/app_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base64.h"
#include "scratch_folder.h"

namespace tessera {
namespace {

std::string minisign_public_key_base64() {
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
    if (config && !c.endpoint->empty()) {
      EXPECT_EQ(config->update.endpoint, *c.endpoint);
      EXPECT_TRUE(config->update.public_key);
    }
  }
}

}  // namespace
}  // namespace tessera
