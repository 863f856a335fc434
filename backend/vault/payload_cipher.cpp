/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL's EVP interface. encrypt_into and
 * decrypt_into do the cipher work on memory the caller supplies; the functions around them add
 * buffers, Base64 members and, for the password forms, key derivation. The payload sealers draw a
 * random nonce, encrypt, append the tag and encode the parts; the payload openers decode the
 * members, check the nonce length and then decrypt. A failed encryption carries OpenSSL's error
 * text, while a failed decryption is reported as a password mismatch.
 */
#include "vault/payload_cipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "core/base64.h"
#include "core/byte_view.h"
#include "core/random.h"
#include "vault/kdf/kdf.h"
#include "vault/messages.h"

namespace tessera {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes int lengths; large plaintexts go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

// Takes the oldest entry of OpenSSL's per-thread error queue and drops the rest, so that a later
// failure does not report a leftover. An empty queue gives the general cipher message.
std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return messages::kCipherFailed;
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

// The deleter travels with the pointer, so the context is freed on the early error returns too.
CipherContext new_context() { return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free}; }

// Encrypts the plaintext at the front of `sealed` where it lies (EVP allows
// the output to be the input) and puts the tag after it.
Status encrypt_into(std::span<const std::uint8_t, kKeySize> key, std::span<const std::uint8_t, kNonceSize> nonce,
                    std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> sealed) {
  // Checked before the cipher starts, so an oversized plaintext leaves `sealed` untouched.
  if (auto fits = check_plaintext_size(plaintext.size()); !fits) return fits;
  auto context = new_context();
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    return unexpected(VaultError::crypto(openssl_error_text()));
  }
  std::size_t done = 0;
  while (done < plaintext.size()) {
    // A piece is at most 2^30 bytes, which fits the int that EVP takes; a 2.5 GiB plaintext goes
    // through as 1, 1 and 0.5 GiB.
    const std::size_t piece = std::min(kChunk, plaintext.size() - done);
    int written = 0;
    if (EVP_EncryptUpdate(context.get(), sealed.data() + done, &written, plaintext.data() + done,
                          static_cast<int>(piece)) != 1) {
      return unexpected(VaultError::crypto(openssl_error_text()));
    }
    // GCM turns out as many bytes as it takes in, so `done` serves as the offset into both input
    // and output.
    done += static_cast<std::size_t>(written);
  }
  int tail = 0;
  // The tag exists only after the final call, so the order of these two matters. GCM holds back no
  // partial block, so the final call adds no bytes and the tag lands directly after the
  // ciphertext.
  if (EVP_EncryptFinal_ex(context.get(), sealed.data() + done, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          sealed.data() + plaintext.size()) != 1) {
    return unexpected(VaultError::crypto(openssl_error_text()));
  }
  return {};
}

Result<std::vector<std::uint8_t>> encrypt(std::span<const std::uint8_t, kKeySize> key,
                                          std::span<const std::uint8_t, kNonceSize> nonce,
                                          std::span<const std::uint8_t> plaintext) {
  if (auto fits = check_plaintext_size(plaintext.size()); !fits) return forward_error(std::move(fits));
  std::vector<std::uint8_t> sealed(plaintext.size() + kTagSize);
  if (auto done = encrypt_into(key, nonce, plaintext, sealed); !done) return forward_error(std::move(done));
  return sealed;
}

