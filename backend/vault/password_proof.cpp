#include "vault/password_proof.h"

#include <algorithm>

#include "core/base64.h"
#include "core/byte_view.h"
#include "core/random.h"
#include "json/codec.h"
#include "vault/kdf/kdf.h"
#include "vault/messages.h"
#include "vault/payload_cipher.h"
#include "vault/storage.h"
#include "vault/verifier.h"

namespace tessera {
namespace {

// The payload's ciphertext is left in the file's text, to be decoded and
// opened there; that text is wiped when it goes, as it may then hold the
// plaintext.
struct StoredData {
  WipedString contents;
  PayloadInText in_text;
  platform::FileStamp stamp;

  StoredData() = default;
  StoredData(StoredData&&) noexcept = default;
  StoredData& operator=(StoredData&&) noexcept = default;
  StoredData(const StoredData&) = delete;
  StoredData& operator=(const StoredData&) = delete;
  ~StoredData() { release(); }
  // The wiping buffer wipes its block as it gives it back.
  void release() { WipedString().swap(contents); }

  const EncryptedPayload& payload() const { return in_text.payload; }
  // The payload with its ciphertext, for the rare opening that needs every
  // member decoded first.
  EncryptedPayload whole_payload() const {
    EncryptedPayload whole = in_text.payload;
    if (in_text.ciphertext_in_text) {
      whole.ciphertext.assign(contents.data() + in_text.ciphertext_offset, in_text.ciphertext_size);
    }
    return whole;
  }
  Result<std::span<const std::uint8_t>> open(std::span<const std::uint8_t, kKeySize> key, SecretBytes& apart) {
    if (in_text.ciphertext_in_text) {
      return open_payload_within(key, in_text.payload,
                                 std::span<char>(contents.data() + in_text.ciphertext_offset, in_text.ciphertext_size));
    }
    auto opened = open_payload_taking(key, in_text.payload);
    if (!opened) return forward_error(std::move(opened));
    apart = std::move(*opened);
    return std::span<const std::uint8_t>(apart.data(), apart.size());
  }
};

// data.enc as read, nothing when there is none; the failure when it cannot be
// read or is not a payload. `mark` learns which file was read.
Expected<std::optional<StoredData>, VaultError> read_data(const std::filesystem::path& path,
                                                          std::optional<DataMark>& mark) {
  auto exists = file_exists(path);
  if (!exists) return forward_error(std::move(exists));
  if (!*exists) return std::optional<StoredData>();
  auto read = read_file_stamped(path);
  if (!read) return forward_error(std::move(read));
  std::optional<StoredData> stored(std::in_place);
  stored->contents = std::move(read->contents);
  mark = mark_of_data_text(stored->contents);
  auto payload = json_decode_payload_in_text(stored->contents);
  if (!payload) return unexpected(VaultError::json(std::move(payload).error()));
  stored->in_text = std::move(*payload);
  stored->stamp = read->stamp;
  return stored;
}

// The salt a data key can be derived from, or the fault to report for it.
Result<SecretArray<kSaltSize>> usable_salt(std::string_view password, const StoredData& stored, SaltFaultOrder order) {
  auto salt = base64_decode(stored.payload().salt);
  if (salt && salt->size() == kSaltSize) {
    SecretArray<kSaltSize> usable;
    std::copy(salt->begin(), salt->end(), usable.data());
    return usable;
  }
  if (order == SaltFaultOrder::AllMembersDecodedFirst) {
    // Fails on the salt before it derives anything, with the fault that
    // comes first in its own order.
    auto opened = open_with_password(password, stored.whole_payload());
    return forward_error(std::move(opened));
  }
  if (!salt) return unexpected(VaultError::crypto(messages::kSaltUndecodable + salt.error()));
  return unexpected(VaultError::crypto(messages::kBadSaltLength));
}

}  // namespace

Result<PasswordProof> prove_password(std::string_view password, SaltFaultOrder order) {
  auto verifier_file = read_verifier();
  if (!verifier_file) return forward_error(std::move(verifier_file));
  const std::optional<StoredVerifier>& verifier = verifier_file->usable;
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));

  PasswordProof proof;
  std::optional<StoredData> stored;
  std::optional<SecretArray<kSaltSize>> data_salt;
  if (auto read = read_data(*folder / kDataFile, proof.refused_mark); !read) {
    proof.refusal = std::move(read).error();
  } else if (*read) {
    stored = std::move(**read);
    if (auto salt = usable_salt(password, *stored, order); salt) {
      data_salt = *salt;
    } else {
      proof.refusal = std::move(salt).error();
    }
  } else if (verifier_file->fault) {
    // Nothing can decide in place of a verifier that cannot be read, and a
    // starter vault must never be made for whatever password was typed.
    return unexpected(*verifier_file->fault);
  } else if (verifier) {
    SecretArray<kSaltSize> fresh;
    if (auto drawn = fill_random(fresh.span()); !drawn) return forward_error(std::move(drawn));
    data_salt = fresh;
  }

  // At most two derivations, and those two side by side.
  const auto password_bytes = byte_view(password);
  std::optional<DerivedKey> verifier_key;
  std::optional<DerivedKey> data_key;
  if (verifier && data_salt) {
    DerivedKeyPair pair = derive_key_pair({password_bytes, verifier->salt}, {password_bytes, data_salt->span()});
    verifier_key = pair.first;
    data_key = pair.second;
  } else if (verifier) {
    verifier_key = derive_key(password_bytes, verifier->salt);
  } else if (data_salt) {
    data_key = derive_key(password_bytes, data_salt->span());
  }

  proof.verifier_accepts = verifier_key && verifier_matches(*verifier, *verifier_key);
  if (!data_key) return proof;
  VaultKey key;
  key.key = *data_key;
  key.salt = *data_salt;
  if (!stored) {
    if (proof.verifier_accepts) proof.fresh_key = std::move(key);
    proof.refused_mark.reset();
    return proof;
  }
  SecretBytes apart;
  auto plaintext = stored->open(key.key.span(), apart);
  if (!plaintext) {
    proof.refusal = std::move(plaintext).error();
    proof.refused_key = std::move(key);
    return proof;
  }
  auto groups = read_compact_group_list(*plaintext);
  stored->release();
  apart = SecretBytes();
  if (!groups) {
    proof.refusal = std::move(groups).error();
    proof.refused_key = std::move(key);
    return proof;
  }
  std::optional<DataSeen> seen;
  if (proof.refused_mark) seen = DataSeen{std::move(*proof.refused_mark), false};
  proof.refused_mark.reset();
  proof.opened = OpenedData{std::move(key), {std::move(*groups), stored->stamp}, std::move(seen)};
  return proof;
}

}  // namespace tessera
