/*
 * Runs the storage layer against real files: finding and narrowing the data folder, replacing and
 * creating files, telling an absent file from a fault, taking the vault lock and keeping the
 * settings. A TempProfile supplies the folder that data_dir() resolves to, and its helpers and
 * access_of() then show what reached the disk. On POSIX, single system calls are made to fail by
 * installing another table of function pointers with ScopedFileOps. Those replacements take their
 * orders from active_plan or stat_error, so a test sets these before the call it examines and
 * clears them afterwards. Permissions, owners and system error texts have separate cases for POSIX
 * and Windows.
 */
#include "vault/storage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/byte_view.h"
#include "temp_profile.h"
#include "vault/starter_data.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/platform/posix_file_ops.h"
#endif

namespace tessera {
namespace {
namespace fs = std::filesystem;
using testing::TempProfile;

#ifndef _WIN32
TEST(DataDir, CreatesPrivateFolderWithMissingParentsUnderXdgDataHome) {
  TempProfile profile;
  // The parent is shown to be absent first, so the success below proves that missing parents are
  // created along with the folder itself.
  ASSERT_FALSE(fs::exists(profile.root() / "share"));
  auto folder = data_dir();
  ASSERT_TRUE(folder) << folder.error().text();
  EXPECT_EQ(*folder, profile.folder());
  EXPECT_TRUE(fs::is_directory(profile.folder()));
  EXPECT_EQ(testing::access_of(profile.folder()), testing::kPrivateFolder);
}

TEST(DataDir, AnExistingFolderOpenToOthersIsNarrowedToItsOwner) {
  // Each mode leaves different bits for others to lose: 0770 opens the folder to the group alone,
  // 0707 to everyone but the group. 0701 grants strangers only the search bit, which a check for
  // read or write bits alone would let pass.
  for (const fs::perms mode : {fs::perms(0755), fs::perms(0770), fs::perms(0707), fs::perms(0701)}) {
    SCOPED_TRACE(static_cast<unsigned>(mode));
    // A new profile for each mode keeps a folder narrowed in one round from serving the next.
    TempProfile profile;
    fs::create_directories(profile.folder());
    fs::permissions(profile.folder(), mode);
    auto folder = data_dir();
    ASSERT_TRUE(folder) << folder.error().text();
    EXPECT_EQ(testing::access_of(profile.folder()), testing::kPrivateFolder);
  }
}

TEST(DataDir, FallsBackToHomeWhenXdgDataHomeIsUnsetOrRelative) {
  TempProfile profile;
  const char* saved_home = std::getenv("HOME");
  // The pointer from getenv may stop being valid once setenv changes the variable, so the value is
  // copied before HOME is replaced.
  const std::string home = saved_home ? saved_home : "";
  setenv("HOME", profile.root().c_str(), 1);
  // A relative XDG_DATA_HOME counts as unset, so both rounds must end at the same folder below
  // HOME and not at one that depends on the working directory.
  for (const char* xdg : {static_cast<const char*>(nullptr), "relative/share"}) {
    SCOPED_TRACE(xdg ? xdg : "(unset)");
    if (xdg)
      setenv("XDG_DATA_HOME", xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    auto folder = data_dir();
    ASSERT_TRUE(folder) << folder.error().text();
    EXPECT_EQ(*folder, profile.root() / ".local" / "share" / "com.mirefold.tessera");
  }
  setenv("HOME", home.c_str(), 1);
}
#else
// Read only: the folder itself is never created by a test.
TEST(DataDir, PlatformFolderIsTheRoamingAppDataFolder) {
  auto root = platform::application_data_root();
  ASSERT_TRUE(root) << root.error();
  // The wide variant returns the variable as UTF-16, so a profile path outside the ANSI code page
  // still compares equal.
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  ASSERT_NE(appdata, nullptr);
  EXPECT_EQ(*root, fs::path(appdata));
}
#endif

TEST(DataDir, ChosenFolderIsUsedExactlyAsGivenAndCreatedPrivate) {
  TempProfile profile;
  // Two missing levels, so a chosen folder gets its parents created just as the default one does.
  const fs::path chosen = profile.root() / "chosen" / "deeper";
  use_data_dir(chosen);
  auto folder = data_dir();
  // Both results are gathered before anything is asserted: a failing ASSERT returns from the test
  // at once and would skip the select() call that follows.
  auto settings = write_settings(default_settings());
  profile.select();
  ASSERT_TRUE(folder) << folder.error().text();
  EXPECT_EQ(*folder, chosen);
  EXPECT_EQ(testing::access_of(chosen), testing::kPrivateFolder);
  ASSERT_TRUE(settings) << settings.error().text();
  EXPECT_TRUE(fs::exists(chosen / "settings.json"));
  EXPECT_FALSE(fs::exists(profile.folder())) << "nothing goes to the profile's own folder";
}

TEST(DataDir, AFileInTheFoldersPlaceIsRefused) {
  TempProfile profile;
  fs::create_directories(profile.folder().parent_path());
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before data_dir() meets it.
  std::ofstream(profile.folder()) << "x";
  auto folder = data_dir();
  ASSERT_FALSE(folder);
  // The parent exists and the name is taken by a file, so the refusal comes from the check for a
  // directory and has kind Other. A parent that cannot be created gives kind Io instead.
  EXPECT_EQ(folder.error().kind(), VaultError::Kind::Other);
  EXPECT_EQ(folder.error().text(), "その他のエラー: アプリデータディレクトリの取得に失敗: " +
                                       profile.folder().string() + " is not a directory");
}

// Owners and links as POSIX has them; Windows reads the owner's SID instead.
#ifndef _WIN32
TEST(DataDir, OnlyADirectoryOfTheUserServesOnceLinksAreFollowed) {
  const std::string prefix = "その他のエラー: アプリデータディレクトリの取得に失敗: ";
  {
    SCOPED_TRACE("a link to a file");
    TempProfile profile;
    fs::create_directories(profile.folder().parent_path());
    std::ofstream(profile.root() / "elsewhere") << "x";
    fs::create_symlink(profile.root() / "elsewhere", profile.folder());
    auto folder = data_dir();
    ASSERT_FALSE(folder);
    // The message names the link inside the profile, not the file it leads to.
    EXPECT_EQ(folder.error().text(), prefix + profile.folder().string() + " is not a directory");
  }
  {
    SCOPED_TRACE("a link the user made to move the folder");
    TempProfile profile;
    fs::create_directories(profile.folder().parent_path());
    fs::create_directories(profile.root() / "moved");
    // The same kind of link is accepted when it leads to a directory, so the verdict depends on
    // the target and not on the presence of a link.
    fs::create_symlink(profile.root() / "moved", profile.folder());
    auto folder = data_dir();
    ASSERT_TRUE(folder) << folder.error().text();
    ASSERT_TRUE(write_settings(default_settings()));
    EXPECT_TRUE(fs::exists(profile.root() / "moved" / "settings.json"));
    // Narrowing must reach the directory behind the link, because that is where the settings file
    // was just written.
    EXPECT_EQ(testing::access_of(profile.root() / "moved"), testing::kPrivateFolder);
  }
  // Giving a folder to another user takes root's rights, so this part runs only for root. The
  // owner 65534 merely has to differ from the effective user 0, and it must reappear in the
  // message.
  if (geteuid() == 0) {
    SCOPED_TRACE("another user's folder");
    TempProfile profile;
    fs::create_directories(profile.folder());
    ASSERT_EQ(::chown(profile.folder().c_str(), 65534, 65534), 0);
    auto folder = data_dir();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text(), prefix + profile.folder().string() + " belongs to user 65534, not to this user");
  }
}
#else
// Under wine every file of the Unix user running it is owned by the user's
// SID and another Unix user's by S-1-5-7; scripts/test-windows.sh runs the
// runner on such a folder. Here: what the check reads of a real folder, and
// its decision for owners no test can give a folder without privileges.
TEST(DataDir, AFolderTheUserMadeBeforeTheFirstStartServes) {
  // This folder gets its owner from the system's defaults for new files, which data_dir() has to
  // accept.
  TempProfile profile;
  fs::create_directories(profile.folder());
  auto folder = data_dir();
  ASSERT_TRUE(folder) << folder.error().text();
  ASSERT_TRUE(write_settings(default_settings()));
}

TEST(DataDir, OwnerIsTheUserOrTheOwnerTheUserGivesNewFiles) {
  const fs::path folder = L"C:\\Users\\me\\AppData\\Roaming\\com.mirefold.tessera";
  const std::string user = "S-1-5-21-1004336348-1177238915-682003330-1001";
  const std::string other_user = "S-1-5-21-1004336348-1177238915-682003330-1002";
  const std::string administrators = "S-1-5-32-544";
  const std::string system = "S-1-5-18";
  const std::string anonymous = "S-1-5-7";
  struct Case {
    const char* what;
    std::string owner;
    // Windows lets a token name an owner for new files that is not the user's own SID, so the
    // decision needs both values.
    std::string default_owner;
    bool own;
  };
  // The second and third rows share the owner S-1-5-32-544 and differ only in default_owner. It is
  // accepted when new files get that same owner and refused when they get the user's SID, so
  // membership of the group alone is not enough.
  for (const Case& test : {
           Case{"the user's", user, user, true},
           Case{"an elevated administrator's, owned by the group it gives new files", administrators, administrators,
                true},
           Case{"the Administrators group's, for a user who gives new files their own SID", administrators, user,
                false},
           Case{"another user's", other_user, user, false},
           Case{"SYSTEM's", system, user, false},
           Case{"another Unix user's under wine", anonymous, user, false},
       }) {
    SCOPED_TRACE(test.what);
    // The decision works on strings alone, so the folder need not exist; its path serves for the
    // message.
    auto judged = platform::judge_folder_owner(folder, test.owner, user, test.default_owner);
    EXPECT_EQ(judged.has_value(), test.own);
    // Testing judged again keeps error() from being read on a success when the expectation above
    // has already failed.
    if (!test.own && !judged) {
      EXPECT_EQ(judged.error(), folder.string() + " belongs to " + test.owner + ", not to this user");
    }
  }
}
#endif

TEST(DataDir, FolderThatCannotBeCreatedIsAnIoError) {
  TempProfile profile;
  // A file where the parent folder should be.
  std::ofstream(profile.root() / "share") << "x";
  auto folder = data_dir();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), VaultError::Kind::Io);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // text comes from the system and differs between platforms.
  EXPECT_EQ(folder.error().text().rfind("I/Oエラー: ", 0), 0u);
}

