#pragma once
// The product's name and version as the window title and the update check use them.
inline constexpr const char* kProductTitle = "リールモーフ";
inline constexpr const char* kProductVersion = "1.4";
