#pragma once
// What the test program (tessera-test) may be told on its command line.
// The release program is linked with an implementation that reads nothing:
// it has no automation, no developer tools, no foreign certificate
// authority and no way to change its update settings.

#include <string>

#include "app/app_config.h"
#include "app/embedded_assets.h"
#include "core/expected.h"

namespace tessera {

struct TestSwitches {
  // WebDriver automation and developer tools; also lets the program run
  // beside another instance instead of handing over to it.
  bool automation = false;
  std::string authority_file;  // --test-ca=FILE
  ConfigOverrides overrides;   // --update-endpoint=URL, --update-pubkey=BASE64
  int clipboard_seconds = 0;   // --clipboard-seconds=N: how long a copied cell stays (0: the usual time)
  std::string system_bus;      // --system-bus=ADDRESS: where logind's signals come from
  // Windows only, --no-web-view: the window and the tray without the web
  // view, for tests where no WebView2 runtime exists (wine).
  bool without_web_view = false;
  // Windows only, --copied-secret=TEXT: the text put on the clipboard as a
  // copied cell right after start, so that what takes it back (lock,
  // suspend, the end of the session, quit) can be seen without the view.
  std::string copied_secret;
};

bool is_test_program();

Expected<TestSwitches, std::string> read_test_switches(int argc, char** argv);

// Pages only the test program serves (under tessera://localhost/test/).
// Empty in the release program.
AssetPack test_page_pack();

}  // namespace tessera