// Decrypts `sealed` (encrypted bytes, then the tag) into `plaintext`, which
// may be its own front. Every way of failing here means the key, nonce or
// data are not the ones that were sealed together, which users see as a
// password mismatch; the output is wiped then.
Status decrypt_into(std::span<const std::uint8_t, kKeySize> key, std::span<const std::uint8_t> nonce,
                    std::span<const std::uint8_t> sealed, std::uint8_t* plaintext) {
  // The lower bound also guards the subtraction below: 15 bytes minus a 16-byte tag would wrap to
  // a huge length.
  if (sealed.size() < kTagSize || sealed.size() > kLargestPlaintext + 2 * kTagSize) {
    return unexpected(VaultError::password_mismatch());
  }
  const std::size_t length = sealed.size() - kTagSize;
  // EVP_CIPHER_CTX_ctrl wants a pointer to writable memory, and `sealed` is const, so the tag is
  // copied out.
  std::uint8_t tag[kTagSize];
  std::copy(sealed.end() - kTagSize, sealed.end(), tag);
  auto context = new_context();
  // From here `ok` carries the first failure through the remaining steps, so that they all end in
  // the same cleanup and the same error. The nonce is read as 12 bytes without a check here; the
  // callers check its length first.
  bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1;
  std::size_t done = 0;
  while (ok && done < length) {
    const std::size_t piece = std::min(kChunk, length - done);
    int written = 0;
    ok = EVP_DecryptUpdate(context.get(), plaintext + done, &written, sealed.data() + done, static_cast<int>(piece)) ==
         1;
    done += static_cast<std::size_t>(written);
  }
  int tail = 0;
  // The tag has to be set before the final call, which compares it with the one computed over the
  // decrypted bytes.
  ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
       EVP_DecryptFinal_ex(context.get(), plaintext + done, &tail) == 1;
  // Errors of a refused opening are dropped here, or a later openssl_error_text would report them
  // as its own.
  ERR_clear_error();
  if (!ok) {
    // The loop has already written decrypted bytes before the tag could be checked, so
    // unauthenticated output must be erased.
    OPENSSL_cleanse(plaintext, length);
    return unexpected(VaultError::password_mismatch());
  }
  return {};
}

Result<SecretBytes> decrypt(std::span<const std::uint8_t, kKeySize> key, std::span<const std::uint8_t> nonce,
                            std::span<const std::uint8_t> sealed) {
  // Input shorter than a tag gets an empty buffer here and is then refused by decrypt_into.
  SecretBytes plaintext(sealed.size() >= kTagSize ? sealed.size() - kTagSize : 0);
  if (auto done = decrypt_into(key, nonce, sealed, plaintext.data()); !done) return forward_error(std::move(done));
  return plaintext;
}

EncryptedPayload payload_of(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> nonce,
                            const std::vector<std::uint8_t>& sealed) {
  return {1, base64_encode(salt), base64_encode(nonce), base64_encode(sealed)};
}

// `what` is put in front of the decoder's own error, so the message names the member that failed.
Result<SecretBytes> decode_member(std::string_view base64, const char* what) {
  auto decoded = base64_decode(base64);
  if (!decoded) return unexpected(VaultError::crypto(std::string(what) + decoded.error()));
  return std::move(*decoded);
}

}  // namespace

Status seal_in_place(std::span<const std::uint8_t, kKeySize> key, std::span<const std::uint8_t, kNonceSize> nonce,
                     std::span<std::uint8_t> sealed) {
  // Without this check the subtraction below would wrap for a span with no room for the tag.
  if (sealed.size() < kTagSize) return unexpected(VaultError::crypto(messages::kCipherFailed));
  // Plaintext and output start at the same address; the last kTagSize bytes receive the tag.
  return encrypt_into(key, nonce, sealed.first(sealed.size() - kTagSize), sealed);
}

Status open_in_place(std::span<const std::uint8_t, kKeySize> key, std::span<const std::uint8_t> nonce,
                     std::span<std::uint8_t> sealed) {
  // The nonce span has no fixed size and decrypt_into reads kNonceSize bytes from it, so a shorter
  // one must stop here.
  if (nonce.size() != kNonceSize) return unexpected(VaultError::crypto(messages::kBadNonceLength));
  return decrypt_into(key, nonce, sealed, sealed.data());
}

Status check_plaintext_size(std::uint64_t size) {
  if (size > kLargestPlaintext) return unexpected(VaultError::crypto(messages::kPlaintextTooLarge));
  return {};
}

// A new nonce is drawn for each call because repeating one under the same key breaks GCM's secrecy
// and its authentication. The key's salt goes into the payload so that the password can lead to
// the same key again.
Result<EncryptedPayload> seal_payload(const VaultKey& key, std::span<const std::uint8_t> plaintext) {
  std::array<std::uint8_t, kNonceSize> nonce{};
  if (auto drawn = fill_random(nonce); !drawn) return forward_error(std::move(drawn));
  auto sealed = encrypt(key.key.span(), nonce, plaintext);
  if (!sealed) return forward_error(std::move(sealed));
  return payload_of(key.salt.span(), nonce, *sealed);
}

Result<SecretBytes> open_payload(std::span<const std::uint8_t, kKeySize> key, const EncryptedPayload& payload) {
  auto nonce = decode_member(payload.nonce, messages::kNonceUndecodable);
  if (!nonce) return nonce;
  auto sealed = decode_member(payload.ciphertext, messages::kCiphertextUndecodable);
  if (!sealed) return sealed;
  // The length is checked only after both members are decoded, so a payload with a short nonce and
  // broken Base64 in its ciphertext reports the ciphertext.
  if (nonce->size() != kNonceSize) return unexpected(VaultError::crypto(messages::kBadNonceLength));
  return decrypt(key, *nonce, *sealed);
}

