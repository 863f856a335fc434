#pragma once
// The texts of the commands' own refusals, carried inside a VaultError after
// the kind's prefix (core/messages.h).

namespace tessera::messages {

inline constexpr char kInternalError[] = "内部エラーが発生しました";
inline constexpr char kSessionLockFailed[] = "セッションロックの取得に失敗しました";
inline constexpr char kPasswordAlreadySet[] = "マスターパスワードはすでに設定されています";
inline constexpr char kPasswordBlank[] = "パスワードが空です";
inline constexpr char kNewPasswordBlank[] = "新しいパスワードが空です";

}  // namespace tessera::messages
