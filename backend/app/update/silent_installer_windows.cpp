#include <windows.h>

#include "app/update/silent_installer.h"
#include "app/win32/wide_text.h"

namespace tessera {
namespace {

// How long an installer may take before the update is given up as failed.
constexpr DWORD kInstallerTimeoutMs = 10 * 60 * 1000;

}  // namespace

std::wstring installer_command_line(const std::filesystem::path& installer,
                                    const std::filesystem::path& program_folder) {
  std::wstring folder = program_folder.lexically_normal().wstring();
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return L"\"" + installer.wstring() + L"\" /S /D=" + folder;
}

Expected<void, std::string> run_silent_installer(const std::filesystem::path& installer,
                                                 const std::filesystem::path& program_folder) {
  if (!program_folder.is_absolute()) return unexpected(std::string("the program's folder is not an absolute path"));
  std::wstring command = installer_command_line(installer, program_folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(installer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return unexpected("the installer did not start: " + win32::describe_error(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  const DWORD waited = ::WaitForSingleObject(process.hProcess, kInstallerTimeoutMs);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hProcess);
  ::DeleteFileW(installer.c_str());
  if (waited != WAIT_OBJECT_0) return unexpected(std::string("the installer did not finish in time"));
  if (status != 0) return unexpected("the installer ended with status " + std::to_string(status));
  return {};
}

}  // namespace tessera
