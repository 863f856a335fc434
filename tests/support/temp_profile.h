#pragma once
// A throw-away profile: the data folder lives in a fresh temporary folder for
// the life of the object, so no test ever touches a real user's data. On
// POSIX XDG_DATA_HOME points there; Windows has no such variable for roaming
// AppData, so there the vault is pointed at the folder directly (what
// tessera-cmd --data-dir does).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <random>
#include <vector>

#include "core/platform/files.h"
#include "vault/storage.h"
#else
#include <sys/stat.h>

#include "vault/storage.h"
#endif

namespace tessera::testing {

class TempProfile {
 public:
  TempProfile() {
#ifdef _WIN32
    std::random_device random;
    for (;;) {
      root_ = std::filesystem::temp_directory_path() / ("tessera-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(root_)) break;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
#endif
    select();
  }
  ~TempProfile() {
#ifdef _WIN32
    use_data_dir(std::nullopt);
#else
    if (saved_)
      setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
#endif
    std::error_code ignored;
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;

  // Makes this profile's data folder the one the vault uses (again).
  void select() const {
#ifdef _WIN32
    use_data_dir(folder());
#else
    // A folder chosen by a test (use_data_dir) would win over the variable.
    use_data_dir(std::nullopt);
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
#endif
  }

  std::filesystem::path root() const { return root_; }
  std::filesystem::path folder() const { return root_ / "share" / "com.mirefold.tessera"; }
  std::filesystem::path file(const std::string& name) const { return folder() / name; }
  bool has(const std::string& name) const { return std::filesystem::exists(file(name)); }

  std::string read(const std::string& name) const {
#ifdef _WIN32
    // As the program reads, stepping around a writer's move for a moment.
    auto contents = platform::read_whole_file(file(name));
    if (contents) return *contents;
#endif
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void write(const std::string& name, const std::string& contents) const {
    std::filesystem::create_directories(folder());
    std::ofstream(file(name), std::ios::binary | std::ios::trunc) << contents;
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

// Who may use a file or folder, in the platform's own terms. POSIX: the
// permission bits. Windows: whether the DACL is protected (inherits nothing)
// and each entry it holds, read back from the object.
#ifdef _WIN32
inline std::string describe_dacl(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  std::string text = (control & SE_DACL_PROTECTED) ? "protected" : "inheriting";
  if (!present || dacl == nullptr) return text + "; no DACL (everyone)";

  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> user(size);
  GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  const PSID user_sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      text += "; entry of type " + std::to_string(header->AceType);
      continue;
    }
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    std::string who;
    if (EqualSid(sid, user_sid)) {
      who = "user";
    } else if (IsWellKnownSid(sid, WinLocalSystemSid)) {
      who = "SYSTEM";
    } else {
      char* name = nullptr;
      ConvertSidToStringSidA(sid, &name);
      who = name ? name : "?";
      LocalFree(name);
    }
    text += "; allow " + who + ((allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS ? " full" : " partial");
    if (header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) text += " (passed on)";
    if (header->AceFlags & INHERITED_ACE) text += " (inherited)";
  }
  return text;
}

// Wine keeps no DACLs: it turns a given one into mode bits and answers a
// DACL made up from those, so a read-back there shows nothing of ours.
inline bool system_keeps_dacls() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}

// On Windows the DACL read back from the object. Under wine, the descriptor
// the platform layer creates private folders and files with instead; that
// the object really carries it can be shown on Windows only.
inline std::string access_of(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return "missing";
  if (!system_keeps_dacls()) {
    static const bool said = [] {
      std::printf("note: wine keeps no DACLs; checking the descriptor files are created with instead\n");
      return true;
    }();
    (void)said;
    auto sddl = platform::private_security_sddl(std::filesystem::is_directory(path));
    if (!sddl) return "no descriptor: " + sddl.error();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring wide(sddl->begin(), sddl->end());
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      return "unparsable descriptor " + *sddl;
    }
    std::string text = describe_dacl(descriptor);
    LocalFree(descriptor);
    return text;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return "unreadable";
  }
  std::string text = describe_dacl(descriptor);
  LocalFree(descriptor);
  return text;
}
// The Windows form of 0600 and 0700: the current user and SYSTEM only.
inline const std::string kPrivateFile = "protected; allow user full; allow SYSTEM full";
inline const std::string kPrivateFolder = "protected; allow user full (passed on); allow SYSTEM full (passed on)";

// The system's own text for a Windows error code, looked up independently
// of the code under test.
inline std::string windows_error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                                                   0, nullptr, nullptr)),
                      '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), static_cast<int>(message.size()),
                      nullptr, nullptr);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(code) + ")";
}
#else
inline std::string access_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "unreadable";
  char text[16];
  std::snprintf(text, sizeof text, "mode %04o", info.st_mode & 07777);
  return text;
}
inline const std::string kPrivateFile = "mode 0600";
inline const std::string kPrivateFolder = "mode 0700";
#endif

}  // namespace tessera::testing
