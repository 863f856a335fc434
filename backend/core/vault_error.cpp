#include "core/vault_error.h"

namespace tessera {

std::string VaultError::text() const {
  switch (kind_) {
    case Kind::Crypto:
      return "暗号化/復号エラー: " + detail_;
    case Kind::Io:
      return "I/Oエラー: " + detail_;
    case Kind::Json:
      return "JSONシリアライズ/デシリアライズエラー: " + detail_;
    case Kind::PasswordMismatch:
      return "マスターパスワードが一致しません";
    case Kind::SessionInvalid:
      return "認証セッションが無効またはロックされています";
    case Kind::InvalidFormat:
      return "データフォーマットが無効です: " + detail_;
    case Kind::Other:
      return "その他のエラー: " + detail_;
  }
  return "その他のエラー: " + detail_;
}

}  // namespace tessera