Result<SecretBytes> open_payload_taking(std::span<const std::uint8_t, kKeySize> key, EncryptedPayload& payload) {
  auto nonce = decode_member(payload.nonce, messages::kNonceUndecodable);
  if (!nonce) return nonce;
  // One buffer holds the Base64, then the sealed bytes, then the plaintext. For 100 plaintext
  // bytes that is 156 padded Base64 characters, 116 sealed bytes and finally 100.
  SecretBytes buffer(payload.ciphertext.begin(), payload.ciphertext.end());
  // Swapping with an empty string gives up the storage, which clear() could keep, before the
  // decoding goes on.
  std::string().swap(payload.ciphertext);
  auto decoded = base64_decode_in_place({reinterpret_cast<char*>(buffer.data()), buffer.size()});
  if (!decoded) return unexpected(VaultError::crypto(std::string(messages::kCiphertextUndecodable) + decoded.error()));
  if (nonce->size() != kNonceSize) return unexpected(VaultError::crypto(messages::kBadNonceLength));
  buffer.resize(*decoded);
  if (auto opened = open_in_place(key, *nonce, buffer); !opened) return forward_error(std::move(opened));
  // A successful opening proves at least kTagSize bytes, so this cannot wrap.
  buffer.resize(buffer.size() - kTagSize);
  return buffer;
}

Result<std::span<const std::uint8_t>> open_payload_within(std::span<const std::uint8_t, kKeySize> key,
                                                          const EncryptedPayload& payload, std::span<char> ciphertext) {
  auto nonce = decode_member(payload.nonce, messages::kNonceUndecodable);
  if (!nonce) return forward_error(std::move(nonce));
  auto decoded = base64_decode_in_place(ciphertext);
  if (!decoded) return unexpected(VaultError::crypto(std::string(messages::kCiphertextUndecodable) + decoded.error()));
  if (nonce->size() != kNonceSize) return unexpected(VaultError::crypto(messages::kBadNonceLength));
  const std::span<std::uint8_t> sealed(reinterpret_cast<std::uint8_t*>(ciphertext.data()), *decoded);
  if (auto opened = open_in_place(key, *nonce, sealed); !opened) return forward_error(std::move(opened));
  // The answer points into the caller's text and is valid only while that text stays in place and
  // unwiped.
  return std::span<const std::uint8_t>(sealed.first(sealed.size() - kTagSize));
}

// The salt is as fresh as the nonce, so sealing twice with one password derives the key anew from
// a different salt.
Result<EncryptedPayload> seal_with_password(std::string_view password, std::span<const std::uint8_t> plaintext) {
  SecretArray<kSaltSize> salt;
  std::array<std::uint8_t, kNonceSize> nonce{};
  if (auto drawn = fill_random(salt.span()); !drawn) return forward_error(std::move(drawn));
  if (auto drawn = fill_random(nonce); !drawn) return forward_error(std::move(drawn));
  const DerivedKey key = derive_key(byte_view(password), salt.span());
  auto sealed = encrypt(key.span(), nonce, plaintext);
  if (!sealed) return forward_error(std::move(sealed));
  return payload_of(salt.span(), nonce, *sealed);
}

Result<SecretBytes> open_with_password(std::string_view password, const EncryptedPayload& payload) {
  auto salt = decode_member(payload.salt, messages::kSaltUndecodable);
  if (!salt) return salt;
  auto nonce = decode_member(payload.nonce, messages::kNonceUndecodable);
  if (!nonce) return nonce;
  auto sealed = decode_member(payload.ciphertext, messages::kCiphertextUndecodable);
  if (!sealed) return sealed;
  if (salt->size() != kSaltSize) return unexpected(VaultError::crypto(messages::kBadSaltLength));
  if (nonce->size() != kNonceSize) return unexpected(VaultError::crypto(messages::kBadNonceLength));
  // Derivation is the costly step and comes after the decoding and length checks, so a malformed
  // payload is refused without it.
  const DerivedKey key = derive_key(byte_view(password), *salt);
  return decrypt(key.span(), *nonce, *sealed);
}

}  // namespace tessera
