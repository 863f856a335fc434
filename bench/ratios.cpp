// The whole-command figures of the vault, each as a ratio against a baseline
// measured in the same run: rounds interleave every measurement (so a busy
// neighbour on a shared machine slows all of them alike), and each figure is
// the median of its rounds. The commands run through dispatch exactly as the
// runner and the desktop bridge call them, with the programs' wiping heap, on
// a vault in a temporary folder. With --runner, the same save and open also
// go through a live tessera-cmd, the path of every script and of the
// desktop bridge's peer: the line read, the envelope, dispatch and the
// answer written back, each a whole request and answer through the pipes.
//
//   tessera_bench_ratios [--rounds N] [--sizes-mib 10,50] [--runner PATH]
//
// Prints one line per ratio: the figure, its goal and whether it holds.
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "core/byte_view.h"
#include "json/codec.h"
#include "runner_process.h"
#include "vault/kdf/kdf.h"
#include "vault/storage.h"

namespace {
using namespace tessera;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class NoShell final : public ShellControl {
 public:
  Status request_relaunch() override { return unexpected(VaultError::other("no relaunch in a benchmark")); }
};

// A vault in a folder of its own, driven through the command surface.
class BenchVault {
 public:
  explicit BenchVault(fs::path folder) : folder_(std::move(folder)) { fs::create_directories(folder_); }

  std::string call(std::string_view command, std::string_view arguments = "{}") {
    use_data_dir(folder_);
    CommandAnswer answer = dispatch(context_, command, arguments);
    if (!answer.ok) {
      std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(command.size()), command.data(), answer.body.c_str());
      std::exit(1);
    }
    return std::move(answer.body);
  }

  std::uintmax_t data_file_size() const { return fs::file_size(folder_ / kDataFile); }

 private:
  fs::path folder_;
  AppState state_;
  NoShell shell_;
  CommandContext context_{state_, shell_, "bench"};
};

// A groups argument of about `target` bytes of plaintext: groups of 200 rows
// of three cells, one of them a password column, with Japanese names.
std::string groups_of_size(std::size_t target) {
  std::vector<Group> groups;
  std::size_t size = 0;
  for (int g = 0; size < target; ++g) {
    Group group{"group-" + std::to_string(g),
                "グループ " + std::to_string(g),
                {{"c1", "サービス", false}, {"c2", "ユーザー", false}, {"c3", "パスワード", true}},
                {}};
    for (int r = 0; r < 200 && size < target; ++r) {
      Row row{"row-" + std::to_string(g) + "-" + std::to_string(r),
              {{"c1", "service-" + std::to_string(r)},
               {"c2", "user" + std::to_string(r) + "@example.com"},
               {"c3", "Pw#" + std::to_string(r * 7919) + "xyzXYZ"}}};
      size += 130;
      group.rows.push_back(std::move(row));
    }
    groups.push_back(std::move(group));
  }
  return json_encode(groups, JsonStyle::Compact);
}

// The floor of a save or an open of `file_bytes` on disk holding
// `plaintext_bytes`: writing and flushing that many bytes to a file in the
// same folder, and one AES-256-GCM pass over the plaintext.
double floor_seconds(const fs::path& folder, std::size_t file_bytes, std::size_t plaintext_bytes) {
  static std::vector<std::uint8_t> source;
  static std::vector<std::uint8_t> sealed;
  if (source.size() < std::max(file_bytes, plaintext_bytes)) {
    source.assign(std::max(file_bytes, plaintext_bytes), 0x5a);
    sealed.resize(source.size() + 16);
  }
  const fs::path path = folder / "floor.bin";
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::size_t done = 0;
  while (done < file_bytes) {
    const ssize_t written = ::write(fd, source.data() + done, file_bytes - done);
    if (written <= 0) std::abort();
    done += static_cast<std::size_t>(written);
  }
  ::fsync(fd);
  ::close(fd);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const std::uint8_t key[32] = {1};
  const std::uint8_t nonce[12] = {2};
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce);
  int out = 0;
  EVP_EncryptUpdate(ctx.get(), sealed.data(), &out, source.data(), static_cast<int>(plaintext_bytes));
  EVP_EncryptFinal_ex(ctx.get(), sealed.data() + out, &out);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fs::remove(path);
  return seconds;
}

double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's resident set and its high-water mark, in bytes; writing 5 to
// clear_refs lowers the mark to the present size, so a peak can be taken for
// one step.
std::size_t status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
  }
  return 0;
}

