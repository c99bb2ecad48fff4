// The format picker as a person uses it on X: every category and every format reachable by
// mouse and keyboard, with the default catalogue and with titles far wider than the lists.
#include "ui/dialog_texts.h"
#include "ui/list_box.h"
#include "ui/reelmorph_dialog.h"
#include "ui/ui_test_support.h"
#include "x11_support.h"

#include <gtest/gtest.h>

#include <QScrollBar>

using uitest::Control;
using namespace x11test;

namespace {

struct Picker
{
    std::unique_ptr<CReelmorphDlg> dlg;
    CListBox* categories = nullptr;
    CListBox* formats = nullptr;
};

Picker Open(const QString& catalogPath)
{
    Picker picker;
    picker.dlg = std::make_unique<CReelmorphDlg>(catalogPath);
    picker.dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(picker.dlg.get()));
    picker.dlg->activateWindow();
    Settle(200);
    picker.categories = Control<CListBox>(*picker.dlg, ui::kIdListCategory);
    picker.formats = Control<CListBox>(*picker.dlg, ui::kIdListFormat);
    return picker;
}

QStringList Titles(const CTranscodingGroup& group)
{
    QStringList titles;
    for (const CTranscodingItem& item : group.m_itemList)
        titles << item.m_strTitle;
    return titles;
}

// Checks that the format list shows `group` with row `nRow` chosen.
void ExpectShows(const Picker& p, const CTranscodingGroup& group, int nRow)
{
    EXPECT_EQ(Rows(*p.formats), Titles(group));
    ASSERT_EQ(SelectedRow(*p.formats), nRow);
    EXPECT_EQ(p.dlg->SelectedFormatNo(), std::next(group.m_itemList.begin(), nRow)->m_nItemNo);
}

TEST(FormatListsX11Test, EveryCategoryAndFormatIsReachableByMouseAndByKeyboard)
{
    struct Case
    {
        const char* name;
        QString path;
        int nCategories;
    };
    const Case cases[] = {
        {"default catalogue", QStringLiteral(REELMORPH_SOURCE_DIR "/res/Transcoding.ini"), 5},
        {"wide titles", QStringLiteral(REELMORPH_FIXTURES_DIR "/catalogue/wide_titles.ini"), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::Sandbox sandbox;
        sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=-1\n"));
        Picker p = Open(c.path);
        const CTranscodingGroupList& groups = p.dlg->GroupList();
        ASSERT_EQ(static_cast<int>(groups.size()), c.nCategories);
        QStringList names;
        for (const CTranscodingGroup& group : groups)
            names << group.m_strName;
        EXPECT_EQ(Rows(*p.categories), names);

        // Mouse: every category, and in each every format.
        int nRow = 0;
        for (const CTranscodingGroup& group : groups) {
            SCOPED_TRACE(group.m_strName.toStdString());
            ASSERT_TRUE(Click(p.categories->viewport(), RowPoint(*p.categories, nRow)));
            ASSERT_EQ(SelectedRow(*p.categories), nRow);
            ExpectShows(p, group, 0);
            for (int f = 0; f < p.formats->count(); ++f) {
                ASSERT_TRUE(Click(p.formats->viewport(), RowPoint(*p.formats, f)));
                ExpectShows(p, group, f);
            }
            ++nRow;
        }

        // Keyboard: from the first category down to the last with the arrow key.
        ASSERT_TRUE(Click(p.categories->viewport(), RowPoint(*p.categories, 0)));
        nRow = 0;
        for (const CTranscodingGroup& group : groups) {
            SCOPED_TRACE(group.m_strName.toStdString());
            if (nRow > 0)
                ASSERT_TRUE(Key(QStringLiteral("Down")));
            ASSERT_EQ(SelectedRow(*p.categories), nRow);
            ExpectShows(p, group, 0);
            ++nRow;
        }
        // Tab to the formats, and down through them.
        ASSERT_TRUE(Key(QStringLiteral("Tab")));
        ASSERT_TRUE(p.formats->hasFocus());
        for (int f = 1; f < p.formats->count(); ++f) {
            ASSERT_TRUE(Key(QStringLiteral("Down")));
            ExpectShows(p, groups.back(), f);
        }

        // A row wider than the list can be scrolled fully into view.
        for (CListBox* pList : {p.categories, p.formats}) {
            if (pList->HorizontalExtent() <= pList->viewport()->width())
                continue;
            EXPECT_TRUE(pList->horizontalScrollBar()->isVisible());
            EXPECT_GE(pList->horizontalScrollBar()->maximum(),
                      pList->HorizontalExtent() - pList->viewport()->width());
        }
    }
}

} // namespace