#ifdef _WIN32
// A folder made earlier (by hand, by another tool) inherits its parent's
// wider access; it holds the vault, so it is made private as a new one is.
// (Under wine, which keeps no DACLs, this shows only that setting it works.)
TEST(DataDir, AnExistingFolderWithInheritedAccessIsMadePrivate) {
  TempProfile profile;
  fs::create_directories(profile.folder());
  if (testing::system_keeps_dacls()) {
    // Without this precondition the test could pass although data_dir() changed nothing.
    ASSERT_NE(testing::access_of(profile.folder()), testing::kPrivateFolder);
  }
  auto folder = data_dir();
  ASSERT_TRUE(folder) << folder.error().text();
  EXPECT_EQ(testing::access_of(profile.folder()), testing::kPrivateFolder);
}
#endif

TEST(TemporaryPath, ReplacesTheExtensionOrAppendsOne) {
  // Only the last extension is replaced, so a.b.c becomes a.b.tmp. A leading dot does not start an
  // extension in std::filesystem, so .hidden keeps its whole name and gets the suffix appended.
  const std::pair<const char*, const char*> cases[] = {
      {"/d/settings.json", "/d/settings.tmp"}, {"/d/auth.json", "/d/auth.tmp"},
      {"/d/data.enc", "/d/data.tmp"},          {"/d/name", "/d/name.tmp"},
      {"/d/.hidden", "/d/.hidden.tmp"},        {"/d/a.b.c", "/d/a.b.tmp"},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(temporary_path_for(target), fs::path(expected)) << target;
  }
}

