#include "catalogue/transcoding_model.h"

#include <algorithm>

TranscodingGroup::TranscodingGroup(const TranscodingGroup& other)
    : name(other.name), items(other.items)
{
}

TranscodingGroup& TranscodingGroup::operator=(const TranscodingGroup& other)
{
    if (this == &other)
        return *this;
    name = other.name;
    // Every item is copied into nodes of our own, so the two groups never share a list.
    items.clear();
    for (const TranscodingItem& item : other.items)
        items.push_back(item);
    return *this;
}

void AddCatalogueItem(TranscodingGroupList& groupList, int itemNo, const QString& title,
                      const QString& category)
{
    // Names compare code unit by code unit: "Phone" and "Phone " are two categories.
    auto group =
        std::find_if(groupList.begin(), groupList.end(), [&category](const TranscodingGroup& g) {
            return QString::compare(g.name, category, Qt::CaseSensitive) == 0;
        });
    if (group == groupList.end()) {
        TranscodingGroup newGroup;
        newGroup.name = category;
        // Entries without a category always head the list, wherever they stand in the file.
        if (category == QString::fromUtf8(kNoCategory)) {
            groupList.push_front(newGroup);
            group = groupList.begin();
        } else {
            groupList.push_back(newGroup);
            group = std::prev(groupList.end());
        }
    }
    group->items.push_back(TranscodingItem{itemNo, title});
}
