#pragma once
// The catalogue in memory: categories, each with its formats, in display order.
#include <QString>

#include <list>

struct CTranscodingItem
{
    int m_nItemNo = 0;  // N of the catalogue section ItemN
    QString m_strTitle; // format title as listed
};

struct CTranscodingGroup
{
    QString m_strName;                      // category name; may carry a trailing blank
    std::list<CTranscodingItem> m_itemList; // formats in filing order

    CTranscodingGroup() = default;
    CTranscodingGroup(const CTranscodingGroup& other);
    CTranscodingGroup& operator=(const CTranscodingGroup& other);
};

// std::list nodes never move, so the category list may keep group addresses as row data.
using CTranscodingGroupList = std::list<CTranscodingGroup>;

inline constexpr const char* kNoCategory = "なし";

// Files format N with `title` under `category`; "なし" goes to the head, others to the tail.
void AddCatalogueItem(CTranscodingGroupList& groupList, int nItemNo, const QString& title,
                      const QString& category);