TEST(WriteAtomic, ReplacesTheFileWithExactlyTheBytesAsPrivateFile) {
  TempProfile profile;
  auto folder = data_dir();
  ASSERT_TRUE(folder);
  const fs::path target = *folder / "data.enc";
  // The first text has 21 bytes and the second 15, so a file overwritten in place without
  // truncation would show a leftover tail.
  ASSERT_TRUE(write_atomic(target, std::string_view("first version, longer")));
  // The explicit length, 6 + 1 + 8 = 15, keeps the bytes after the nul, which a plain C string
  // would drop.
  const std::string second("second\0with nul", 15);
  ASSERT_TRUE(write_atomic(target, std::string_view(second)));
  EXPECT_EQ(profile.read("data.enc"), second);
  EXPECT_EQ(testing::access_of(target), testing::kPrivateFile);
  EXPECT_FALSE(profile.has("data.tmp"));
}

TEST(WriteAtomic, TemporaryLeftByAnEarlierFailureIsTruncatedAndMadePrivate) {
  TempProfile profile;
  // This is the temporary path of settings.json, filled with far more bytes than the two written
  // next, so any reuse without truncation would be visible.
  profile.write("settings.tmp", std::string(1000, 'z'));
  // A rename keeps the mode of the file it moves. If the leftover's open mode survived, it would
  // end up on settings.json.
  fs::permissions(profile.file("settings.tmp"), fs::perms::all);
  ASSERT_TRUE(write_atomic(profile.file("settings.json"), std::string_view("{}")));
  EXPECT_EQ(profile.read("settings.json"), "{}");
  EXPECT_EQ(testing::access_of(profile.file("settings.json")), testing::kPrivateFile);
}

