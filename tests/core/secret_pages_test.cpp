// Vault-sized wiping buffers sit in pages of their own that no core dump
// carries and that stay in RAM while the memory-lock limit allows: read back
// from the kernel's own account of the process's mappings.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/files.h"
#include "core/secret.h"
#include "temp_profile.h"

namespace tessera {
namespace {
namespace fs = std::filesystem;

// The mapping of /proc/self/smaps that holds `address`.
struct Mapping {
  bool found = false;
  std::vector<std::string> flags;
  std::uint64_t locked_kib = 0;
  std::uint64_t size_kib = 0;
};

Mapping mapping_of(const void* address) {
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  Mapping mapping;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> start >> dash >> end && dash == '-') {
      if (mapping.found) break;
      inside = where >= start && where < end;
      mapping.found = inside;
      continue;
    }
    if (!inside) continue;
    std::istringstream field(line);
    std::string name;
    field >> name;
    if (name == "Size:") field >> mapping.size_kib;
    if (name == "Locked:") field >> mapping.locked_kib;
    if (name == "VmFlags:") {
      for (std::string flag; field >> flag;) mapping.flags.push_back(flag);
    }
  }
  return mapping;
}

bool has_flag(const Mapping& mapping, const std::string& flag) {
  return std::find(mapping.flags.begin(), mapping.flags.end(), flag) != mapping.flags.end();
}

std::uint64_t locked_by_process_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmLck:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

// Whether `kib` more can be locked under RLIMIT_MEMLOCK.
bool limit_allows(std::uint64_t kib) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  return (locked_by_process_kib() + kib) * 1024 <= limit.rlim_cur;
}

constexpr std::size_t kVaultSized = 256 * 1024;

TEST(SecretPages, VaultSizedWipingBuffersAreLeftOutOfDumpsAndLockedWhereTheLimitAllows) {
  testing::TempProfile profile;
  const fs::path file = profile.root() / "data.enc";
  std::ofstream(file, std::ios::binary) << std::string(kVaultSized, 'x');

  // Each way such a buffer comes about: a text sized at once, a growing
  // one, decrypted bytes, data.enc's text as read to be opened in place.
  struct Case {
    const char* what;
    std::function<void(const std::function<void(const void*, std::size_t)>&)> hold;
  };
  const std::vector<Case> cases = {
      {"a sized text",
       [](const auto& check) {
         WipedString text(kVaultSized, 's');
         check(text.data(), text.size());
       }},
      {"a growing text",
       [](const auto& check) {
         WipedString text;
         for (std::size_t i = 0; i < kVaultSized; ++i) text.push_back('g');
         check(text.data(), text.size());
       }},
      {"decrypted bytes",
       [](const auto& check) {
         SecretBytes bytes(kVaultSized, 0x5a);
         check(bytes.data(), bytes.size());
       }},
      {"a file read to be opened in place",
       [&file](const auto& check) {
         auto read = platform::read_whole_file_stamped(file);
         ASSERT_TRUE(read) << read.error();
         ASSERT_EQ(read->contents.size(), kVaultSized);
         check(read->contents.data(), read->contents.size());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool checked = false;
    c.hold([&checked](const void* data, std::size_t size) {
      checked = true;
      const Mapping mapping = mapping_of(data);
      ASSERT_TRUE(mapping.found);
      EXPECT_TRUE(has_flag(mapping, "dd")) << "the buffer's pages would go into a core dump";
      if (has_flag(mapping, "lo")) {
        EXPECT_GE(mapping.locked_kib * 1024, size);
      } else {
        // Locking is skipped only where the limit does not leave room.
        EXPECT_FALSE(limit_allows(mapping.size_kib)) << "the buffer could have been locked and was not";
      }
    });
    EXPECT_TRUE(checked);
  }
  // Locking is not a given: say so when this machine's limit left it out.
  if (!limit_allows(kVaultSized / 1024)) std::cout << "[ note ] RLIMIT_MEMLOCK leaves no room: locking not seen\n";
}

TEST(SecretPages, ReleasedBuffersGiveTheirLockedPagesBack) {
  const std::uint64_t before = locked_by_process_kib();
  if (!limit_allows(kVaultSized / 1024)) GTEST_SKIP() << "RLIMIT_MEMLOCK leaves no room to lock a buffer";
  {
    WipedString text(kVaultSized, 'l');
    EXPECT_GE(locked_by_process_kib(), before + kVaultSized / 1024);
  }
  EXPECT_EQ(locked_by_process_kib(), before);
  // A small secret stays on the heap: no page of its own per password.
  const WipedString small(1000, 's');
  EXPECT_FALSE(has_flag(mapping_of(small.data()), "dd"));
}

}  // namespace
}  // namespace tessera
