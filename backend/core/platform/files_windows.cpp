// Windows forms of the platform file operations: wide (W) calls throughout,
// with paths converted by std::filesystem and texts converted to UTF-8 here,
// never through the C runtime's locale.

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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

// "Access is denied. (os error 5)": the system's own text for a Windows
// error code (GetLastError), never for a C library errno, plus the code.
std::string describe_error(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length != 0 && text != nullptr ? std::wstring(text, length) : L"Unknown error";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message) + " (os error " + std::to_string(code) + ")";
}

Unexpected<std::string> failure(DWORD code) { return unexpected(describe_error(code)); }
Unexpected<std::string> last_failure() { return failure(GetLastError()); }

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

// The Windows form of modes 0600 and 0700: a protected DACL (nothing
// inherited from the folder above) that grants full access to the current
// user and to SYSTEM, and to nobody else. Built once per call; the buffers
// live as long as the object.
class PrivateSecurity {
 public:
  enum class Kind { File, Folder };

  static Expected<std::unique_ptr<PrivateSecurity>, std::string> make(Kind kind) {
    auto security = std::unique_ptr<PrivateSecurity>(new PrivateSecurity());
    if (auto built = security->build(kind); !built) return forward_error(std::move(built));
    return security;
  }

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }

 private:
  PrivateSecurity() = default;

  SystemResult build(Kind kind) {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return last_failure();
    Handle token(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return last_failure();
    user_.resize(size);
    if (!GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size)) return last_failure();
    PSID user_sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;

    DWORD system_size = SECURITY_MAX_SID_SIZE;
    system_.resize(system_size);
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_.data(), &system_size)) return last_failure();
    PSID system_sid = system_.data();

    // Folders pass the same two grants on to everything created inside.
    const DWORD inherit = kind == Kind::Folder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    const DWORD acl_size = static_cast<DWORD>(sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user_sid) +
                                              GetLengthSid(system_sid));
    acl_.resize(acl_size);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, user_sid) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, system_sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return last_failure();
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return {};
  }

  std::vector<std::uint8_t> user_;
  std::vector<std::uint8_t> system_;
  std::vector<std::uint8_t> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

Expected<fs::path, std::string> application_data_root() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result)) {
    CoTaskMemFree(folder);
    // An HRESULT, not a Windows error code: named as such instead of being
    // looked up as one.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return unexpected(std::string("the roaming AppData folder is unknown (HRESULT ") + code + ")");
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
  return failure(code);
}

namespace {

// "S-1-5-21-…", or why the SID cannot be written out.
Expected<std::string, std::string> sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return last_failure();
  std::string written = narrow(text);
  LocalFree(text);
  return written;
}

// One SID the process token names (TokenUser or TokenOwner), as text.
Expected<std::string, std::string> token_sid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  if (size == 0) return last_failure();
  std::vector<std::uint8_t> buffer(size);
  if (!GetTokenInformation(token, kind, buffer.data(), size, &size)) return last_failure();
  PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                               : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
  return sid_text(sid);
}

}  // namespace

Expected<void, std::string> judge_folder_owner(const fs::path& path, std::string_view owner, std::string_view user,
                                               std::string_view default_owner) {
  if (owner == user || owner == default_owner) return {};
  // Another account's folder could be read or swapped under us by its owner.
  return unexpected(path.string() + " belongs to " + std::string(owner) + ", not to this user");
}

Expected<void, std::string> check_own_directory(const fs::path& path) {
  // Opened with links followed, for its attributes and owner only.
  Handle folder(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // Nothing there to judge (absent, or out of reach): making it reports why.
  if (!folder.valid()) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info)) return last_failure();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return unexpected(path.string() + " is not a directory");
  }
  PSID owner_sid = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner_sid, nullptr,
                                     nullptr, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return failure(code);
  auto owner = sid_text(owner_sid);
  LocalFree(descriptor);
  if (!owner) return forward_error(std::move(owner));
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return last_failure();
  Handle token(raw_token);
  auto user = token_sid(token.get(), TokenUser);
  if (!user) return forward_error(std::move(user));
  auto default_owner = token_sid(token.get(), TokenOwner);
  if (!default_owner) return forward_error(std::move(default_owner));
  return judge_folder_owner(path, *owner, *user, *default_owner);
}

