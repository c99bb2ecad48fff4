#pragma once
// Reasons the platform layer gives for a settings file it will not write, shown to the user
// after the file's path.

namespace platform {

inline constexpr const char* kTextNotRegularFile = "通常のファイルではありません";
inline constexpr const char* kTextUndecodable =
    "文字コードを判別できないため、書き込むと内容が壊れます";
inline constexpr const char* kTextFileBusy = "ほかのプログラムが使用中です";
inline constexpr const char* kTextUnwritableText = "保存できない文字が含まれています";
// A folder on the way to the settings file that could not be made; the system's reason
// follows in parentheses.
inline constexpr const char* kTextFolderNotCreated = "フォルダを作成できません";

} // namespace platform
