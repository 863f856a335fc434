#pragma once
// A new program file being received next to the running one. It becomes the
// program only through install(), an atomic rename over the old file that
// keeps the old file's mode (POSIX; on Windows the file the download ends up
// as, the installer, need not exist yet); until then, and whenever install()
// is not reached, the old file stays untouched and the staged file is deleted.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/expected.h"

namespace tessera {

class StagedProgram {
 public:
#ifdef _WIN32
  using NativeFile = void*;  // a HANDLE; nullptr once closed
  static constexpr NativeFile kClosed = nullptr;
#else
  using NativeFile = int;
  static constexpr NativeFile kClosed = -1;
#endif

  static Expected<StagedProgram, std::string> create(const std::filesystem::path& program);

  StagedProgram(StagedProgram&& other) noexcept;
  StagedProgram& operator=(StagedProgram&&) = delete;
  StagedProgram(const StagedProgram&) = delete;
  StagedProgram& operator=(const StagedProgram&) = delete;
  ~StagedProgram();

  Expected<void, std::string> write(std::span<const std::uint8_t> bytes);
  Expected<void, std::string> install();

 private:
  StagedProgram(std::filesystem::path program, std::filesystem::path staged, NativeFile descriptor);
  void discard() noexcept;

  std::filesystem::path program_;
  std::filesystem::path staged_;
  NativeFile descriptor_ = kClosed;
};

}  // namespace tessera
