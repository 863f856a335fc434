/*
 * Receives an update into a temporary file in the program's own folder and turns it into the
 * program with one rename. The object owns a descriptor and a staged path, and what is still set
 * in those two fields tells the destructor what to clean up. Calls run create(), then write() as
 * often as needed, then install(); once install() has closed the descriptor, further writes are
 * refused.
 */
#include "app/update/staged_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tessera {
namespace {

std::string system_error(std::string_view what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Makes the rename itself durable.
void sync_directory(const std::filesystem::path& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failure is ignored here because install() calls this after the rename has already taken
  // effect.
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

Expected<StagedProgram, std::string> StagedProgram::create(const std::filesystem::path& program) {
  std::string pattern = (program.parent_path() / ".tessera-update-XXXXXX").string();
  // mkostemp replaces the six X characters in place, so it gets a writable, null-terminated
  // buffer, from which the chosen name is read back.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) return unexpected(system_error("cannot create a file next to " + program.string(), errno));
  return StagedProgram(program, std::filesystem::path(name.data()), descriptor);
}

StagedProgram::StagedProgram(std::filesystem::path program, std::filesystem::path staged, int descriptor)
    : program_(std::move(program)), staged_(std::move(staged)), descriptor_(descriptor) {}

StagedProgram::StagedProgram(StagedProgram&& other) noexcept
    : program_(std::move(other.program_)), staged_(std::move(other.staged_)), descriptor_(other.descriptor_) {
  // The source's destructor still runs after the move; left as it was, it would close the
  // descriptor and unlink the file this object now owns.
  other.descriptor_ = -1;
  other.staged_.clear();
}

StagedProgram::~StagedProgram() { discard(); }

void StagedProgram::discard() noexcept {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!staged_.empty()) ::unlink(staged_.c_str());
  staged_.clear();
}

Expected<void, std::string> StagedProgram::write(std::span<const std::uint8_t> bytes) {
  if (descriptor_ < 0) return unexpected(std::string("the staged file is closed"));
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return unexpected(system_error("cannot write " + staged_.string(), errno));
    }
    // A write may take fewer bytes than asked: if 4096 of 65536 go through, the next pass offers
    // the remaining 61440.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Expected<void, std::string> StagedProgram::install() {
  if (descriptor_ < 0) return unexpected(std::string("the staged file is closed"));
  struct stat program_status {};
  if (::stat(program_.c_str(), &program_status) != 0) {
    return unexpected(system_error("cannot read the mode of " + program_.string(), errno));
  }
  // mkostemp creates the file with mode 0600, so without this the program would lose its execute
  // bits. The mask drops the file type: 0100755 becomes 0755.
  if (::fchmod(descriptor_, program_status.st_mode & 07777) != 0) {
    return unexpected(system_error("cannot set the mode of " + staged_.string(), errno));
  }
  // The contents must reach the disk before the rename does, or a crash could leave the program's
  // name on incomplete data.
  if (::fsync(descriptor_) != 0) return unexpected(system_error("cannot flush " + staged_.string(), errno));
  if (::close(descriptor_) != 0) {
    // The descriptor counts as gone even when close fails, since closing it again could hit a
    // reused number. The staged path stays set, so the destructor still deletes the file.
    descriptor_ = -1;
    return unexpected(system_error("cannot close " + staged_.string(), errno));
  }
  descriptor_ = -1;
  if (::rename(staged_.c_str(), program_.c_str()) != 0) {
    return unexpected(system_error("cannot replace " + program_.string(), errno));
  }
  staged_.clear();
  sync_directory(program_.parent_path());
  return {};
}

}  // namespace tessera