SystemResult create_private_directory(const fs::path& path) {
  auto exists = path_exists(path);
  if (!exists) return forward_error(std::move(exists));
  if (*exists) {
    // A folder made earlier by hand, by an older version or by another tool
    // may carry its parent's wider access; it holds the vault, so it gets a
    // new folder's private access, once per process (every save asks for
    // the folder). Only the folder's own descriptor is set (nothing is
    // walked): each file gets its private one when written.
    static std::mutex lock;
    static std::set<std::wstring> narrowed;
    std::lock_guard guard(lock);
    if (narrowed.count(path.wstring()) != 0) return {};
    auto security = PrivateSecurity::make(PrivateSecurity::Kind::Folder);
    if (!security) return forward_error(std::move(security));
    if (!SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, (*security)->descriptor())) return last_failure();
    narrowed.insert(path.wstring());
    return {};
  }
  // Missing parents are ordinary folders; only the data folder itself is
  // made private.
  std::vector<fs::path> missing;
  for (fs::path parent = path.parent_path(); !parent.empty() && parent != parent.root_path();
       parent = parent.parent_path()) {
    auto found = path_exists(parent);
    if (!found) return forward_error(std::move(found));
    if (*found) break;
    missing.push_back(parent);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!CreateDirectoryW(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return last_failure();
  }
  auto security = PrivateSecurity::make(PrivateSecurity::Kind::Folder);
  if (!security) return forward_error(std::move(security));
  if (!CreateDirectoryW(path.c_str(), (*security)->attributes()) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return last_failure();
  }
  return {};
}

namespace {

// A file being moved into place is held by the move for a moment, and the
// open fails meanwhile; it is tried again for about two seconds, as the move
// is (move_into_place).
HANDLE open_for_reading(const fs::path& path) {
  constexpr int kRetries = 200;
  for (int attempt = 0;; ++attempt) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD code = GetLastError();
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == kRetries) {
      SetLastError(code);
      return file;
    }
    Sleep(10);
  }
}

}  // namespace

namespace {

std::int64_t ticks_of(FILETIME time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

bool stamp_of(HANDLE file, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
           (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, ticks_of(info.ftLastWriteTime),
           ticks_of(info.ftCreationTime)};
  return true;
}

}  // namespace

namespace {

// The whole file into `contents`, and its stamp when it looked the same
// throughout, as on POSIX.
template <class Text>
Expected<FileStamp, std::string> read_whole_into(const fs::path& path, Text& contents) {
  Handle file(open_for_reading(path));
  if (!file.valid()) return last_failure();
  FileStamp before;
  const bool stamped = stamp_of(file.get(), before);
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return last_failure();
    if (got == 0) break;
    contents.append(buffer, got);
  }
  FileStamp after;
  if (stamped && stamp_of(file.get(), after) && before == after && before.size == contents.size()) return before;
  return FileStamp{};
}

}  // namespace

Expected<StampedContents, std::string> read_whole_file_stamped(const fs::path& path) {
  StampedContents read;
  auto stamp = read_whole_into(path, read.contents);
  if (!stamp) return forward_error(std::move(stamp));
  read.stamp = *stamp;
  return read;
}

Expected<std::string, std::string> read_whole_file(const fs::path& path) {
  std::string contents;
  auto stamp = read_whole_into(path, contents);
  if (!stamp) return forward_error(std::move(stamp));
  return contents;
}

Expected<std::string, std::string> read_file_start(const fs::path& path, std::size_t limit) {
  Handle file(open_for_reading(path));
  if (!file.valid()) return last_failure();
  std::string start(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(limit - filled, 1u << 20));
    if (!ReadFile(file.get(), start.data() + filled, wanted, &got, nullptr)) return last_failure();
    if (got == 0) break;
    filled += got;
  }
  start.resize(filled);
  return start;
}

namespace {

SystemResult read_at(HANDLE file, std::uint64_t offset, std::size_t count, std::string& into) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return last_failure();
  into.assign(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count - filled, 1u << 20));
    if (!ReadFile(file, into.data() + filled, wanted, &got, nullptr)) return last_failure();
    if (got == 0) break;
    filled += got;
  }
  into.resize(filled);
  return {};
}

}  // namespace

Expected<std::optional<FileEnds>, std::string> read_file_ends(const fs::path& path, std::size_t head,
                                                              std::size_t tail) {
  Handle file(open_for_reading(path));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<FileEnds>();
    return failure(code);
  }
  std::optional<FileEnds> ends(std::in_place);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return last_failure();
  ends->size = static_cast<std::uint64_t>(size.QuadPart);
  if (auto read = read_at(file.get(), 0, head, ends->head); !read) return forward_error(std::move(read));
  const std::uint64_t from = ends->size > tail ? ends->size - tail : 0;
  if (auto read = read_at(file.get(), from, tail, ends->tail); !read) return forward_error(std::move(read));
  return ends;
}

SystemResult remove_file(const fs::path& path) {
  if (!DeleteFileW(path.c_str())) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return failure(code);
  }
  return {};
}