TEST(WriteAtomic, FolderThatIsAFileFailsWithIoAndWritesNothing) {
  TempProfile profile;
  profile.write("blocker", "not a folder");
  // A file stands where the path needs a folder. POSIX reports this as ENOTDIR, Windows as a path
  // that was not found.
  auto written = write_atomic(profile.file("blocker") / "settings.json", std::string_view("{}"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), VaultError::Kind::Io);
#ifdef _WIN32
  EXPECT_EQ(written.error().detail(), testing::windows_error_text(ERROR_PATH_NOT_FOUND));
#else
  // detail() is the system's part alone; text() puts the I/O prefix in front of it.
  EXPECT_EQ(written.error().detail(), "Not a directory (os error 20)");
#endif
  EXPECT_EQ(profile.read("blocker"), "not a folder");
}

#ifdef _WIN32
// Windows: a target another program holds open without sharing deletion (a
// virus scanner, a backup tool) cannot be replaced.
TEST(WriteAtomic, TargetHeldOpenByAnotherProgramFailsWithIoAndKeepsThePreviousFile) {
  TempProfile profile;
  profile.write("auth.json", "old");
  HANDLE holder = CreateFileW(profile.file("auth.json").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  auto written = write_atomic(profile.file("auth.json"), std::string_view("new"));
  // The handle is closed before the assertions, so an early return cannot leave auth.json held
  // open.
  CloseHandle(holder);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().detail(), testing::windows_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(profile.read("auth.json"), "old");
  // The temporary had to be complete before the replacement was tried, so its absence shows that
  // the failure path removes it.
  EXPECT_FALSE(profile.has("auth.tmp"));
}

// The descriptor itself: the user's and SYSTEM's full access, nothing
// inherited, passed on to the folder's contents.
TEST(PrivateSecurity, DescriptorGrantsTheUserAndSystemOnly) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  // The call with a null buffer is expected to fail; it only reports the size needed, which
  // depends on the length of the SID.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> user(size);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  char* user_sid = nullptr;
  // The Sid pointer leads into the user buffer itself, so that buffer has to stay alive until the
  // conversion is done.
  ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &user_sid));
  const std::string sid = user_sid;
  // The converted string was allocated by the system and must be released with LocalFree, hence
  // the copy just before.
  LocalFree(user_sid);
  // D:P cuts off inheritance from the parent and FA is full access. Passing true adds OICI, which
  // hands each entry on to files and subfolders and therefore suits a folder.
  EXPECT_EQ(platform::private_security_sddl(false).value(), "D:P(A;;FA;;;" + sid + ")(A;;FA;;;SY)");
  EXPECT_EQ(platform::private_security_sddl(true).value(), "D:P(A;OICI;FA;;;" + sid + ")(A;OICI;FA;;;SY)");
}
#else
TEST(WriteAtomic, ReadOnlyFolderFailsWithIoAndKeepsThePreviousFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions; the injected faults cover this path";
  TempProfile profile;
  profile.write("auth.json", "old");
  // Without write permission on the folder no temporary can be created in it, though auth.json
  // itself is still readable and writable.
  fs::permissions(profile.folder(), fs::perms::owner_read | fs::perms::owner_exec);
  auto written = write_atomic(profile.file("auth.json"), std::string_view("new"));
  // Write permission returns before the first ASSERT, so that an early exit does not leave a
  // folder whose files cannot be deleted.
  fs::permissions(profile.folder(), fs::perms::owner_all);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().detail(), "Permission denied (os error 13)");
  EXPECT_EQ(profile.read("auth.json"), "old");
}

