#pragma once
// The catalogue in memory: categories, each with its formats, in display order.
#include <QString>

#include <list>

struct TranscodingItem
{
    int itemNo = 0; // N of the catalogue section ItemN
    QString title;  // format title as listed
};

struct TranscodingGroup
{
    QString name;                     // category name; may carry a trailing blank
    std::list<TranscodingItem> items; // formats in filing order

    TranscodingGroup() = default;
    TranscodingGroup(const TranscodingGroup& other);
    TranscodingGroup& operator=(const TranscodingGroup& other);
};

// std::list nodes never move, so the category list may keep group addresses as row data.
using TranscodingGroupList = std::list<TranscodingGroup>;

inline constexpr const char* kNoCategory = "なし";

// Files format N with `title` under `category`; "なし" goes to the head, others to the tail.
void AddCatalogueItem(TranscodingGroupList& groupList, int itemNo, const QString& title,
                      const QString& category);
