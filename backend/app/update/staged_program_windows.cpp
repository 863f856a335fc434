/*
 * Receives an update into a new file in the target's folder and moves it over the target once
 * complete. The handle is opened without sharing, which shapes the order used here: it has to be
 * closed before the file can be deleted or moved. An open handle or a non-empty staged path marks
 * what discard() still has to clean up, so a failed install() leaves the rest to the destructor.
 */
#include <windows.h>

#include "app/update/staged_program.h"
#include "app/win32/wide_text.h"

namespace tessera {
namespace {

std::string system_error(std::string_view what, DWORD error) {
  return std::string(what) + ": " + win32::describe_error(error);
}

std::string shown(const std::filesystem::path& path) { return win32::narrow(path.wstring()); }

}  // namespace

Expected<StagedProgram, std::string> StagedProgram::create(const std::filesystem::path& program) {
  // A name of our own next to the target, so the final move stays on one volume.
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    wchar_t suffix[32];
    ::swprintf(suffix, 32, L".tessera-update-%08lx%02x", static_cast<unsigned long>(::GetCurrentProcessId()),
               static_cast<unsigned>(::GetTickCount() + attempt * 7919U) & 0xFFU);
    // The name joins the process id with one byte that changes per attempt. Process 4660 with a
    // tick byte of 0x10 gives ".tessera-update-0000123410"; if the tick stands still, the next
    // attempt ends in ff, because 7919 adds 0xEF modulo 256.
    const std::filesystem::path staged = program.parent_path() / suffix;
    // CREATE_NEW fails when the name is taken, so a file left by someone else is not overwritten.
    HANDLE file = ::CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) return StagedProgram(program, staged, file);
    const DWORD error = ::GetLastError();
    // Just a name collision is worth another attempt; an error such as a denied folder would
    // repeat, so it is reported at once.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return unexpected(system_error("cannot create a file next to " + shown(program), error));
    }
  }
  return unexpected(system_error("cannot create a file next to " + shown(program), ERROR_FILE_EXISTS));
}

StagedProgram::StagedProgram(std::filesystem::path program, std::filesystem::path staged, NativeFile descriptor)
    : program_(std::move(program)), staged_(std::move(staged)), descriptor_(descriptor) {}

StagedProgram::StagedProgram(StagedProgram&& other) noexcept
    : program_(std::move(other.program_)), staged_(std::move(other.staged_)), descriptor_(other.descriptor_) {
  // Both fields are reset so that the source's destructor neither closes the handle nor deletes
  // the file that moved here.
  other.descriptor_ = kClosed;
  other.staged_.clear();
}

StagedProgram::~StagedProgram() { discard(); }

void StagedProgram::discard() noexcept {
  // Closing comes first because DeleteFileW fails on a file still open without delete sharing.
  if (descriptor_ != kClosed) ::CloseHandle(descriptor_);
  descriptor_ = kClosed;
  if (!staged_.empty()) ::DeleteFileW(staged_.c_str());
  staged_.clear();
}

Expected<void, std::string> StagedProgram::write(std::span<const std::uint8_t> bytes) {
  if (descriptor_ == kClosed) return unexpected(std::string("the staged file is closed"));
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so larger spans go out in pieces of at most 1 GiB; 2.5 GiB
    // needs at least three passes.
    const DWORD chunk = bytes.size() > 0x40000000U ? 0x40000000U : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(descriptor_, bytes.data(), chunk, &written, nullptr)) {
      return unexpected(system_error("cannot write " + shown(staged_), ::GetLastError()));
    }
    bytes = bytes.subspan(written);
  }
  return {};
}

Expected<void, std::string> StagedProgram::install() {
  if (descriptor_ == kClosed) return unexpected(std::string("the staged file is closed"));
  if (!::FlushFileBuffers(descriptor_)) {
    return unexpected(system_error("cannot flush " + shown(staged_), ::GetLastError()));
  }
  ::CloseHandle(descriptor_);
  descriptor_ = kClosed;
  // The write-through flag holds the call back until the move has reached the disk. On failure
  // staged_ is still set, and the destructor deletes the file.
  if (!::MoveFileExW(staged_.c_str(), program_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return unexpected(system_error("cannot replace " + shown(program_), ::GetLastError()));
  }
  staged_.clear();
  return {};
}

}  // namespace tessera