SystemResult keep_under_second_name(const fs::path& from, const fs::path& to) {
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return failure(code);
  // File systems without hard links (FAT) get a copy; it never replaces.
  if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) return last_failure();
  return {};
}

Expected<std::optional<FileStamp>, std::string> file_stamp(const fs::path& path) {
  Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<FileStamp>();
    return failure(code);
  }
  FileStamp stamp;
  if (!stamp_of(file.get(), stamp)) return last_failure();
  return std::optional<FileStamp>(stamp);
}

namespace {

// Exclusive creation, so two writers never share one temporary file; one
// left by a crash is removed first (writers hold the folder's lock). The
// file is private from its first moment, not made so afterwards.
Expected<HANDLE, std::string> create_temporary(const fs::path& temporary) {
  auto security = PrivateSecurity::make(PrivateSecurity::Kind::File);
  if (!security) return forward_error(std::move(security));
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, kShareAll, (*security)->attributes(), CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    if (!DeleteFileW(temporary.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return last_failure();
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, kShareAll, (*security)->attributes(), CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return last_failure();
  return file;
}

// Replacing a file fails while any other handle has it open, even one that
// shares deletion: another process reading the vault, a virus scanner or an
// indexer holds it for moments. Such a move is tried again for about two
// seconds before it counts as failed.
bool move_into_place(const fs::path& from, const fs::path& to, DWORD flags) {
  constexpr int kRetries = 200;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    const DWORD code = GetLastError();
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == kRetries) {
      SetLastError(code);
      return false;
    }
    Sleep(10);
  }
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
  auto created = create_temporary(temporary);
  if (!created) return forward_error(std::move(created));
  SystemResult result;
  {
    Handle file(*created);
    result = write_and_flush(file.get(), bytes);
    if (result) {
      // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk:
      // the Windows form of flushing the folder after a rename on POSIX.
      // Without REPLACE_EXISTING the move fails where the target exists.
      // The move keeps the temporary's own private DACL.
      DWORD flags = MOVEFILE_WRITE_THROUGH;
      if (placement == Placement::Replace) flags |= MOVEFILE_REPLACE_EXISTING;
      if (!move_into_place(temporary, target, flags)) result = last_failure();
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

namespace {

LockFailure unusable_lock(DWORD code) { return {LockFailure::Reason::Unusable, describe_error(code)}; }

// Whether the open handle's file is the one at the path now.
bool same_file_as_path(HANDLE held, const fs::path& path) {
  BY_HANDLE_FILE_INFORMATION held_info{};
  if (!GetFileInformationByHandle(held, &held_info)) return true;  // nothing known against it
  Handle named(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
  if (!named.valid()) return false;
  BY_HANDLE_FILE_INFORMATION named_info{};
  if (!GetFileInformationByHandle(named.get(), &named_info)) return false;
  return held_info.dwVolumeSerialNumber == named_info.dwVolumeSerialNumber &&
         held_info.nFileIndexHigh == named_info.nFileIndexHigh && held_info.nFileIndexLow == named_info.nFileIndexLow;
}

}  // namespace

Expected<FileLock, LockFailure> lock_file(const fs::path& path, std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + patience;
  auto security = PrivateSecurity::make(PrivateSecurity::Kind::File);
  if (!security) return unexpected(LockFailure{LockFailure::Reason::Unusable, std::move(security).error()});
  for (;;) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, (*security)->attributes(),
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return unexpected(unusable_lock(GetLastError()));
    // Never an unbounded wait: a holder that hangs must not stop every
    // other process with it.
    for (;;) {
      OVERLAPPED whole_file{};
      if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                     &whole_file)) {
        break;
      }
      const DWORD code = GetLastError();
      if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) return unexpected(unusable_lock(code));
      if (Clock::now() >= deadline) return unexpected(LockFailure{LockFailure::Reason::Busy, {}});
      Sleep(20);
    }
    // A lock on a file no longer at the path excludes nobody who opens the
    // path now.
    if (same_file_as_path(file.get(), path)) return FileLock(reinterpret_cast<std::intptr_t>(file.release()));
    if (Clock::now() >= deadline) return unexpected(LockFailure{LockFailure::Reason::Busy, {}});
  }
}

Expected<std::string, std::string> private_security_sddl(bool folder) {
  auto security = PrivateSecurity::make(folder ? PrivateSecurity::Kind::Folder : PrivateSecurity::Kind::File);
  if (!security) return forward_error(std::move(security));
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW((*security)->descriptor(), SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return last_failure();
  }
  std::string sddl = narrow(text);
  LocalFree(text);
  return sddl;
}

}  // namespace tessera::platform
