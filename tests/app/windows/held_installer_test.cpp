// The verified installer between its check and its start: held so that no
// other process can change, replace or remove what is about to run.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/update/minisign.h"
#include "app/update/silent_installer.h"

namespace tessera {
namespace {

Blake2b512Digest digest_of(const std::string& bytes) {
  Blake2b512 digest;
  digest.update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // Dereferenced unchecked, so this helper relies on finish() giving a digest.
  return *digest.finish();
}

class HeldInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and tick count keep runs at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("tessera-held-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()));
    std::filesystem::create_directories(folder_);
    installer_ = folder_ / "tessera-setup.exe";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test tries to lock it.
    std::ofstream(installer_, std::ios::binary) << content_;
  }
  void TearDown() override {
    // The error code overload does not throw, so a file still in use cannot turn the cleanup into
    // a failure.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::string content_ = std::string(200000, 'x') + "the installer's last bytes";
  std::filesystem::path folder_;
  std::filesystem::path installer_;
};

TEST_F(HeldInstallerTest, NothingElseMayWriteRenameOrDeleteItWhileHeld) {
  auto held = hold_verified_installer(installer_, digest_of(content_));
  ASSERT_TRUE(held) << held.error();

  // This open shares everything itself, so a refusal comes from the sharing that the held handle
  // allows.
  HANDLE writer =
      ::CreateFileW(installer_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "another process could write the installer";
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  EXPECT_FALSE(::DeleteFileW(installer_.c_str())) << "another process could delete the installer";
  const auto moved = folder_ / "moved.exe";
  EXPECT_FALSE(::MoveFileExW(installer_.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING))
      << "another process could move the installer away";
  // Starting it only reads, so readers are let in.
  HANDLE reader = ::CreateFileW(installer_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // The reader shares only reading. It could not open the file if the holder had write or delete
  // access, so this also checks that the hold is read-only.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);

  held->release();
  // Deleting works only once no handle withholds FILE_SHARE_DELETE, which shows that release()
  // really closed the hold.
  EXPECT_TRUE(::DeleteFileW(installer_.c_str())) << "the file stays locked after its release";
}

TEST_F(HeldInstallerTest, AFileChangedAfterItsVerificationIsRefused) {
  const Blake2b512Digest verified = digest_of(content_);
  // One appended byte is enough: the digest was taken over the former content and no longer
  // matches.
  std::ofstream(installer_, std::ios::binary | std::ios::app) << "!";
  auto held = hold_verified_installer(installer_, verified);
  ASSERT_FALSE(held);
  EXPECT_NE(held.error().find("changed on disk"), std::string::npos) << held.error();
  // The refused file is not run either.
  auto ran = run_silent_installer(installer_, folder_, verified);
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().find("changed on disk"), std::string::npos) << ran.error();
  // The run, unlike the test of the hold above it, is also expected to delete the file it refuses.
  EXPECT_FALSE(std::filesystem::exists(installer_)) << "a refused installer is left behind";
}

}  // namespace
}  // namespace tessera
