#pragma once
// A throw-away profile: XDG_DATA_HOME points at a fresh temporary folder for
// the life of the object, so no test ever touches a real user's data.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tessera::testing {

class TempProfile {
 public:
  TempProfile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
  }
  ~TempProfile() {
    if (saved_)
      setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path folder() const { return root_ / "share" / "com.mirefold.tessera"; }
  std::filesystem::path file(const std::string& name) const { return folder() / name; }
  bool has(const std::string& name) const { return std::filesystem::exists(file(name)); }

  std::string read(const std::string& name) const {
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

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

}  // namespace tessera::testing
