#pragma once
// minisign public keys and signatures, verified with OpenSSL's Ed25519.
//
// Only prehashed signatures (algorithm "ED": Ed25519 over the BLAKE2b-512
// digest of the file) are accepted; the legacy form that signs the raw file
// is refused. Both the file signature and the global signature over the
// trusted comment must verify.

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessera {

using MinisignKeyId = std::array<std::uint8_t, 8>;
using Blake2b512Digest = std::array<std::uint8_t, 64>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> ed25519{};
};

struct MinisignSignature {
  std::array<std::uint8_t, 2> algorithm{};
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: an untrusted comment line and the key line.
Expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);
// The same, given as the Base64 of that file (the form the build settings use).
Expected<MinisignPublicKey, std::string> parse_minisign_public_key_base64(std::string_view base64_text);

// The text of a .minisig file, or the Base64 of it (the manifest's form).
Expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view file_text);
Expected<MinisignSignature, std::string> parse_minisign_signature_base64(std::string_view base64_text);

// Incremental BLAKE2b-512, so a download is hashed while it arrives.
class Blake2b512 {
 public:
  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;
  bool update(std::span<const std::uint8_t> bytes);
  Expected<Blake2b512Digest, std::string> finish();

 private:
  EVP_MD_CTX* context_;
  bool failed_ = false;
};

// Checks only the trusted comment's global signature (and that the signature
// is a prehashed one by this key), so what it vouches for can be judged
// before the file is fetched.
Expected<void, std::string> verify_minisign_comment(const MinisignPublicKey& key, const MinisignSignature& signature);

// Checks the signature of a file whose BLAKE2b-512 digest is given.
Expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                            const Blake2b512Digest& file_digest);

}  // namespace tessera