bool reset_peak() {
  // Freed blocks the allocator kept would otherwise be reused unseen.
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

// How far above the resident set before it the work took the process.
double peak_bytes_of(const std::function<void()>& work) {
  if (!reset_peak()) return -1;
  const std::size_t before = status_bytes("VmRSS:");
  work();
  const std::size_t peak = status_bytes("VmHWM:");
  return peak > before ? static_cast<double>(peak - before) : 0;
}

struct Series {
  std::vector<double> values;
  double median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
};

void print_ratio(const char* what, double ratio, double goal, const std::string& detail) {
  std::printf("%-58s %6.2f   goal <= %-5.2f %-5s %s\n", what, ratio, goal, ratio <= goal ? "ok" : "OVER",
              detail.c_str());
}

std::string ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}

std::string mib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / static_cast<double>(kMiB));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::vector<std::size_t> sizes_mib = {10, 50};
  fs::path runner_program;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--runner") {
      runner_program = argv[i + 1];
    } else if (flag == "--sizes-mib") {
      sizes_mib.clear();
      for (std::string list = argv[i + 1]; !list.empty();) {
        const std::size_t comma = list.find(',');
        sizes_mib.push_back(std::stoull(list.substr(0, comma)));
        list = comma == std::string::npos ? "" : list.substr(comma + 1);
      }
    }
  }
  std::string scratch = (fs::temp_directory_path() / "tessera-bench-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) return 1;
  const fs::path root = scratch;

  const std::string kPassword = R"({"password":"correct horse battery staple"})";
  BenchVault empty(root / "empty");
  empty.call("set_master_password", kPassword);
  empty.call("lock_app");

  struct Sized {
    std::size_t mib;
    std::unique_ptr<BenchVault> vault;
    std::string save_arguments;
    std::size_t plaintext = 0;
    std::uintmax_t file = 0;
    Series save, open, floor, unlock_load;
    double save_peak = 0, open_peak = 0;
    // The same vault's copy, opened in a live runner.
    std::unique_ptr<bench::RunnerProcess> runner;
    std::string save_line;
    Series runner_save, runner_open;
    double runner_save_peak = -1;
  };
  std::vector<Sized> sized;
  for (std::size_t size : sizes_mib) {
    Sized s;
    s.mib = size;
    s.vault = std::make_unique<BenchVault>(root / ("vault-" + std::to_string(size)));
    const std::string groups = groups_of_size(size * kMiB);
    s.plaintext = groups.size();
    s.save_arguments = R"({"groups":)" + groups + "}";
    s.vault->call("set_master_password", kPassword);
    s.vault->call("save_groups", s.save_arguments);
    s.file = s.vault->data_file_size();
    if (!runner_program.empty()) {
      const fs::path copy = root / ("runner-" + std::to_string(size));
      fs::create_directories(copy);
      fs::copy(root / ("vault-" + std::to_string(size)), copy, fs::copy_options::recursive);
      s.runner = std::make_unique<bench::RunnerProcess>(runner_program, copy);
      s.runner->call(R"({"cmd":"verify_master_password","args":)" + kPassword + "}");
      s.save_line = R"({"cmd":"save_groups","args":)" + s.save_arguments + "}";
    }
    sized.push_back(std::move(s));
  }

  const auto password = byte_view(std::string_view("correct horse battery staple"));
  const std::uint8_t salt_a[16] = {1, 2, 3};
  const std::uint8_t salt_b[16] = {4, 5, 6};
  Series derive, pair, unlock, change;
  const char* change_arguments[2] = {
      R"({"currentPassword":"correct horse battery staple","newPassword":"another one"})",
      R"({"currentPassword":"another one","newPassword":"correct horse battery staple"})"};

  std::fprintf(stderr, "%d rounds", rounds);
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, ".");
    derive.values.push_back(seconds_of([&] { DerivedKey key = derive_key(password, salt_a); }));
    pair.values.push_back(seconds_of([&] {
      DerivedKeyPair keys = derive_key_pair({password, salt_a}, {password, salt_b});
    }));
    unlock.values.push_back(seconds_of([&] { empty.call("verify_master_password", kPassword); }));
    empty.call("lock_app");
    change.values.push_back(seconds_of([&] { empty.call("change_master_password", change_arguments[0]); }));
    empty.call("change_master_password", change_arguments[1]);
    empty.call("lock_app");

    for (Sized& s : sized) {
      s.save.values.push_back(seconds_of([&] { s.vault->call("save_groups", s.save_arguments); }));
      s.open.values.push_back(seconds_of([&] { s.vault->call("get_groups"); }));
      s.floor.values.push_back(floor_seconds(root, static_cast<std::size_t>(s.file), s.plaintext));
      if (s.runner) {
        s.runner_save.values.push_back(seconds_of([&] { s.runner->call(s.save_line); }));
        s.runner_open.values.push_back(seconds_of([&] { s.runner->call(R"({"cmd":"get_groups"})"); }));
      }
      s.vault->call("lock_app");
      s.unlock_load.values.push_back(seconds_of([&] {
        s.vault->call("verify_master_password", kPassword);
        s.vault->call("get_groups");
      }));
    }
  }
  std::fprintf(stderr, "\n");
  for (Sized& s : sized) {
    s.save_peak = peak_bytes_of([&] { s.vault->call("save_groups", s.save_arguments); });
    s.open_peak = peak_bytes_of([&] { s.vault->call("get_groups"); });
    // A fresh runner, so that what earlier rounds left in its heap does not
    // hide the save's own peak. It is not dumpable: only root reads its
    // counters.
    if (s.runner) {
      const fs::path copy = root / ("runner-" + std::to_string(s.mib));
      bench::RunnerProcess fresh(runner_program, copy);
      fresh.call(R"({"cmd":"verify_master_password","args":)" + kPassword + "}");
      const std::size_t before = fresh.status_bytes("VmRSS:");
      if (fresh.reset_peak() && before > 0) {
        fresh.call(s.save_line);
        const std::size_t peak = fresh.status_bytes("VmHWM:");
        s.runner_save_peak = peak > before ? static_cast<double>(peak - before) : 0;
      }
    }
  }

  const double one = derive.median();
  std::printf("\nVault ratios, medians of %d interleaved rounds (one derivation = %s)\n", rounds, ms(one).c_str());
  std::printf("%-58s %6.2f   %-21s %s\n", "derive_key_pair / one derivation", pair.median() / one, "(two chains)",
              ms(pair.median()).c_str());
  print_ratio("unlock (verify_master_password, empty vault) / one derivation", unlock.median() / one, 1.45,
              ms(unlock.median()));
  print_ratio("change_master_password / one derivation", change.median() / one, 2.9, ms(change.median()));
  for (const Sized& s : sized) {
    const std::string at = " at " + std::to_string(s.mib) + " MiB";
    const double floor = s.floor.median();
    const std::string of_floor = " (floor " + ms(floor) + ", data.enc " + mib(static_cast<double>(s.file)) + ")";
    print_ratio(("save_groups / floor" + at).c_str(), s.save.median() / floor, 5, ms(s.save.median()) + of_floor);
    print_ratio(("get_groups / floor" + at).c_str(), s.open.median() / floor, 5, ms(s.open.median()) + of_floor);
    print_ratio(("unlock + get_groups / (empty unlock + 5 x floor)" + at).c_str(),
                s.unlock_load.median() / (unlock.median() + 5 * floor), 1, ms(s.unlock_load.median()));
    if (s.save_peak >= 0) {
      print_ratio(("peak memory of save_groups / data.enc" + at).c_str(), s.save_peak / static_cast<double>(s.file), 3,
                  mib(s.save_peak));
      print_ratio(("peak memory of get_groups / data.enc" + at).c_str(), s.open_peak / static_cast<double>(s.file), 3,
                  mib(s.open_peak));
    }
    if (s.runner) {
      print_ratio(("save_groups through tessera-cmd / floor" + at).c_str(), s.runner_save.median() / floor, 4,
                  ms(s.runner_save.median()) + of_floor);
      print_ratio(("get_groups through tessera-cmd / floor" + at).c_str(), s.runner_open.median() / floor, 3,
                  ms(s.runner_open.median()) + of_floor);
      if (s.runner_save_peak >= 0) {
        print_ratio(("peak memory of a save in tessera-cmd / data.enc" + at).c_str(),
                    s.runner_save_peak / static_cast<double>(s.file), 2, mib(s.runner_save_peak));
      } else {
        std::printf("%-58s (the runner's counters need root)\n", ("peak memory of a save in tessera-cmd" + at).c_str());
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
