/*
 * Holds the program's fixed texts as compile-time character arrays, so they can be used without
 * allocation or start-up order. Texts that end in a colon and a space are beginnings of messages,
 * made for a detail to be appended. The tray, dialog, update and warning texts are Japanese, while
 * the bridge's refusals are English.
 */
#pragma once
// The desktop program's and the runner's own texts: the tray menu, the save
// dialog, update failures, start-up failures, the sealed bridge's refusals and
// the warnings written to the error stream.

namespace tessera::messages {

inline constexpr char kTrayOpen[] = "Tesseraを開く";
inline constexpr char kTrayQuit[] = "Tesseraを終了";

inline constexpr char kSaveDialogTitle[] = "ファイルを保存";
inline constexpr char kSaveDialogAccept[] = "保存";
inline constexpr char kSaveDialogCancel[] = "キャンセル";

inline constexpr char kUpdateNotConfigured[] = "更新サーバーが設定されていません";
// The four failures below end in a colon and a space so that the cause can follow directly; the
// text above is complete in itself.
inline constexpr char kUpdateCheckFailed[] = "更新の確認に失敗しました: ";
inline constexpr char kUpdateDownloadFailed[] = "更新のダウンロードに失敗しました: ";
inline constexpr char kUpdateSignatureFailed[] = "更新の署名を検証できませんでした: ";
inline constexpr char kUpdateInstallFailed[] = "更新のインストールに失敗しました: ";

// Shown by the system beside the program's hold on sleep (systemd-inhibit --list).
inline constexpr char kSleepDelayReason[] = "スリープの前に保管庫をロックします";

inline constexpr char kBuildFailure[] = "アプリケーションの構築中にエラーが発生しました: ";
// A complete message with the remedy in it: install the runtime, then start the program again.
inline constexpr char kWebViewRuntimeMissing[] =
    "Microsoft Edge WebView2 ランタイムが見つかりません。ランタイムをインストールしてから、もう一度起動してください。";
inline constexpr char kNoRelaunchHeadless[] = "ヘッドレス実行では再起動できません";

// The sealed bridge's refusals, answered in the clear.
inline constexpr char kBridgeNotSealed[] = "the bridge takes only sealed requests (open a channel with bridge_open)";
inline constexpr char kBridgeUnknownChannel[] = "the bridge channel is not open";
// Kept apart from the out-of-order text below, so that a box that fails verification can be told
// from one that arrives out of sequence.
inline constexpr char kBridgeBoxRefused[] = "the sealed request does not verify";
inline constexpr char kBridgeBoxOutOfOrder[] = "the sealed request is out of order";
inline constexpr char kBridgeTooManyChannels[] = "the page has too many bridge channels open";
inline constexpr char kBridgePageKeyRefused[] = "the page's bridge key was refused: ";
inline constexpr char kBridgeChannelFailed[] = "the bridge channel failed: ";

inline constexpr char kWarnPageStorage[] =
    "[warn] ページの保存領域を用意できません。設定はメモリ上にのみ保持されます: ";
// Unlike most of its neighbours this is a whole sentence: it tells the user that closing the
// window will minimise it, as there is no tray.
inline constexpr char kWarnNoTray[] = "[warn] 通知領域（トレイ）が見つかりません。ウィンドウを閉じると最小化します";
inline constexpr char kWarnTrayRegistration[] = "[warn] トレイアイコンを登録できませんでした: ";
inline constexpr char kWarnLinkNotOpened[] = "[warn] リンクを開けませんでした: ";
inline constexpr char kWarnDownloadNotPrivate[] = "[warn] 保存したファイルの権限を所有者のみに変更できませんでした: ";
inline constexpr char kWarnNoSystemBus[] = "[warn] システムバスに接続できません。スリープ前の自動ロックは働きません: ";
inline constexpr char kWarnNoSleepDelay[] =
    "[warn] スリープを遅らせる許可を得られません。スリープ前のロックが間に合わないことがあります: ";
inline constexpr char kWarnNoLoginSession[] =
    "[warn] ログインセッションが分かりません。画面ロック時の自動ロックはスクリーンセーバーの通知のみで働きます: ";
// Ends in an open parenthesis, so whoever appends the reason must also close it.
inline constexpr char kWarnPageProcessEnded[] = "[warn] ページのプロセスが終了しました (";
inline constexpr char kWarnWindowNotShown[] = "[warn] メインウィンドウの表示に失敗しました: ";
inline constexpr char kWarnWindowNotRestored[] = "[warn] メインウィンドウの最小化解除に失敗しました: ";
inline constexpr char kWarnWindowNotFocused[] = "[warn] メインウィンドウのフォーカス設定に失敗しました: ";

}  // namespace tessera::messages
