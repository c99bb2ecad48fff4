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

// Categories in row order: "Phone", "PHONE plus", "Video"; "PHONE plus" begins with "Phone"
// when case is ignored, so restoring a format of "Phone" selects "PHONE plus".
const char* const kSmallCatalogue = R"([Item0]
Title=Phone>>MP4 small
Command0=true
[Item1]
Title=PHONE plus>>3GP
Command0=true
[Item2]
Title=Video>>MP4 HQ
Command0=true
[Item3]
Title=Video>>MP4
Command0=true
[Item5]
Title=Phone>>AAC
Command0=true
)";

QPoint BlankPoint(QListWidget& list)
{
    const QRect last = list.visualItemRect(list.item(list.count() - 1));
    return QPoint(list.viewport()->width() / 3, last.bottom() + 12);
}

TEST(FormatListsX11Test, NoGestureLeavesAListWithoutItsSelection)
{
    enum class Gesture { ClickBlank, CtrlClickSelected, CtrlSpace, DragToBlank };
    struct Case
    {
        const char* name;
        bool bFormats; // the format list, else the category list
        Gesture gesture;
    };
    const Case cases[] = {
        {"formats: click on blank space", true, Gesture::ClickBlank},
        {"formats: Ctrl+click on the selected row", true, Gesture::CtrlClickSelected},
        {"formats: Ctrl+Space", true, Gesture::CtrlSpace},
        {"formats: drag from the row to blank space", true, Gesture::DragToBlank},
        {"categories: click on blank space", false, Gesture::ClickBlank},
        {"categories: Ctrl+click on the selected row", false, Gesture::CtrlClickSelected},
        {"categories: Ctrl+Space", false, Gesture::CtrlSpace},
    };
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QString::fromUtf8(kSmallCatalogue));
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=-1\n"));
    Picker p = Open(sandbox.CatalogPath());
    ASSERT_TRUE(Click(p.categories->viewport(), RowPoint(*p.categories, 2)));
    ASSERT_TRUE(Click(p.formats->viewport(), RowPoint(*p.formats, 1)));
    ASSERT_EQ(p.dlg->SelectedFormatNo(), 3);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CListBox& list = c.bFormats ? *p.formats : *p.categories;
        const int nRow = SelectedRow(list);
        ASSERT_GE(nRow, 0);
        QWidget* pViewport = list.viewport();
        switch (c.gesture) {
        case Gesture::ClickBlank:
            ASSERT_TRUE(Click(pViewport, BlankPoint(list)));
            break;
        case Gesture::CtrlClickSelected:
            ASSERT_TRUE(Click(pViewport, RowPoint(list, nRow), true));
            break;
        case Gesture::CtrlSpace:
            list.setFocus();
            Settle();
            ASSERT_TRUE(Key(QStringLiteral("ctrl+space")));
            break;
        case Gesture::DragToBlank: {
            const QPoint from = pViewport->mapToGlobal(RowPoint(list, nRow));
            const QPoint to = pViewport->mapToGlobal(BlankPoint(list));
            ASSERT_TRUE(Xdo({"mousemove", QString::number(from.x()), QString::number(from.y()),
                             "mousedown", "1", "mousemove", QString::number(to.x()),
                             QString::number(to.y()), "mouseup", "1"}));
            Settle();
            break;
        }
        }
        EXPECT_EQ(SelectedRow(list), nRow);
        EXPECT_EQ(Rows(*p.formats), (QStringList{"MP4 HQ", "MP4"}));
        EXPECT_EQ(p.dlg->SelectedFormatNo(), 3);
    }
}

TEST(FormatListsX11Test, ClickOnTheSelectedCategoryShowsItsFormatsAndKeepsAChosenOne)
{
    struct Case
    {
        const char* name;
        const char* settings;
        int nChooseFormat;      // format row clicked before, or -1
        QStringList formatRows; // after a click on the selected category
        int nFormatRow;
    };
    const Case cases[] = {
        // The restored format belongs to "Phone" while "PHONE plus" is selected: the click
        // shows the formats of the row clicked.
        {"after a restore", "[DEFAULT]\nSelectItemNo=5\n", -1, {"3GP"}, 0},
        // The list already shows the category: the chosen format stays.
        {"after a choice", "[DEFAULT]\nSelectItemNo=3\n", 1, {"MP4 HQ", "MP4"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::Sandbox sandbox;
        sandbox.WriteCatalogue(QString::fromUtf8(kSmallCatalogue));
        sandbox.WriteSettings(QString::fromUtf8(c.settings));
        Picker p = Open(sandbox.CatalogPath());
        if (c.nChooseFormat >= 0)
            ASSERT_TRUE(Click(p.formats->viewport(), RowPoint(*p.formats, c.nChooseFormat)));
        const int nCategory = SelectedRow(*p.categories);
        ASSERT_GE(nCategory, 0);
        ASSERT_TRUE(Click(p.categories->viewport(), RowPoint(*p.categories, nCategory)));
        EXPECT_EQ(SelectedRow(*p.categories), nCategory);
        EXPECT_EQ(Rows(*p.formats), c.formatRows);
        EXPECT_EQ(SelectedRow(*p.formats), c.nFormatRow);
    }
}

} // namespace
