#pragma once
// The texts of the vault's own failures, carried inside a VaultError after the
// kind's prefix (core/messages.h).

namespace tessera::messages {

inline constexpr char kDataFolderUnavailable[] = "アプリデータディレクトリの取得に失敗: ";
inline constexpr char kSettingsUnreadable[] = "設定ファイルの解析に失敗しました: ";

inline constexpr char kBackupFormatInvalid[] = "無効なバックアップファイル形式です: ";
inline constexpr char kBackupDataUnreadable[] = "データの解析に失敗しました: ";
inline constexpr char kBackupTooLarge[] = "バックアップファイルが大きすぎます (上限 32 MiB)";
inline constexpr char kExportPasswordBlank[] = "エクスポート用パスワードが空です";
// A first-run restore makes the backup's password the master password, so it
// is refused with the same text set-up gives a blank master password.
inline constexpr char kMasterPasswordBlank[] = "パスワードが空です";

inline constexpr char kCipherFailed[] = "AES-GCM の処理に失敗しました";
inline constexpr char kPlaintextTooLarge[] = "平文が AES-GCM の上限 (2^36 バイト) を超えています";
inline constexpr char kSaltUndecodable[] = "ソルトのデコード失敗: ";
inline constexpr char kNonceUndecodable[] = "ノンスのデコード失敗: ";
inline constexpr char kCiphertextUndecodable[] = "暗号文のデコード失敗: ";
inline constexpr char kBadNonceLength[] = "不正なノンス長です";
inline constexpr char kBadSaltLength[] = "不正なソルト長です";

}  // namespace tessera::messages
