// Windows forms of the platform file operations. Not part of the Linux build;
// the Windows port compiles this file in place of files_posix.cpp.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform_files.h"

namespace tessera::platform {
namespace fs = std::filesystem;

namespace {

// The first call only measures the UTF-8 length and the second fills the string. The explicit
// input length keeps a terminator out of the count, and empty input returns early because the call
// rejects a length of 0.
std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// "Access is denied. (os error 5)": the system's own text plus its code.
std::string describe_error(DWORD code) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through this argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves
  // placeholders such as %1 as they are, since no arguments are supplied.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The text is copied before LocalFree releases the system's buffer.
  std::wstring message = length ? std::wstring(text, length) : L"Unknown error";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) message.pop_back();
  return narrow(message) + " (os error " + std::to_string(code) + ")";
}

// Must run directly after the failed call, since other API calls can change the last error. In a
// return statement it runs before a local Handle is closed.
Unexpected<std::string> last_failure() { return unexpected(describe_error(GetLastError())); }

// Owns one file handle and closes it on scope exit. Copying is barred because two owners would
// close the same handle twice. Validity is tested against INVALID_HANDLE_VALUE, which is what
// CreateFileW returns on failure, not null.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { if (valid()) CloseHandle(h_); }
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
    // The buffer has to be released whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(folder);
    return unexpected(describe_error(static_cast<DWORD>(result)));
  }
  fs::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

bool path_exists(const fs::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

SystemResult create_private_directory(const fs::path& path) {
  // The roaming profile folder is already private to the user.
  std::error_code error;
  fs::create_directories(path, error);
  // An error is passed over when the folder exists anyway, for instance because another process
  // created it.
  if (error && !path_exists(path)) return unexpected(describe_error(static_cast<DWORD>(error.value())));
  return {};
}

Expected<std::string, std::string> read_whole_file(const fs::path& path) {
  // The wide sharing flags let other processes write, rename or delete the file while it is being
  // read.
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_failure();
  std::string contents;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return last_failure();
    // A successful read of 0 bytes marks the end of the file.
    if (got == 0) break;
    contents.append(buffer, got);
  }
  return contents;
}

SystemResult replace_file(const fs::path& temporary, const fs::path& target, std::span<const std::uint8_t> bytes) {
  // FILE_SHARE_DELETE matters here: this handle is still open when MoveFileExW renames the file,
  // and without that flag the rename would fail with a sharing violation.
  Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_failure();
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so larger buffers go in pieces of at most 1 GiB; 2.5 GiB
    // becomes 1, 1 and 0.5 GiB.
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return last_failure();
    if (written == 0) return unexpected(std::string("failed to write whole buffer"));
    bytes = bytes.subspan(written);
  }
  // Flushed before the rename, so that the target's name does not pass to contents that are not
  // yet on the disk.
  if (!FlushFileBuffers(file.get())) return last_failure();
  // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk: the
  // counterpart of syncing the folder after a rename on POSIX systems.
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_failure();
  }
  return {};
}

}  // namespace tessera::platform