// Injected faults go through the POSIX platform seam; the Windows layer
// calls the system directly.
// Injected faults: each step of the replacement fails in turn, as a full
// disk, a failing flush or a failing rename would make it.
struct FaultPlan {
  const char* name;
  int fail_open = 0;
  int fail_write = 0;
  // A write that returns 0 sets no errno, so this case needs its own flag, and its expected text
  // is not a system message.
  bool write_accepts_nothing = false;
  int fail_fsync = 0;
  int fail_rename = 0;
  // Designated initializers must follow the order of declaration, so a new field belongs where the
  // plans will name it.
  const char* expected_detail;
};

// Plain function pointers cannot capture anything, so the plan reaches them through this variable.
// The replacements read it without a null check: it must point to a live plan for as long as
// kFaultyOps is installed.
thread_local const FaultPlan* active_plan = nullptr;
// Raised by each successful faulty_open and lowered by counting_close. A positive rest means a
// leaked descriptor, a negative one a close too many.
thread_local int open_descriptors = 0;

int faulty_open(const char* path, int flags, mode_t mode) {
  // Opens of directories pass even under fail_open, so the fault strikes the file and not a folder
  // opened along the way.
  if (active_plan->fail_open && (flags & O_DIRECTORY) == 0) {
    errno = active_plan->fail_open;
    return -1;
  }
  const int fd = ::open(path, flags, mode);
  if (fd >= 0) ++open_descriptors;
  return fd;
}
ssize_t faulty_write(int fd, const void* buffer, std::size_t count) {
  if (active_plan->fail_write) {
    errno = active_plan->fail_write;
    return -1;
  }
  if (active_plan->write_accepts_nothing) return 0;
  // Short writes and interruptions must be absorbed by the retry loop.
  static thread_local bool interrupted = false;
  // The flag outlives the call and is not reset, so one write per thread reports EINTR. Nothing
  // has been written then, and the caller must offer the same bytes again.
  if (!interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  // At most three bytes are accepted per call, so the caller has to advance by the returned count.
  // The 13 bytes of "next contents" go out as 3, 3, 3, 3 and 1.
  return ::write(fd, buffer, count > 3 ? 3 : count);
}
int faulty_fsync(int fd) {
  if (active_plan->fail_fsync) {
    errno = active_plan->fail_fsync;
    return -1;
  }
  return ::fsync(fd);
}
int faulty_rename(const char* from, const char* to) {
  if (active_plan->fail_rename) {
    errno = active_plan->fail_rename;
    return -1;
  }
  return ::rename(from, to);
}
int counting_close(int fd) {
  --open_descriptors;
  return ::close(fd);
}

// Starting from the system's table keeps real functions in the entries that are not replaced, such
// as stat.
const platform::PosixFileOps kFaultyOps = [] {
  platform::PosixFileOps ops = platform::system_file_ops();
  ops.open = faulty_open;
  ops.write = faulty_write;
  ops.fsync = faulty_fsync;
  ops.rename = faulty_rename;
  ops.close = counting_close;
  return ops;
}();

TEST(WriteAtomic, EveryFailingStepIsReportedAndLeavesThePreviousFileIntact) {
  // The plans follow the order of the steps: open, write, flush, rename. The later a step fails,
  // the more has to be undone: with the last one a complete temporary is already on disk.
  const FaultPlan plans[] = {
      {.name = "open refused", .fail_open = EACCES, .expected_detail = "Permission denied (os error 13)"},
      {.name = "disk full", .fail_write = ENOSPC, .expected_detail = "No space left on device (os error 28)"},
      {.name = "write accepts nothing",
       .write_accepts_nothing = true,
       .expected_detail = "failed to write whole buffer"},
      {.name = "flush fails", .fail_fsync = EIO, .expected_detail = "Input/output error (os error 5)"},
      {.name = "rename fails", .fail_rename = EXDEV, .expected_detail = "Invalid cross-device link (os error 18)"},
  };
  for (const FaultPlan& plan : plans) {
    SCOPED_TRACE(plan.name);
    TempProfile profile;
    profile.write("data.enc", "previous contents");
    active_plan = &plan;
    // Starting each round from zero keeps a leak in one plan from being counted against the next.
    open_descriptors = 0;
    const std::string_view next = "next contents";
    platform::SystemResult result;
    {
      // The inner block limits the faults to the one call; the checks below and the profile's
      // removal happen after the scope has ended.
      const platform::ScopedFileOps faulty(kFaultyOps);
      result = platform::write_file(profile.file("data.tmp"), profile.file("data.enc"), byte_view(next),
                                    platform::Placement::Replace);
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), plan.expected_detail);
    EXPECT_EQ(profile.read("data.enc"), "previous contents");
    EXPECT_EQ(open_descriptors, 0) << "the temporary file's handle must be closed on every path";
    EXPECT_FALSE(profile.has("data.tmp")) << "a failed write must not keep its temporary (a full disk stays full)";
  }
  // The plans are local to this test, so the pointer must not outlive them.
  active_plan = nullptr;
}

