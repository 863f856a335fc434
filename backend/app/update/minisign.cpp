/*
 * Turns minisign text into fixed-size keys and signatures and checks them against a BLAKE2b-512
 * digest. The parsers split the text into lines, decode the Base64 ones to an exact length and cut
 * the fields out at fixed offsets; the Base64 variants first unwrap the whole file text and then
 * use the same parsers. Blake2b512 builds the digest piece by piece, and verify_minisign takes
 * that digest along with a parsed key and signature. Failures come back as error texts, except
 * from update, which returns false.
 */
#include "app/update/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/base64.h"

namespace tessera {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Lines without their "\n" or "\r\n"; a final line break is optional.
std::vector<std::string_view> split_lines(std::string_view text) {
  // Empty text gives no lines at all. "a\n" gives one line, while "a\n\n" gives two, the second
  // empty, so an extra blank line at the end changes the count that the parsers insist on.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The exact length is what keeps the fixed offsets used by the parsers inside the decoded bytes;
// `what` names the line in the error text.
Expected<std::vector<std::uint8_t>, std::string> decode_exact(std::string_view base64, std::size_t length,
                                                              std::string_view what) {
  auto bytes = base64_decode(base64);
  if (!bytes) return unexpected(std::string(what) + " is not Base64: " + bytes.error());
  if (bytes->size() != length) {
    return unexpected(std::string(what) + " has " + std::to_string(bytes->size()) + " bytes instead of " +
                      std::to_string(length));
  }
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

Expected<std::string, std::string> decode_text(std::string_view base64, std::string_view what) {
  auto bytes = base64_decode(base64);
  if (!bytes) return unexpected(std::string(what) + " is not Base64: " + bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

// N comes from the target array, so the field's type decides how many bytes are copied. Nothing is
// checked here: the caller must ensure that offset + N does not exceed the size of `bytes`.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Ed25519 is one-shot in OpenSSL 3: no digest, no update/final.
bool ed25519_verifies(const std::array<std::uint8_t, 32>& public_key, std::span<const std::uint8_t> signature,
                      std::span<const std::uint8_t> message) {
  PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
              EVP_PKEY_free);
  MdContextPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!key || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
  // errors, so the result is compared with 1 and not used as a truth value.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace

Expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = split_lines(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return unexpected(std::string("the public key is not a minisign public-key file"));
  }
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 0, 2 and 10
  // below.
  auto bytes = decode_exact(lines[1], 42, "the public key line");
  if (!bytes) return forward_error(std::move(bytes));
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return unexpected(std::string("the public key is not an Ed25519 key"));
  MinisignPublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.ed25519, *bytes, 10);
  return key;
}

// Base64 is undone twice on this path: here for the whole file text, then in the parser for its
// second line.
Expected<MinisignPublicKey, std::string> parse_minisign_public_key_base64(std::string_view base64_text) {
  auto text = decode_text(base64_text, "the public key");
  if (!text) return forward_error(std::move(text));
  return parse_minisign_public_key(*text);
}

Expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view file_text) {
  const auto lines = split_lines(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return unexpected(std::string("the signature is not a minisign signature file"));
  }
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. The algorithm is only stored
  // here; check_algorithm_and_key judges it at verification.
  auto signature_line = decode_exact(lines[1], 74, "the signature line");
  if (!signature_line) return forward_error(std::move(signature_line));
  auto global_line = decode_exact(lines[3], 64, "the global signature line");
  if (!global_line) return forward_error(std::move(global_line));
  MinisignSignature signature;
  copy_into(signature.algorithm, *signature_line, 0);
  copy_into(signature.key_id, *signature_line, 2);
  copy_into(signature.signature, *signature_line, 10);
  // The comment is kept byte for byte, trailing spaces included, because the global signature
  // covers exactly these bytes and any trimming would make it fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(signature.global_signature, *global_line, 0);
  return signature;
}

Expected<MinisignSignature, std::string> parse_minisign_signature_base64(std::string_view base64_text) {
  auto text = decode_text(base64_text, "the signature");
  if (!text) return forward_error(std::move(text));
  return parse_minisign_signature(*text);
}

// A constructor has no result to return, so a failed set-up is remembered in failed_ and surfaces
// at the next update or finish.
Blake2b512::Blake2b512() : context_(EVP_MD_CTX_new()) {
  failed_ = context_ == nullptr || EVP_DigestInit_ex(context_, EVP_blake2b512(), nullptr) != 1;
}

Blake2b512::~Blake2b512() { EVP_MD_CTX_free(context_); }

// A failure sticks: once an update has failed, later ones skip the hashing and return false. An
// empty span is a success that leaves the digest unchanged.
bool Blake2b512::update(std::span<const std::uint8_t> bytes) {
  if (!failed_ && !bytes.empty()) failed_ = EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1;
  return !failed_;
}

Expected<Blake2b512Digest, std::string> Blake2b512::finish() {
  Blake2b512Digest digest{};
  unsigned int length = 0;
  // failed_ is tested first, so a context that could not be created is not passed to OpenSSL.
  if (failed_ || EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size()) {
    failed_ = true;
    return unexpected(std::string("BLAKE2b-512 failed"));
  }
  failed_ = true;  // a context is finished once
  return digest;
}

namespace {

Expected<void, std::string> check_algorithm_and_key(const MinisignPublicKey& key, const MinisignSignature& signature) {
  // Case matters: the signature line must say "ED", while the public key line says "Ed".
  if (signature.algorithm[0] != 'E' || signature.algorithm[1] != 'D') {
    return unexpected(std::string("the signature is not a prehashed (ED) minisign signature"));
  }
  // The key id is only a label that gives a clearer error for a wrong key; the proof is left to
  // the Ed25519 checks.
  if (signature.key_id != key.key_id) {
    return unexpected(std::string("the signature was made with another key"));
  }
  return {};
}

// The signed message is the 64 bytes of the file signature followed directly by the comment text,
// so a 10-character comment gives 74 bytes. This ties the comment to that one file signature:
// moved to another signature, it no longer verifies.
bool global_signature_verifies(const MinisignPublicKey& key, const MinisignSignature& signature) {
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return ed25519_verifies(key.ed25519, signature.global_signature, global_message);
}

constexpr std::string_view kCommentRefused = "the trusted comment's signature does not verify";

}  // namespace

// Success here says nothing about the file's bytes, so verify_minisign is still needed once the
// digest is known.
Expected<void, std::string> verify_minisign_comment(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (auto usable = check_algorithm_and_key(key, signature); !usable) return usable;
  if (!global_signature_verifies(key, signature)) return unexpected(std::string(kCommentRefused));
  return {};
}

Expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                            const Blake2b512Digest& file_digest) {
  if (auto usable = check_algorithm_and_key(key, signature); !usable) return usable;
  // The message is the 64-byte digest itself, not the file. This check comes first, so when both
  // signatures fail, the error speaks of the file.
  if (!ed25519_verifies(key.ed25519, signature.signature, file_digest)) {
    return unexpected(std::string("the signature does not match the file"));
  }
  if (!global_signature_verifies(key, signature)) return unexpected(std::string(kCommentRefused));
  return {};
}

}  // namespace tessera
