#include "catalogue/transcoding_model.h"

#include <algorithm>

CTranscodingGroup::CTranscodingGroup(const CTranscodingGroup& other)
    : m_strName(other.m_strName), m_itemList(other.m_itemList)
{
}

CTranscodingGroup& CTranscodingGroup::operator=(const CTranscodingGroup& other)
{
    if (this == &other)
        return *this;
    m_strName = other.m_strName;
    // Every item is copied into nodes of our own, so the two groups never share a list.
    m_itemList.clear();
    for (const CTranscodingItem& item : other.m_itemList)
        m_itemList.push_back(item);
    return *this;
}

void AddCatalogueItem(CTranscodingGroupList& groupList, int nItemNo, const QString& title,
                      const QString& category)
{
    // Names compare code unit by code unit: "Phone" and "Phone " are two categories.
    auto group =
        std::find_if(groupList.begin(), groupList.end(), [&category](const CTranscodingGroup& g) {
            return QString::compare(g.m_strName, category, Qt::CaseSensitive) == 0;
        });
    if (group == groupList.end()) {
        CTranscodingGroup newGroup;
        newGroup.m_strName = category;
        // Entries without a category always head the list, wherever they stand in the file.
        if (category == QString::fromUtf8(kNoCategory)) {
            groupList.push_front(newGroup);
            group = groupList.begin();
        } else {
            groupList.push_back(newGroup);
            group = std::prev(groupList.end());
        }
    }
    group->m_itemList.push_back(CTranscodingItem{nItemNo, title});
}