TEST(WriteAtomic, InterruptedAndShortWritesStillWriteEverything) {
  // All the fault fields keep their zero defaults, which leaves only the interruption and the
  // three-byte limit of faulty_write.
  const FaultPlan no_faults{.name = "none", .expected_detail = ""};
  TempProfile profile;
  profile.write("data.enc", "previous");
  active_plan = &no_faults;
  open_descriptors = 0;
  // These 30 bytes take ten writes of three. A loop that dropped or repeated a piece would change
  // the text read back.
  const std::string_view next = "a longer text than three bytes";
  {
    const platform::ScopedFileOps faulty(kFaultyOps);
    ASSERT_TRUE(platform::write_file(profile.file("data.tmp"), profile.file("data.enc"), byte_view(next),
                                     platform::Placement::Replace));
  }
  EXPECT_EQ(profile.read("data.enc"), next);
  EXPECT_EQ(open_descriptors, 0);
  active_plan = nullptr;
}
#endif

TEST(WriteNew, PlacesAMissingFileButNeverReplacesOne) {
  TempProfile profile;
  // The call is made for its effect: it creates the folder that the file is placed in.
  ASSERT_TRUE(data_dir());
  ASSERT_TRUE(write_new(profile.file("data.enc"), "first"));
  EXPECT_EQ(profile.read("data.enc"), "first");
  EXPECT_EQ(testing::access_of(profile.file("data.enc")), testing::kPrivateFile);

  // A refusal must report the existing file, keep its contents and still clear away the temporary,
  // as the checks below require.
  auto second = write_new(profile.file("data.enc"), "second");
  ASSERT_FALSE(second);
#ifdef _WIN32
  EXPECT_EQ(second.error().text(), "I/Oエラー: " + testing::windows_error_text(ERROR_ALREADY_EXISTS));
#else
  EXPECT_EQ(second.error().text(), "I/Oエラー: File exists (os error 17)");
#endif
  EXPECT_EQ(profile.read("data.enc"), "first");
  EXPECT_FALSE(profile.has("data.tmp"));
}

