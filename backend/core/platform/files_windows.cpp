// Windows forms of the platform file operations. Not part of the Linux build;
// the Windows port compiles this file in place of files_posix.cpp.

#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "core/platform/files.h"

namespace tessera::platform {
namespace fs = std::filesystem;

namespace {

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// "Access is denied. (os error 5)": the system's own text plus its code.
std::string describe_error(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : L"Unknown error";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) message.pop_back();
  return narrow(message) + " (os error " + std::to_string(code) + ")";
}

Unexpected<std::string> last_failure() { return unexpected(describe_error(GetLastError())); }

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

Expected<fs::path, std::string> application_data_root() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  if (FAILED(result)) {
    CoTaskMemFree(folder);
    return unexpected(describe_error(static_cast<DWORD>(result)));
  }
  fs::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

Expected<bool, std::string> path_exists(const fs::path& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD code = GetLastError();
  // Only "not found" is absence; denied access or a failing disk is not.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
  return unexpected(describe_error(code));
}

SystemResult create_private_directory(const fs::path& path) {
  // The roaming profile folder is already private to the user.
  auto exists = path_exists(path);
  if (!exists) return forward_error(std::move(exists));
  if (*exists) return {};
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return unexpected(describe_error(static_cast<DWORD>(error.value())));
  return {};
}

Expected<std::string, std::string> read_whole_file(const fs::path& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_failure();
  std::string contents;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return last_failure();
    if (got == 0) break;
    contents.append(buffer, got);
  }
  return contents;
}

namespace {

// Exclusive creation, so two writers never share one temporary file; one
// left by a crash is removed first (writers hold the folder's lock).
HANDLE create_temporary(const fs::path& temporary) {
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    if (!DeleteFileW(temporary.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return file;
}

SystemResult write_and_flush(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_failure();
    if (written == 0) return unexpected(std::string("failed to write whole buffer"));
    bytes = bytes.subspan(written);
  }
  if (!FlushFileBuffers(file)) return last_failure();
  return {};
}

}  // namespace

SystemResult write_file(const fs::path& temporary, const fs::path& target, std::span<const std::uint8_t> bytes,
                        Placement placement) {
  SystemResult result;
  {
    Handle file(create_temporary(temporary));
    if (!file.valid()) return last_failure();
    result = write_and_flush(file.get(), bytes);
    if (result) {
      // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk:
      // the counterpart of syncing the folder after a rename on POSIX.
      // Without REPLACE_EXISTING the move fails where the target exists.
      DWORD flags = MOVEFILE_WRITE_THROUGH;
      if (placement == Placement::Replace) flags |= MOVEFILE_REPLACE_EXISTING;
      if (!MoveFileExW(temporary.c_str(), target.c_str(), flags)) result = last_failure();
    }
  }
  // Left behind, a temporary would hold on to the space a full disk needs.
  if (!result) DeleteFileW(temporary.c_str());
  return result;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

void FileLock::release() {
  if (handle_ == kNone) return;
  // Closing the handle drops the lock.
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

Expected<FileLock, std::string> lock_file(const fs::path& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_failure();
  OVERLAPPED whole_file{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole_file)) {
    const DWORD code = GetLastError();
    CloseHandle(file);
    return unexpected(describe_error(code));
  }
  return FileLock(reinterpret_cast<std::intptr_t>(file));
}

}  // namespace tessera::platform
