/*
 * Builds the message by switching on the kind: a password mismatch or invalid session gives a
 * fixed text, the others a prefix and the detail.
 */
#include "core/vault_error.h"

#include "core/messages.h"

namespace tessera {

std::string VaultError::text() const {
  switch (kind_) {
    case Kind::Crypto:
      return messages::kCryptoPrefix + detail_;
    case Kind::Io:
      return messages::kIoPrefix + detail_;
    case Kind::Json:
      return messages::kJsonPrefix + detail_;
    case Kind::PasswordMismatch:
      return messages::kPasswordMismatch;
    case Kind::SessionInvalid:
      return messages::kSessionInvalid;
    case Kind::InvalidFormat:
      return messages::kInvalidFormatPrefix + detail_;
    case Kind::Other:
      return messages::kOtherPrefix + detail_;
  }
  // Reached only if kind_ holds none of the listed values.
  return messages::kOtherPrefix + detail_;
}

}  // namespace tessera