TEST(WriteAtomic, TemporaryLeftByACrashIsReplacedByAFreshExclusiveOne) {
  TempProfile profile;
  ASSERT_TRUE(data_dir());
#ifdef _WIN32
  // Symbolic links need a privilege on Windows; a leftover file is the case.
  profile.write("data.tmp", std::string(100, 'z'));
  ASSERT_TRUE(write_atomic(profile.file("data.enc"), std::string_view("new")));
  EXPECT_EQ(profile.read("data.enc"), "new");
  EXPECT_EQ(testing::access_of(profile.file("data.enc")), testing::kPrivateFile);
  EXPECT_FALSE(profile.has("data.tmp"));
#else
  // A leftover that is a symlink must be removed, never written through.
  std::ofstream(profile.root() / "elsewhere") << "must stay";
  // The link occupies the temporary path of data.enc. Opening it with truncation would empty the
  // file it points to, and the rename would then put the link itself in place of data.enc; the
  // checks below catch both.
  fs::create_symlink(profile.root() / "elsewhere", profile.file("data.tmp"));
  ASSERT_TRUE(write_atomic(profile.file("data.enc"), std::string_view("new")));
  EXPECT_EQ(profile.read("data.enc"), "new");
  EXPECT_FALSE(fs::is_symlink(profile.file("data.enc")));
  std::ifstream elsewhere(profile.root() / "elsewhere");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(elsewhere), {}), "must stay");
#endif
}

// Only "no such file" is absence; every other answer of the system must stop
// a caller that would otherwise create fresh data over what it failed to see.
#ifdef _WIN32
TEST(FileExists, OnlyNotFoundIsAbsentAndEveryOtherFaultIsIo) {
  TempProfile profile;
  ASSERT_TRUE(data_dir());
  profile.write("present", "x");
  fs::create_directory(profile.file("folder"));
  struct Case {
    const char* name;
    std::string expected;
  };
  // A missing file and a missing parent folder both count as absent. A name that Windows does not
  // allow is a fault, since nothing was learned about the file.
  const Case cases[] = {
      {"present", "true"},
      {"folder", "true"},
      {"missing", "false"},
      {"missing-folder\\file", "false"},
      {"bad<name>", "I/Oエラー: " + testing::windows_error_text(ERROR_INVALID_NAME)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto exists = file_exists(profile.file(c.name));
    // The three outcomes are folded into one text, so that a single expected column covers true,
    // false and an error.
    EXPECT_EQ(exists ? (*exists ? "true" : "false") : exists.error().text(), c.expected);
  }
}
#else
// The errno that failing_stat reports, or zero to ask the system.
int stat_error = 0;
int failing_stat(const char* path, struct stat* info) {
  if (stat_error) {
    errno = stat_error;
    return -1;
  }
  return ::stat(path, info);
}

TEST(FileExists, OnlyNoSuchFileIsAbsentAndEveryOtherFaultIsIo) {
  TempProfile profile;
  ASSERT_TRUE(data_dir());
  profile.write("present", "x");
  // stat answers ENOENT for a link without a target just as for a name that is not there. The
  // expected results differ, so file_exists() has to notice that the link itself is present.
  fs::create_symlink(profile.file("nowhere"), profile.file("dangling"));
  // Two links that point at each other never resolve, which yields a real ELOOP without injection.
  fs::create_symlink(profile.file("loop-b"), profile.file("loop-a"));
  fs::create_symlink(profile.file("loop-a"), profile.file("loop-b"));
  fs::create_symlink(profile.file("present"), profile.file("link"));

  struct Case {
    const char* name;
    int injected;
    const char* expected;
  };
  // The injected rows use a file that does exist: the fault must win over both true and false.
  const Case cases[] = {
      {"present", 0, "true"},
      {"link", 0, "true"},
      {"missing", 0, "false"},
      {"dangling", 0, "I/Oエラー: No such file or directory (os error 2)"},
      {"loop-a", 0, "I/Oエラー: Too many levels of symbolic links (os error 40)"},
      {"present", EIO, "I/Oエラー: Input/output error (os error 5)"},
      {"present", EACCES, "I/Oエラー: Permission denied (os error 13)"},
      {"present", ENOTDIR, "I/Oエラー: Not a directory (os error 20)"},
  };
  platform::PosixFileOps ops = platform::system_file_ops();
  ops.stat = failing_stat;
  const platform::ScopedFileOps injected(ops);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " errno " + std::to_string(c.injected));
    stat_error = c.injected;
    auto exists = file_exists(profile.file(c.name));
    // The replaced stat stays installed until the test ends, so the fault is cleared right after
    // the one call meant to see it.
    stat_error = 0;
    EXPECT_EQ(exists ? (*exists ? "true" : "false") : exists.error().text(), c.expected);
  }
}

