#pragma once
// Control identifiers and the texts of the main window and the about box, in one place.

namespace ui {

// Control identifiers of the main window.
inline constexpr int kIdOk = 1;
inline constexpr int kIdProgressFile = 1002;
inline constexpr int kIdProgressTotal = 1003;
inline constexpr int kIdListCategory = 1006;
inline constexpr int kIdListFormat = 1007;
inline constexpr int kIdSaveSettings = 1008;
inline constexpr int kIdStaticCount = 1011;
inline constexpr int kIdLinkRequest = 1012;
inline constexpr int kIdLinkCompanion = 1014;
inline constexpr int kIdBrowseFolder = 1016;
inline constexpr int kIdEditSaveFolder = 1017;
inline constexpr int kIdComboSaveFolder = 1018;
inline constexpr int kIdStatic = -1;

inline constexpr const char* kDialogFontFamily = "Noto Sans CJK JP";
inline constexpr int kDialogFontPointSize = 9;

inline constexpr const char* kTextClose = "終了";
inline constexpr const char* kTextCancel = "キャンセル";
inline constexpr const char* kTextSaveSettings = "設定保存";
inline constexpr const char* kTextGroupFormat = "変換形式";
inline constexpr const char* kTextInstruction =
    "変換形式を選択して、動画ファイルをドラッグ・アンド・ドロップして下さい";
inline constexpr const char* kTextCategory = "カテゴリ：";
inline constexpr const char* kTextFormat = "変換後のファイル形式：";
inline constexpr const char* kTextProgress = "進行状況：";
inline constexpr const char* kTextCountInitial = "0/0";
// The label is 32 dialog units wide; the host of the maker's pages is too long for it, so it
// shows the site's domain.
inline constexpr const char* kTextWebAddress = "example.org";
inline constexpr const char* kTextDropHere = "ここにドラッグ・アンド・ドロップ！";
inline constexpr const char* kTextArrow = ">>";
inline constexpr const char* kTextLinkRequest = "希望の形式がない！！";
inline constexpr const char* kTextLinkCompanion = "スレミル";
inline constexpr const char* kTextGroupSaveFolder = "保存先フォルダ";
inline constexpr const char* kTextBrowse = "参照";
inline constexpr const char* kTextModeSameFolder = "同じフォルダ";
inline constexpr const char* kTextModeChosenFolder = "指定フォルダ";
inline constexpr const char* kTextModeDesktop = "デスクトップ";

inline constexpr const char* kTipLinkRequest = "変換形式の追加依頼はコチラからお願いします";
inline constexpr const char* kTipLinkCompanion = "掲示板ブラウザ「スレミル」もよろしくお願いします";

// After a batch with failures: the counter's link and the view it opens.
inline constexpr const char* kTextFailedLink = "%1件失敗 (詳細)";
// After a cancel that also dropped the files waiting to follow the batch, with no failures.
inline constexpr const char* kTextNotStartedLink = "%1件未実行 (詳細)";
inline constexpr const char* kTextFailureDetailsCaption = "変換に失敗したファイル";
inline constexpr const char* kTextOpenLog = "ログ全体を開く";
inline constexpr const char* kTextCloseDetails = "閉じる";

inline constexpr const char* kTextSettingsSaved = "設定を保存しました。";
// Followed by a line with the file and the reason.
inline constexpr const char* kTextSettingsNotSaved = "設定を保存できませんでした。";
inline constexpr const char* kTextNoFiles = "e:0000";
// A drop that would convert nothing says why instead of starting a batch.
inline constexpr const char* kTextNoFormat = "変換形式を選択してください。";
inline constexpr const char* kTextNoCommands = "この変換形式にはコマンドがありません。";
inline constexpr const char* kTextNoSaveFolder = "保存先フォルダを指定してください。";
// A command longer than the catalogue reader takes would run cut: Command%1, %2 characters, the
// reader's limit %3.
inline constexpr const char* kTextCommandTooLong =
    "この変換形式のCommand%1は%2文字あり、読み込める長さ（%3文字）を超えているため実行できません。";
inline constexpr const char* kTextBrowsePrompt = "フォルダを選択してください";

// At start, after a batch whose program was killed: its files not converted yet (%1).
inline constexpr const char* kTextRecoverAsk =
    "前回の変換が途中で終わりました。残りの%1件を変換しますか？";
// The same when the format's commands have changed since: the files can only be forgotten.
inline constexpr const char* kTextRecoverFormatChanged =
    "前回の変換が途中で終わりました。変換形式が変更されているため、残りの%1件は変換しません。";

inline constexpr const char* kTextAboutMenu = "バージョン情報(&A)...";
// The right-click menu's choice of how many files are converted at once.
inline constexpr const char* kTextJobsMenu = "同時に変換する数(&J)";
inline constexpr const char* kTextJobsPerCpu = "CPUの数(&C)";
// The way in without dragging: the same menu's item and Ctrl+O open the file chooser.
inline constexpr const char* kTextChooseFilesMenu = "ファイルを選択して変換(&O)...";
// Given folders in which no file to convert was found, one a line below this text.
inline constexpr const char* kTextNoMediaInFolders =
    "次のフォルダには変換できるファイルがないため、変換しません：";
// Escape or the close box during a batch.
inline constexpr const char* kTextConfirmStop = "変換中です。中止して終了しますか？";

// What a screen reader calls the controls whose label stands beside them.
inline constexpr const char* kNameCategoryList = "カテゴリ";
inline constexpr const char* kNameFormatList = "変換後のファイル形式";
inline constexpr const char* kNameSaveFolder = "保存先フォルダ";
inline constexpr const char* kNameFileProgress = "ファイルの進行状況";
inline constexpr const char* kNameTotalProgress = "全体の進行状況";
// The mode drop-down's open list (the drop-down itself reads out the chosen mode).
inline constexpr const char* kNameSaveFolderModes = "保存先フォルダの指定方法";

inline constexpr const char* kAboutCaption = "バージョン情報 Reelmorph";
// %1: the version the window's title shows.
inline constexpr const char* kAboutVersion = "Reelmorph Version %1";
inline constexpr const char* kAboutCopyright = "Copyright (C) 2026 Reelmorph Project";
inline constexpr const char* kAboutOk = "OK";

} // namespace ui
