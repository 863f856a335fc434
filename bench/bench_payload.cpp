// Sealing and opening a whole group list, as every save and every read does,
// against a plain copy of the same bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_view.h"
#include "json/codec.h"
#include "vault/payload_cipher.h"

namespace {
using namespace tessera;

// Builds groups of up to 200 rows until the running size reaches the target. At 1 MiB (1048576)
// that takes 8739 rows: 43 full groups and a last one of 139.
std::vector<Group> group_list_of_size(std::size_t target_bytes) {
  std::vector<Group> groups;
  std::size_t size = 0;
  for (int g = 0; size < target_bytes; ++g) {
    Group group{"group-" + std::to_string(g),
                "グループ " + std::to_string(g),
                {{"c1", "サービス", false}, {"c2", "ユーザー", false}, {"c3", "パスワード", true}},
                {}};
    for (int r = 0; r < 200 && size < target_bytes; ++r) {
      Row row{"row-" + std::to_string(r),
              {{"c1", "service-" + std::to_string(r)},
               {"c2", "user" + std::to_string(r) + "@example.com"},
               {"c3", "Pw#" + std::to_string(r * 7919) + "xyzXYZ"}}};
      // A flat estimate per row, with group headers left out, so the JSON's real length differs
      // from the target; the benchmarks report throughput from the real length.
      size += 120;
      group.rows.push_back(std::move(row));
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// A fixed key with bytes 0 to 31, made without a derivation, so that no key derivation cost enters
// the seal and open figures.
VaultKey bench_key() {
  VaultKey key;
  for (std::size_t i = 0; i < kKeySize; ++i) key.key.data()[i] = static_cast<std::uint8_t>(i);
  return key;
}

void BM_CopyBaseline(benchmark::State& state) {
  const std::string bytes =
      json_encode(group_list_of_size(static_cast<std::size_t>(state.range(0))), JsonStyle::Compact);
  std::string copy(bytes.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    // Makes the compiler assume memory is read and written here, so it cannot drop the repeated
    // identical copies.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_SealGroupList(benchmark::State& state) {
  const auto groups = group_list_of_size(static_cast<std::size_t>(state.range(0)));
  const VaultKey key = bench_key();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Encoding sits inside the timed loop because a save pays for it too: groups to JSON, JSON to
    // sealed payload, payload to file text.
    const std::string plaintext = json_encode(groups, JsonStyle::Compact);
    auto sealed = seal_payload(key, byte_view(plaintext));
    benchmark::DoNotOptimize(json_encode(*sealed, JsonStyle::Pretty));
    // Throughput counts plaintext bytes, not the sealed text's, so it compares directly with the
    // copy baseline.
    bytes = plaintext.size();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_OpenGroupList(benchmark::State& state) {
  const std::string plaintext =
      json_encode(group_list_of_size(static_cast<std::size_t>(state.range(0))), JsonStyle::Compact);
  const VaultKey key = bench_key();
  // Sealed once outside the loop; each pass then undoes the layers in reverse: payload JSON,
  // decryption, group JSON.
  const std::string stored = json_encode(*seal_payload(key, byte_view(plaintext)), JsonStyle::Pretty);
  for (auto _ : state) {
    auto payload = json_decode<EncryptedPayload>(stored);
    auto opened = open_payload(key.key.span(), *payload);
    auto groups = json_decode<std::vector<Group>>(text_view(*opened));
    benchmark::DoNotOptimize(groups->size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plaintext.size()));
}

constexpr std::int64_t kOneMiB = 1 << 20;
// Each Arg reaches its benchmark as state.range(0). All three take the same two sizes, so a seal
// or open time can be set against the copy of the same bytes.
BENCHMARK(BM_CopyBaseline)->Arg(kOneMiB)->Arg(50 * kOneMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealGroupList)->Arg(kOneMiB)->Arg(50 * kOneMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGroupList)->Arg(kOneMiB)->Arg(50 * kOneMiB)->Unit(benchmark::kMillisecond);

}  // namespace