#endif

TEST(VaultLock, OneHolderAtATimeAcrossOpenFiles) {
  TempProfile profile;
  auto first = lock_vault();
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(testing::access_of(profile.file("vault.lock")), testing::kPrivateFile);
#ifdef _WIN32
  // Another handle of the lock file, as another process would have, must wait.
  HANDLE other = CreateFileW(profile.file("vault.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  // Failing immediately turns the wait into a result that can be checked; a blocking request would
  // hang here, as this same thread holds the lock.
  EXPECT_FALSE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  *first = VaultLock();
  EXPECT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
  UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(other);
#else
  // Another open file of the lock, as another process would have, must wait.
  const int other = ::open(profile.file("vault.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // flock belongs to the open file, not to the process, so a second open conflicts even here.
  // LOCK_NB makes it fail at once, where a blocking call would never return.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  *first = VaultLock();
  // Assigning an empty VaultLock gave up the lock that first held, so the same request now
  // succeeds.
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
#endif
  // This relies on the second opener having let go above; its lock would otherwise still stand in
  // the way.
  auto again = lock_vault();
  EXPECT_TRUE(again) << "the lock is free again once every holder is gone";
}

TEST(PasswordIsSet, CreatesTheFolderAndFollowsTheVaultFiles) {
  TempProfile profile;
  auto before = password_is_set();
  ASSERT_TRUE(before);
  EXPECT_FALSE(*before);
  EXPECT_TRUE(fs::is_directory(profile.folder()));
  // Each file is tried on its own, because either one is enough to count as a vault. Only presence
  // matters, so the contents are deliberately meaningless.
  for (const char* file : {"auth.json", "data.enc"}) {
    SCOPED_TRACE(file);
    profile.write(file, "anything, even invalid");
    auto after = password_is_set();
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after) << "a vault without its verifier is still a vault, not a first run";
    // Removed again so that the next round is decided by its own file alone.
    fs::remove(profile.file(file));
  }
}

TEST(Settings, AbsentFileServesDefaultsWithoutWritingIt) {
  TempProfile profile;
  auto settings = read_settings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, default_settings());
  EXPECT_FALSE(profile.has("settings.json"));
}

TEST(Settings, WriteStoresPrettyJsonThatReadsBack) {
  TempProfile profile;
  // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value; passing through a signed type would
  // store it as -1.
  const AppSettings chosen{"dark", "en", false, 4294967295u};
  ASSERT_TRUE(write_settings(chosen));
  // The comparison is byte for byte: the field order, the two-space indent and the lack of a final
  // newline are all fixed here.
  EXPECT_EQ(profile.read("settings.json"),
            "{\n  \"theme\": \"dark\",\n  \"language\": \"en\",\n  \"auto_lock_enabled\": false,\n"
            "  \"auto_lock_time\": 4294967295\n}");
  auto read_back = read_settings();
  ASSERT_TRUE(read_back);
  EXPECT_EQ(*read_back, chosen);
  EXPECT_EQ(testing::access_of(profile.file("settings.json")), testing::kPrivateFile);
}

TEST(Settings, DamagedFileIsInvalidFormatNamingTheReaderFault) {
  TempProfile profile;
  profile.write("settings.json",
                "{\n  \"theme\": \"dark\",\n  \"language\": \"en\",\n  \"auto_lock_enabled\": true\n}");
  auto settings = read_settings();
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error().text(),
            "データフォーマットが無効です: 設定ファイルの解析に失敗しました: missing field `auto_lock_time` at line 5 "
            "column 1");
}

TEST(Settings, LeftoverTemporaryIsIgnoredAndOverwritten) {
  TempProfile profile;
  // A temporary is never a source of settings, even when settings.json is absent. The next write
  // takes over its name and moves the new file away from it.
  profile.write("settings.tmp", "garbage from a failed write");
  auto settings = read_settings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, default_settings());
  ASSERT_TRUE(write_settings(default_settings()));
  EXPECT_FALSE(profile.has("settings.tmp"));
}

}  // namespace
}  // namespace tessera
