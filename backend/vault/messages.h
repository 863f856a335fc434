#pragma once
// The texts of the vault's own failures, carried inside a VaultError after the
// kind's prefix (core/messages.h).

namespace tessera::messages {

inline constexpr char kDataFolderUnavailable[] = "アプリデータディレクトリの取得に失敗: ";
// vault.lock: kept busy by another process past a writer's patience, or
// unusable (followed by the system's reason).
inline constexpr char kVaultInUse[] =
    "保管庫は別の Tessera プロセスが使用中です。しばらく待ってからもう一度お試しください";
inline constexpr char kLockFileUnusable[] = "ロックファイル vault.lock を使用できません: ";
// A save or password change that finds data.enc replaced by another writer
// since this session read or wrote it.
inline constexpr char kDataChangedElsewhere[] =
    "保管庫のデータが別の Tessera プロセスまたは同期ツールによって更新されたため、変更を保存しませんでした。"
    "ロックしてもう一度開くと、更新後の内容が表示されます";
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
