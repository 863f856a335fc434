// tessera: the desktop program.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/app_config.h"
#include "app/gtk/desktop_app.h"
#include "app/messages.h"
#include "app/startup_config.h"
#include "app/test_switches.h"
#include "app/update/https_fetch.h"
#include "core/platform/process.h"

namespace {

constexpr int kStartupFailure = 101;

int fail_startup(const std::string& message) {
  std::cerr << message << '\n';
  return kStartupFailure;
}

// Any WebKit program opens a remote-inspector port when these are set;
// only a test program under WebDriver may keep them.
void remove_inspector_environment() {
  ::unsetenv("WEBKIT_INSPECTOR_SERVER");
  ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

std::filesystem::path running_program() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace

// Failures are values here; what could still throw is allocation failure,
// where ending through std::terminate is the right outcome.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  tessera::platform::harden_process();
  auto switches = tessera::read_test_switches(argc, argv);
  if (!switches) return fail_startup("tessera: " + switches.error());
  if (!switches->automation) remove_inspector_environment();

  auto config = tessera::assemble_config_at_startup(switches->overrides);
  if (!config) return fail_startup(config.error());

  // Taken now: after an update the file at this path is the new program.
  const std::filesystem::path program = running_program();
  if (program.empty())
    return fail_startup(std::string(tessera::messages::kBuildFailure) + "the program's own path is unknown");
  g_set_prgname("tessera");
  g_set_application_name("Tessera");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return fail_startup(std::string(tessera::messages::kBuildFailure) + "cannot open display " +
                        (display ? display : "(unset)"));
  }
  tessera::initialise_https();

  tessera::AppEnd end;
  {
    tessera::DesktopApp app(std::move(*config), std::move(*switches), program);
    end = app.run(argv[0]);
    if (end == tessera::AppEnd::StartupFailure) return fail_startup(tessera::messages::kBuildFailure + app.failure());
  }
  if (end == tessera::AppEnd::Relaunch) {
    ::execv(program.c_str(), argv);
    return fail_startup("tessera: the program could not start again: " + std::string(std::strerror(errno)));
  }
  return 0;
}
