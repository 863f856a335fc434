#pragma once
// A new program file being received next to the running one. It becomes the
// program only through install(), an atomic rename over the old file that
// keeps the old file's mode; until then, and whenever install() is not
// reached, the old program stays untouched and the staged file is deleted.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/expected.h"

namespace tessera {

class StagedProgram {
 public:
  static Expected<StagedProgram, std::string> create(const std::filesystem::path& program);

  StagedProgram(StagedProgram&& other) noexcept;
  StagedProgram& operator=(StagedProgram&&) = delete;
  StagedProgram(const StagedProgram&) = delete;
  StagedProgram& operator=(const StagedProgram&) = delete;
  ~StagedProgram();

  Expected<void, std::string> write(std::span<const std::uint8_t> bytes);
  Expected<void, std::string> install();

 private:
  StagedProgram(std::filesystem::path program, std::filesystem::path staged, int descriptor);
  void discard() noexcept;

  std::filesystem::path program_;
  std::filesystem::path staged_;
  int descriptor_ = -1;
};

}  // namespace tessera
