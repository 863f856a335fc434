#include <windows.h>

#include <array>
#include <cstdint>
#include <span>

#include "app/update/silent_installer.h"
#include "app/win32/wide_text.h"

namespace tessera {
namespace {

// How long an installer may take before the update is given up as failed.
constexpr DWORD kInstallerTimeoutMs = 10 * 60 * 1000;

// The digest of what a handle reads from its start to its end.
Expected<Blake2b512Digest, std::string> digest_through(HANDLE file) {
  Blake2b512 digest;
  std::array<std::uint8_t, 1 << 16> chunk{};
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
      return unexpected("the installer could not be read: " + win32::describe_error(::GetLastError()));
    }
    if (read == 0) break;
    if (!digest.update(std::span<const std::uint8_t>(chunk.data(), read))) break;
  }
  return digest.finish();
}

}  // namespace

void HeldInstaller::release() noexcept {
  if (handle_ != nullptr) ::CloseHandle(handle_);
  handle_ = nullptr;
}

Expected<HeldInstaller, std::string> hold_verified_installer(const std::filesystem::path& installer,
                                                             const Blake2b512Digest& verified_digest) {
  // Shared for reading only: from here on no one else opens it to write,
  // rename or delete, and starting it (which only reads) still works.
  HANDLE file = ::CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return unexpected("the installer could not be held: " + win32::describe_error(::GetLastError()));
  }
  HeldInstaller held(file);
  // What was verified is the download as it was written; the file is checked
  // again now that nothing can change it before it runs.
  auto digest = digest_through(file);
  if (!digest) return unexpected(digest.error());
  if (*digest != verified_digest) {
    return unexpected(std::string("the installer changed on disk after its signature was verified"));
  }
  return held;
}

std::wstring installer_command_line(const std::filesystem::path& installer,
                                    const std::filesystem::path& program_folder) {
  std::wstring folder = program_folder.lexically_normal().wstring();
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return L"\"" + installer.wstring() + L"\" /S /D=" + folder;
}

Expected<void, std::string> run_silent_installer(const std::filesystem::path& installer,
                                                 const std::filesystem::path& program_folder,
                                                 const Blake2b512Digest& verified_digest) {
  if (!program_folder.is_absolute()) return unexpected(std::string("the program's folder is not an absolute path"));
  auto held = hold_verified_installer(installer, verified_digest);
  if (!held) {
    ::DeleteFileW(installer.c_str());
    return unexpected(held.error());
  }
  std::wstring command = installer_command_line(installer, program_folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(installer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
  const DWORD start_error = ::GetLastError();
  // The running installer has its own image now; it may replace or remove
  // its file as it likes.
  held->release();
  if (!started) {
    ::DeleteFileW(installer.c_str());
    return unexpected("the installer did not start: " + win32::describe_error(start_error));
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
