#pragma once
// What the program prints on the terminal for its command-line options, kept in one place.

namespace app_texts {

inline constexpr const char* kCatalogueCopied = "既定のカタログをコピーしました: %1";
inline constexpr const char* kCatalogueOpening = "カタログを開きます: %1";
inline constexpr const char* kNoConfigFolder =
    "設定フォルダが見つかりません (HOME も XDG_CONFIG_HOME もありません)";
inline constexpr const char* kCopyFailed = "既定のカタログ %1 を %2 にコピーできませんでした (%3)";
inline constexpr const char* kOpenFailed =
    "テキストエディタを起動できませんでした (xdg-open: %1)。次のファイルを直接編集してください: %2";

} // namespace app_texts
