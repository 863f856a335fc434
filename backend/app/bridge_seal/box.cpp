/*
 * Seals and opens single boxes with AES-256-GCM through OpenSSL's EVP interface. Sealing writes
 * counter and nonce at the front, authenticates the counter, encrypts behind the header and
 * appends the tag; opening takes the same steps in reverse over one buffer. Both share in_pieces,
 * which splits long data to fit EVP's int lengths. The functions keep no state between calls: the
 * caller supplies the key, a fresh nonce and the counter, and decides whether a counter is
 * acceptable.
 */
#include "app/bridge_seal/box.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace tessera {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes lengths as int: a vault-sized message goes in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// Most significant byte first: for counter 258 (0x0102), i = 0 puts 2 in out[7], i = 1 puts 1 in
// out[6], and the rest become 0.
void write_counter(std::uint64_t counter, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i < kBoxCounterSize; ++i) {
    out[kBoxCounterSize - 1 - i] = static_cast<std::uint8_t>(counter >> (8 * i));
  }
}

// Runs `update` over `in` piece by piece into `out` (which may be `in`).
template <class Update>
bool in_pieces(EVP_CIPHER_CTX* context, Update update, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  // An empty message makes no call and succeeds. 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB, each
  // within int's range. GCM gives out as many bytes as it takes in, so any other count is treated
  // as a failure.
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(kPiece, size - done);
    int written = 0;
    if (update(context, out + done, &written, in + done, static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece) {
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace

bool seal_bridge_box(const BridgeBoxKey& key, std::uint64_t counter, const BridgeNonce& nonce,
                     std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> box) {
  if (box.size() != plaintext.size() + kBoxOverhead) return false;
  write_counter(counter, box.first(kBoxCounterSize));
  std::copy(nonce.begin(), nonce.end(), box.begin() + kBoxCounterSize);
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int written = 0;
  std::uint8_t* ciphertext = box.data() + kBoxHeaderSize;
  // EVP requires this order: key and nonce, then the additional data (marked by the null output),
  // then the text, then the final step, and only after it the tag. The && chain stops at the first
  // failure, leaving the box incomplete, so the caller must discard it.
  return context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
         EVP_EncryptUpdate(context.get(), nullptr, &written, box.data(), static_cast<int>(kBoxCounterSize)) == 1 &&
         in_pieces(context.get(), EVP_EncryptUpdate, plaintext.data(), ciphertext, plaintext.size()) &&
         EVP_EncryptFinal_ex(context.get(), ciphertext + plaintext.size(), &written) == 1 && written == 0 &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kBoxTagSize),
                             ciphertext + plaintext.size()) == 1;
}

std::uint64_t bridge_box_counter(std::span<const std::uint8_t> box) {
  std::uint64_t counter = 0;
  // The inverse of write_counter: each step shifts the earlier bytes up and adds the next one at
  // the bottom.
  for (std::size_t i = 0; i < kBoxCounterSize; ++i) counter = (counter << 8) | box[i];
  return counter;
}

bool open_bridge_box_in_place(const BridgeBoxKey& key, std::span<std::uint8_t> box) {
  // Also keeps the subtraction below from wrapping around. A box of exactly 36 bytes passes and
  // holds an empty text.
  if (box.size() < kBoxOverhead) return false;
  const std::size_t size = box.size() - kBoxOverhead;
  std::uint8_t* text = box.data() + kBoxHeaderSize;
  std::uint8_t* tag = text + size;
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int written = 0;
  // Decryption overwrites the ciphertext before the tag is compared, which happens in the final
  // call; the expected tag must be set before that. The text may be used only when the whole chain
  // has succeeded.
  const bool opened =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), box.data() + kBoxCounterSize) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &written, box.data(), static_cast<int>(kBoxCounterSize)) == 1 &&
      in_pieces(context.get(), EVP_DecryptUpdate, text, text, size) &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kBoxTagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(context.get(), text + size, &written) == 1;
  // A forged box's plaintext is nobody's to read.
  if (!opened) OPENSSL_cleanse(text, size);
  return opened;
}

}  // namespace tessera
