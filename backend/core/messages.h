#pragma once
// The texts the core layer shows to the user: the fixed prefix of each error
// kind and the failures of the core's own services. The UI maps some of these
// texts by their exact wording, so they change only together with it.

namespace tessera::messages {

inline constexpr char kCryptoPrefix[] = "暗号化/復号エラー: ";
inline constexpr char kIoPrefix[] = "I/Oエラー: ";
inline constexpr char kJsonPrefix[] = "JSONシリアライズ/デシリアライズエラー: ";
inline constexpr char kPasswordMismatch[] = "マスターパスワードが一致しません";
inline constexpr char kSessionInvalid[] = "認証セッションが無効またはロックされています";
inline constexpr char kInvalidFormatPrefix[] = "データフォーマットが無効です: ";
inline constexpr char kOtherPrefix[] = "その他のエラー: ";

inline constexpr char kRandomFailed[] = "乱数の生成に失敗しました";

}  // namespace tessera::messages
