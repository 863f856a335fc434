// tessera.exe: the Windows desktop program (GUI subsystem: no console).
#include <windows.h>

#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/messages.h"
#include "app/startup_config.h"
#include "app/test_switches.h"
#include "app/update/https_fetch.h"
#include "app/win32/desktop_app.h"
#include "app/win32/startup_failure.h"
#include "app/win32/wide_text.h"
#include "core/platform/process.h"

namespace {

constexpr int kStartupFailure = 101;

// Standard error for whoever redirected it, a message box for the user.
int fail_startup(const std::string& message) {
  tessera::win32::report_startup_failure(message);
  return kStartupFailure;
}

// No crash dump of this program goes to Windows Error Reporting. Looked up
// at run time: mingw-w64's werapi.h does not compile, and the call is best
// effort anyway.
void exclude_from_error_reports(const std::filesystem::path& program) {
  HMODULE reporting = ::LoadLibraryExW(L"wer.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (reporting == nullptr) return;
  using Exclude = HRESULT(WINAPI*)(PCWSTR, BOOL);
  const auto exclude =
      reinterpret_cast<Exclude>(reinterpret_cast<void*>(::GetProcAddress(reporting, "WerAddExcludedApplication")));
  if (exclude != nullptr) exclude(program.c_str(), FALSE);
  ::FreeLibrary(reporting);
}

std::filesystem::path running_program() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The command line as UTF-8 arguments, for the test program's switches.
std::vector<std::string> arguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 0; i < count && wide != nullptr; ++i) result.push_back(tessera::win32::narrow(wide[i]));
  if (wide != nullptr) ::LocalFree(wide);
  return result;
}

// Starts the program installed in our place, once this one let go of the
// single-instance guard.
bool start_program(const std::filesystem::path& program) {
  std::wstring command = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

}  // namespace

// Failures are values here; what could still throw is allocation failure,
// where ending through std::terminate is the right outcome.
// NOLINTNEXTLINE(bugprone-exception-escape)
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using tessera::win32::AppEnd;
  tessera::platform::harden_process();
  const std::filesystem::path program = running_program();
  if (!program.empty()) exclude_from_error_reports(program);

  std::vector<std::string> texts = arguments();
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  auto switches = tessera::read_test_switches(static_cast<int>(texts.size()), argv.data());
  if (!switches) return fail_startup("tessera: " + switches.error());

  auto config = tessera::assemble_config_at_startup(switches->overrides);
  if (!config) return fail_startup(config.error());
  if (program.empty())
    return fail_startup(std::string(tessera::messages::kBuildFailure) + "the program's own path is unknown");
  // The web view's callbacks arrive on this thread, which must be a
  // single-threaded COM apartment.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return fail_startup(std::string(tessera::messages::kBuildFailure) + "COM could not start");
  }
  tessera::initialise_https();

  AppEnd end = AppEnd::Quit;
  std::string failure;
  {
    tessera::win32::DesktopApp app(instance, std::move(*config), std::move(*switches), program);
    end = app.run();
    failure = app.failure();
  }
  ::CoUninitialize();
  switch (end) {
    case AppEnd::Quit:
    case AppEnd::HandedOver:
      return 0;
    case AppEnd::Relaunch:
      if (!start_program(program)) {
        return fail_startup("tessera: the program could not start again: " +
                            tessera::win32::describe_error(::GetLastError()));
      }
      return 0;
    case AppEnd::RuntimeMissing:
    case AppEnd::StartupFailure:
      break;
  }
  return fail_startup(tessera::messages::kBuildFailure + failure);
}
