#pragma once
// Windows: the update is the per-user installer; it runs silently (/S) and
// the program waits for it, since it replaces the running program in place.

#include <filesystem>
#include <string>

#include "app/update/minisign.h"
#include "core/expected.h"

namespace tessera {

// The installer's command line: silent, into `program_folder` (the folder
// of the running program, wherever the user installed or unzipped it). NSIS
// reads /D= only as the last argument, absolute and unquoted, spaces and all.
std::wstring installer_command_line(const std::filesystem::path& installer,
                                    const std::filesystem::path& program_folder);

// The installer, open for reading and shared for reading only, so no other
// process can write, rename or delete it while held; obtained only once the
// bytes read through this very handle have the verified digest.
class HeldInstaller {
 public:
  explicit HeldInstaller(void* handle) : handle_(handle) {}
  HeldInstaller(HeldInstaller&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  HeldInstaller& operator=(HeldInstaller&&) = delete;
  HeldInstaller(const HeldInstaller&) = delete;
  HeldInstaller& operator=(const HeldInstaller&) = delete;
  ~HeldInstaller() { release(); }
  void release() noexcept;

 private:
  void* handle_;  // a HANDLE
};

Expected<HeldInstaller, std::string> hold_verified_installer(const std::filesystem::path& installer,
                                                             const Blake2b512Digest& verified_digest);

// Fails when the installer no longer has the verified digest, cannot start,
// does not finish within ten minutes or ends with a status other than 0. From
// the check of its digest until it has started, the file is held open so
// that no other process can write, replace or delete it. The installer file
// is deleted afterwards.
Expected<void, std::string> run_silent_installer(const std::filesystem::path& installer,
                                                 const std::filesystem::path& program_folder,
                                                 const Blake2b512Digest& verified_digest);

}  // namespace tessera
