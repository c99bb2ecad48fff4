/*
 * Builds group lists with AddCatalogueItem, which takes an entry's number, format title and
 * category name, and checks where each entry lands. An entry joins the group of exactly that name,
 * or opens a new one if there is none. New groups go to the end, except the uncategorised one,
 * which goes to the front whenever it first appears. The last tests cover what holders of groups
 * rely on: copies that are independent and addresses that stay valid.
 */
#include "catalogue/transcoding_model.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Groups = std::vector<std::pair<QString, std::vector<std::pair<int, QString>>>>;

// The whole model as plain values, so that one comparison shows every name, number and title.
Groups Flatten(const TranscodingGroupList& groupList)
{
    Groups groups;
    for (const TranscodingGroup& group : groupList) {
        std::vector<std::pair<int, QString>> items;
        for (const TranscodingItem& item : group.items)
            items.emplace_back(item.itemNo, item.title);
        groups.emplace_back(group.name, items);
    }
    return groups;
}

const QString kNone = QString::fromUtf8(kNoCategory);

// Item1 arrives after Video exists and its group still goes in front, while Item9 joins that group
// instead of opening a second one. Video stays ahead of Audio because its first entry came
// earlier.
TEST(TranscodingModel, UncategorisedGroupComesFirstOthersInOrderOfFirstEntry)
{
    TranscodingGroupList groupList;
    AddCatalogueItem(groupList, 0, "V0", "Video");
    AddCatalogueItem(groupList, 1, "N1", kNone);
    AddCatalogueItem(groupList, 2, "A2", "Audio");
    AddCatalogueItem(groupList, 3, "V3", "Video");
    AddCatalogueItem(groupList, 9, "N9", kNone);

    const Groups expected = {
        {kNone, {{1, "N1"}, {9, "N9"}}},
        {"Video", {{0, "V0"}, {3, "V3"}}},
        {"Audio", {{2, "A2"}}},
    };
    EXPECT_EQ(Flatten(groupList), expected);
}

TEST(TranscodingModel, UncategorisedGroupMetLastStillLeads)
{
    TranscodingGroupList groupList;
    AddCatalogueItem(groupList, 0, "MP4 320x240", "Phone ");
    AddCatalogueItem(groupList, 1, "3GP", "Phone ");
    AddCatalogueItem(groupList, 9, "Audio only MP3", kNone);

    const Groups expected = {
        {kNone, {{9, "Audio only MP3"}}},
        {"Phone ", {{0, "MP4 320x240"}, {1, "3GP"}}},
    };
    EXPECT_EQ(Flatten(groupList), expected);
}

// Neither blanks nor case are evened out. Only entries 1 and 3 share a group, and the name with an
// added blank gets no place at the front.
TEST(TranscodingModel, NamesCompareExactly)
{
    TranscodingGroupList groupList;
    AddCatalogueItem(groupList, 0, "a", "Phone ");
    AddCatalogueItem(groupList, 1, "b", "Phone");
    AddCatalogueItem(groupList, 2, "c", "phone");
    AddCatalogueItem(groupList, 3, "d", "Phone");
    // A name that only looks like the uncategorised one is an ordinary category.
    AddCatalogueItem(groupList, 4, "e", kNone + " ");

    const Groups expected = {
        {"Phone ", {{0, "a"}}},
        {"Phone", {{1, "b"}, {3, "d"}}},
        {"phone", {{2, "c"}}},
        {kNone + " ", {{4, "e"}}},
    };
    EXPECT_EQ(Flatten(groupList), expected);
}

// Entries are told apart by number, so an equal title in the same category is neither merged nor
// dropped.
TEST(TranscodingModel, SameTitleTwiceGivesTwoItems)
{
    TranscodingGroupList groupList;
    AddCatalogueItem(groupList, 5, "MP4", "Web");
    AddCatalogueItem(groupList, 7, "MP4", "Web");
    const Groups expected = {{"Web", {{5, "MP4"}, {7, "MP4"}}}};
    EXPECT_EQ(Flatten(groupList), expected);
}

TEST(TranscodingModel, GroupCopiesOwnTheirItemLists)
{
    TranscodingGroup source;
    source.name = "Web";
    source.items.push_back({1, "WebM"});
    source.items.push_back({2, "MP4"});

    TranscodingGroup assigned;
    assigned.name = "old";
    // Gives the target contents of its own, so that an assignment that appended instead of
    // replacing would leave three items.
    assigned.items.push_back({99, "left over"});
    assigned = source;
    TranscodingGroup constructed(source);

    // Changes the source in each way a shared list would reveal: an edited item, an added item and
    // a new name.
    source.items.front().title = "changed";
    source.items.push_back({3, "added"});
    source.name = "renamed";

    for (const TranscodingGroup* copy : {&assigned, &constructed}) {
        EXPECT_EQ(copy->name, "Web");
        ASSERT_EQ(copy->items.size(), 2u);
        EXPECT_EQ(copy->items.front().itemNo, 1);
        EXPECT_EQ(copy->items.front().title, "WebM");
        EXPECT_EQ(copy->items.back().itemNo, 2);
    }

    assigned = assigned; // self-assignment keeps the items
    EXPECT_EQ(assigned.items.size(), 2u);
}

// Code may hold a pointer to a group while more entries are added, so the list must not relocate
// its elements as a vector would when it grows.
TEST(TranscodingModel, GroupsKeepTheirAddressesWhileTheListGrows)
{
    TranscodingGroupList groupList;
    AddCatalogueItem(groupList, 0, "x", "First");
    const TranscodingGroup* first = &groupList.front();
    for (int n = 1; n < 100; ++n)
        AddCatalogueItem(groupList, n, "x", n % 2 ? kNone : QString::number(n));
    // The uncategorised group went in front of it, yet the first group did not move.
    EXPECT_EQ(&*std::next(groupList.begin()), first);
    EXPECT_EQ(first->name, "First");
}

} // namespace
