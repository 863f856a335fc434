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

struct StoredData {
  EncryptedPayload payload;
  platform::FileStamp stamp;
};

// data.enc as read, nothing when there is none; the failure when it cannot be
// read or is not a payload.
Expected<std::optional<StoredData>, VaultError> read_data(const std::filesystem::path& path) {
  auto exists = file_exists(path);
  if (!exists) return forward_error(std::move(exists));
  if (!*exists) return std::optional<StoredData>();
  auto read = read_file_stamped(path);
  if (!read) return forward_error(std::move(read));
  auto payload = json_decode<EncryptedPayload>(read->contents);
  if (!payload) return unexpected(VaultError::json(std::move(payload).error()));
  return std::optional<StoredData>(StoredData{std::move(*payload), read->stamp});
}

// The salt a data key can be derived from, or the fault to report for it.
Result<SecretArray<kSaltSize>> usable_salt(std::string_view password, const EncryptedPayload& payload,
                                           SaltFaultOrder order) {
  auto salt = base64_decode(payload.salt);
  if (salt && salt->size() == kSaltSize) {
    SecretArray<kSaltSize> usable;
    std::copy(salt->begin(), salt->end(), usable.data());
    return usable;
  }
  if (order == SaltFaultOrder::AllMembersDecodedFirst) {
    // Fails on the salt before it derives anything, with the fault that
    // comes first in its own order.
    auto opened = open_with_password(password, payload);
    return forward_error(std::move(opened));
  }
  if (!salt) return unexpected(VaultError::crypto(messages::kSaltUndecodable + salt.error()));
  return unexpected(VaultError::crypto(messages::kBadSaltLength));
}

}  // namespace

Result<PasswordProof> prove_password(std::string_view password, SaltFaultOrder order) {
  auto verifier = read_verifier();
  if (!verifier) return forward_error(std::move(verifier));
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));

  PasswordProof proof;
  std::optional<StoredData> stored;
  std::optional<SecretArray<kSaltSize>> data_salt;
  if (auto read = read_data(*folder / kDataFile); !read) {
    proof.refusal = std::move(read).error();
  } else if (*read) {
    stored = std::move(**read);
    if (auto salt = usable_salt(password, stored->payload, order); salt) {
      data_salt = *salt;
    } else {
      proof.refusal = std::move(salt).error();
    }
  } else if (*verifier) {
    SecretArray<kSaltSize> fresh;
    if (auto drawn = fill_random(fresh.span()); !drawn) return forward_error(std::move(drawn));
    data_salt = fresh;
  }

  // At most two derivations, and those two side by side.
  const auto password_bytes = byte_view(password);
  std::optional<DerivedKey> verifier_key;
  std::optional<DerivedKey> data_key;
  if (*verifier && data_salt) {
    DerivedKeyPair pair = derive_key_pair({password_bytes, (*verifier)->salt}, {password_bytes, data_salt->span()});
    verifier_key = pair.first;
    data_key = pair.second;
  } else if (*verifier) {
    verifier_key = derive_key(password_bytes, (*verifier)->salt);
  } else if (data_salt) {
    data_key = derive_key(password_bytes, data_salt->span());
  }

  proof.verifier_accepts = verifier_key && verifier_matches(**verifier, *verifier_key);
  if (!data_key) return proof;
  VaultKey key;
  key.key = *data_key;
  key.salt = *data_salt;
  if (!stored) {
    if (proof.verifier_accepts) proof.fresh_key = std::move(key);
    return proof;
  }
  auto plaintext = open_payload_taking(key.key.span(), stored->payload);
  if (!plaintext) {
    proof.refusal = std::move(plaintext).error();
    return proof;
  }
  auto groups = decode_group_list(*plaintext);
  plaintext->clear();
  plaintext->shrink_to_fit();
  if (!groups) {
    proof.refusal = std::move(groups).error();
    return proof;
  }
  proof.opened = OpenedData{std::move(key), {std::move(*groups), stored->stamp}};
  return proof;
}

}  // namespace tessera
