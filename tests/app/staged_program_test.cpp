/*
 * Follows a replacement program through StagedProgram: create() adds a second file to the
 * program's folder, write() appends pieces to it, and install() puts it in the program's place.
 * The tests look at the folder from outside between these steps, to see that the old content stays
 * until install() and that no extra file is left afterwards.
 */
#include "app/update/staged_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace tessera {
namespace {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

namespace fs = std::filesystem;

// The span borrows the string's memory. A temporary lives until the end of the full expression, so
// the result can go straight into write() but must not be kept.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // The order of entries is unspecified, so callers compare a count or a list of one name.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(StagedProgramTest, InstallReplacesTheProgramAndKeepsItsMode) {
  // Mode 0555 denies writing even to the owner, so replacing the program must not rely on opening
  // the old file for writing.
  for (unsigned mode : {0755u, 0750u, 0700u, 0555u}) {
    SCOPED_TRACE(mode);
    ScratchFolder folder;
    const fs::path program = folder / "tessera";
    write_file(program, "old program");
    // The mode is set explicitly because that of a new file depends on the umask.
    ASSERT_EQ(::chmod(program.c_str(), mode), 0);
    auto staged = StagedProgram::create(program);
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_TRUE(staged->write(bytes_of("new ")));
    ASSERT_TRUE(staged->write(bytes_of("program")));
    EXPECT_EQ(read_file(program), "old program");
    auto installed = staged->install();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(program), "new program");
    EXPECT_EQ(mode_of(program), mode);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"tessera"});
  }
}

TEST(StagedProgramTest, AnythingShortOfInstallLeavesTheProgramAndNoTrace) {
  ScratchFolder folder;
  const fs::path program = folder / "tessera";
  write_file(program, "old program");
  {
    // The enclosing block ends this object's life without install(), so its destruction is what
    // has to remove the second file.
    auto staged = StagedProgram::create(program);
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_TRUE(staged->write(bytes_of("half a download")));
    EXPECT_EQ(names_in(folder.path()).size(), 2u);
  }
  EXPECT_EQ(read_file(program), "old program");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"tessera"});
}

TEST(StagedProgramTest, AProgramInAMissingFolderCannotBeStaged) {
  ScratchFolder folder;
  auto staged = StagedProgram::create(folder / "gone" / "tessera");
  ASSERT_FALSE(staged);
  EXPECT_NE(staged.error().find("cannot create a file next to"), std::string::npos) << staged.error();
}

TEST(StagedProgramTest, InstallFailsWhenTheProgramWasRemoved) {
  ScratchFolder folder;
  const fs::path program = folder / "tessera";
  write_file(program, "old program");
  auto staged = StagedProgram::create(program);
  ASSERT_TRUE(staged);
  // The program disappears only after create() has succeeded, so the failure has to come from
  // install().
  fs::remove(program);
  auto installed = staged->install();
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("cannot read the mode"), std::string::npos) << installed.error();
}

}  // namespace
}  // namespace tessera
