#pragma once
// The main window's two link buttons: captions, addresses and tooltips.
#include <QtGlobal>

// Button 1012: the page where users ask for new conversion formats.
inline constexpr int kRequestLinkId = 1012;
inline constexpr const char* kRequestLinkCaption = "希望の形式がない！！";
inline constexpr const char* kRequestLinkUrl =
    "https://reelmorph.example.org/2009/06/16/89/?format_14#comments";
inline constexpr const char* kRequestLinkToolTip = "変換形式の追加依頼はコチラからお願いします";

// Button 1014: the maker's bulletin-board browser. The caption is kept to four full-width
// characters so that it fits the button's 35 dialog units.
inline constexpr int kCompanionLinkId = 1014;
inline constexpr const char* kCompanionLinkCaption = "スレミル";
inline constexpr const char* kCompanionLinkUrl = "https://suremiru.example.org/";
inline constexpr const char* kCompanionLinkToolTip =
    "掲示板ブラウザ「スレミル」もよろしくお願いします";
