// Key derivation against OpenSSL's generic PBKDF2 and against floors: one
// derivation is a chain of 2 x 600000 compressions, each waiting for the one
// before, so on one thread it can go no faster than that chain. Also the
// derivation's loop on OpenSSL's block function, which derive_key uses only
// where the processor lacks the SHA extensions.
//
// This file also provides the benchmark executable's main(), which prints the
// ratios between these once every benchmark has run.

// SHA256_Transform is the only public handle on OpenSSL's fastest block code.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vault/kdf/kdf.h"
#include "vault/kdf/pbkdf2_loop.h"

namespace {

constexpr std::string_view kPassword = "correct horse battery staple";
constexpr std::array<std::uint8_t, 16> kSalt{0x8f, 0x12, 0x5a, 0xc3, 0x07, 0x99, 0x4e, 0xd1,
                                             0x36, 0xb0, 0x6c, 0x21, 0xfe, 0x48, 0x73, 0xa5};

constexpr const char* kDeriveKey = "BM_DeriveKey";
constexpr const char* kDeriveKeyPair = "BM_DeriveKeyPair";
constexpr const char* kOpenSsl = "BM_OpenSslPkcs5Pbkdf2Hmac";
constexpr const char* kFloor = "BM_CompressionChainFloor";
constexpr const char* kLatency = "BM_CompressionLatency";
constexpr const char* kBlockFunctionLoop = "BM_IterationsOnOpenSslBlockFunction";

std::span<const std::uint8_t> password_bytes() {
  return {reinterpret_cast<const std::uint8_t*>(kPassword.data()), kPassword.size()};
}

void BM_DeriveKey(benchmark::State& state) {
  for (auto _ : state) {
    tessera::DerivedKey key = tessera::derive_key(password_bytes(), kSalt);
    benchmark::DoNotOptimize(key.data());
  }
}

// Two derivations at once, as an unlock needs them (verifier and data key).
void BM_DeriveKeyPair(benchmark::State& state) {
  constexpr std::array<std::uint8_t, 16> kOtherSalt{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                                    0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00};
  for (auto _ : state) {
    tessera::DerivedKeyPair keys = tessera::derive_key_pair({password_bytes(), kSalt}, {password_bytes(), kOtherSalt});
    benchmark::DoNotOptimize(keys.first.data());
    benchmark::DoNotOptimize(keys.second.data());
  }
}

void BM_OpenSslPkcs5Pbkdf2Hmac(benchmark::State& state) {
  std::array<std::uint8_t, 32> key{};
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()), kSalt.data(),
                      static_cast<int>(kSalt.size()), static_cast<int>(tessera::kKdfIterations), EVP_sha256(),
                      static_cast<int>(key.size()), key.data());
    benchmark::DoNotOptimize(key.data());
  }
}

// The floor for any derivation built on SHA256_Transform. Each compression
// starts from the same fixed state, as PBKDF2's do, so the chain runs through
// the message: the previous output is copied into the first half of the next
// block, by plain 16-byte moves, cheaper than the big-endian conversion a real
// derivation needs. derive_key goes below it where it keeps the chain in
// registers on the SHA extensions.
void BM_CompressionChainFloor(benchmark::State& state) {
  SHA256_CTX start;
  SHA256_Init(&start);
  alignas(16) std::array<std::uint8_t, SHA256_CBLOCK> block{};
  block[SHA256_DIGEST_LENGTH] = 0x80;
  block[SHA256_CBLOCK - 2] = 0x03;  // 768 bits, as in every PBKDF2 iteration
  SHA256_CTX work = start;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 2 * tessera::kKdfIterations; ++i) {
      std::memcpy(work.h, start.h, sizeof work.h);
      SHA256_Transform(&work, block.data());
      std::memcpy(block.data(), work.h, sizeof work.h);
    }
    benchmark::DoNotOptimize(block.data());
  }
}

// The bare latency of OpenSSL's compression, the floor for any derivation:
// the chain runs through the chaining values alone, with no data moved
// between compressions.
void BM_CompressionLatency(benchmark::State& state) {
  alignas(16) std::array<std::uint8_t, SHA256_CBLOCK> block{};
  SHA256_CTX work;
  SHA256_Init(&work);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 2 * tessera::kKdfIterations; ++i) SHA256_Transform(&work, block.data());
    benchmark::DoNotOptimize(work.h);
  }
}

// 600000 iterations on arbitrary chaining values: the whole cost of a
// derivation but for the keying and the first iteration (a few microseconds).
void BM_IterationsOnOpenSslBlockFunction(benchmark::State& state) {
  tessera::kdf_detail::HmacKeyStates key{};
  std::uint32_t t[tessera::kdf_detail::kStateWords] = {};
  for (std::uint32_t w = 0; w < tessera::kdf_detail::kStateWords; ++w) {
    key.inner[w] = 0x01234567u * (w + 1);
    key.outer[w] = 0x89abcdefu * (w + 1);
  }
  for (auto _ : state) {
    tessera::kdf_detail::iterate_with_openssl(key, tessera::kKdfIterations, t);
    benchmark::DoNotOptimize(t);
  }
}

void derivation_setup(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_DeriveKey)->Apply(derivation_setup);
BENCHMARK(BM_DeriveKeyPair)->Apply(derivation_setup);
BENCHMARK(BM_OpenSslPkcs5Pbkdf2Hmac)->Apply(derivation_setup);
BENCHMARK(BM_CompressionChainFloor)->Apply(derivation_setup);
BENCHMARK(BM_CompressionLatency)->Apply(derivation_setup);
BENCHMARK(BM_IterationsOnOpenSslBlockFunction)->Apply(derivation_setup);

// Keeps the median CPU time of each benchmark (or its single run when
// repetitions are turned off) while printing as usual, without colour codes,
// since the output mostly ends up in logs. Every benchmark here is one busy
// thread, so CPU time is what it costs; wall time also counts the time other
// processes held the core.
class MedianCollector : public benchmark::ConsoleReporter {
 public:
  MedianCollector() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      const double ms = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      Entry& entry = ms_[run.run_name.function_name];
      if (median || !entry.from_median) entry = {ms, median};
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const double* milliseconds(const std::string& name) const {
    const auto found = ms_.find(name);
    return found == ms_.end() ? nullptr : &found->second.ms;
  }

 private:
  struct Entry {
    double ms = 0;
    bool from_median = false;
  };
  std::map<std::string, Entry> ms_;
};

void print_ratio(const MedianCollector& collected, const char* numerator_label, const char* numerator,
                 const char* denominator_label, const char* denominator) {
  const double* top = collected.milliseconds(numerator);
  const double* bottom = collected.milliseconds(denominator);
  if (top == nullptr || bottom == nullptr) return;
  std::printf("%s / %s = %.2f  (%.1f ms / %.1f ms)\n", numerator_label, denominator_label, *top / *bottom, *top,
              *bottom);
}

void print_ratios(const MedianCollector& collected) {
  if (collected.milliseconds(kDeriveKey) == nullptr) return;
  std::printf("\nFrom the median CPU times:\n");
  print_ratio(collected, "derive_key", kDeriveKey, "floor", kFloor);
  print_ratio(collected, "derive_key_pair", kDeriveKeyPair, "derive_key", kDeriveKey);
  print_ratio(collected, "PKCS5_PBKDF2_HMAC", kOpenSsl, "derive_key", kDeriveKey);
  print_ratio(collected, "derive_key", kDeriveKey, "compression latency", kLatency);
  print_ratio(collected, "block-function loop", kBlockFunctionLoop, "derive_key", kDeriveKey);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratios(reporter);
  return 0;
}
