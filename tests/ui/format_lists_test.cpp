// The format picker: filling, category clicks, restoring the saved choice with the prefix
// search of a classic list box, and the horizontal extent.
#include "ui/dialog_texts.h"
#include "ui/list_box.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

using uitest::Control;

namespace {

// Categories in row order: "Phone", "PHONE plus", "Video". "PHONE plus" begins with "Phone"
// when case is ignored; in "Video" the title "MP4" begins the earlier title "MP4 HQ".
const char* const kCatalogue = R"([Item0]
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

// Fixture around one dialog at a time. Members are destroyed in reverse order, so the dialog goes
// before the sandbox whose files it was opened on.
class FormatListsTest : public ::testing::Test
{
protected:
    // Returns void because gtest's ASSERT macros need that. A null settings string leaves the
    // settings file as it is, while an empty but non-null one would be written. The files are
    // written before the dialog is built, since the dialog takes its catalogue and saved choice
    // from them.
    void Open(const QString& settings)
    {
        sandbox.WriteCatalogue(QString::fromUtf8(kCatalogue));
        if (!settings.isNull())
            sandbox.WriteSettings(settings);
        // On a second call the new dialog is built while the old one still lives, and the
        // assignment then destroys the old one. Until the two lookups below have run, both list
        // pointers still refer to the old dialog.
        dlg = std::make_unique<ReelmorphDialog>(sandbox.CatalogPath());
        dlg->show();
        categories = Control<ListBox>(*dlg, ui::kIdListCategory);
        formats = Control<ListBox>(*dlg, ui::kIdListFormat);
        ASSERT_NE(categories, nullptr);
        ASSERT_NE(formats, nullptr);
    }

    static QStringList Rows(const QListWidget* list)
    {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }
    // Reads the selection and not the current row, because a Qt list can have a current item with
    // nothing selected. Gives -1 when nothing is selected.
    static int SelectedRow(const QListWidget* list)
    {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        return selected.isEmpty() ? -1 : list->row(selected.first());
    }

    uitest::Sandbox sandbox;
    std::unique_ptr<ReelmorphDialog> dlg;
    // Borrowed from the dialog, never deleted here, and null until a test looks them up.
    ListBox* categories = nullptr;
    ListBox* formats = nullptr;
};

TEST_F(FormatListsTest, CategoryRowsCarryTheirGroupAndAClickFillsTheFormats)
{
    Open(QStringLiteral("[DEFAULT]\nSelectItemNo=-1\n"));
    EXPECT_EQ(Rows(categories), (QStringList{"Phone", "PHONE plus", "Video"}));
    EXPECT_EQ(SelectedRow(categories), -1);
    EXPECT_EQ(formats->count(), 0);
    int i = 0;
    // Item5 joins the group Item0 made, so five items give three rows. Each row carries the
    // address of its group inside the dialog's own list; moving or copying those groups after the
    // rows are filled would leave the rows with stale addresses.
    for (const TranscodingGroup& group : dlg->groupList()) {
        EXPECT_EQ(categories->item(i)->data(Qt::UserRole).value<quintptr>(),
                  reinterpret_cast<quintptr>(&group));
        ++i;
    }

    // visualItemRect answers in viewport coordinates, and the viewport is what receives an item
    // view's mouse events, so the click goes there and not to the list.
    const QRect rowRect = categories->visualItemRect(categories->item(2));
    QTest::mouseClick(categories->viewport(), Qt::LeftButton, {}, rowRect.center());
    EXPECT_EQ(Rows(formats), (QStringList{"MP4 HQ", "MP4"}));
    EXPECT_EQ(SelectedRow(formats), 0);
    // A format row carries the number from its [ItemN] section, not its position: rows 0 and 1 of
    // "Video" hold 2 and 3. SelectedFormatNo gives that number.
    EXPECT_EQ(formats->item(0)->data(Qt::UserRole).toInt(), 2);
    EXPECT_EQ(formats->item(1)->data(Qt::UserRole).toInt(), 3);
    EXPECT_EQ(dlg->SelectedFormatNo(), 2);

    QTest::mouseClick(categories->viewport(), Qt::LeftButton, {},
                      categories->visualItemRect(categories->item(0)).center());
    EXPECT_EQ(Rows(formats), (QStringList{"MP4 small", "AAC"}));
    EXPECT_EQ(SelectedRow(formats), 0);
    EXPECT_EQ(dlg->SelectedFormatNo(), 0);
}

// The category is found again by its text, not by its row, so a saved number can end on a
// neighbour. With SelectItemNo=3 the selected format row 0 is the one carrying number 2.
TEST_F(FormatListsTest, RestoreKeepsTheTwoPrefixSearchQuirks)
{
    struct Case
    {
        const char* settings;
        int categoryRow;        // selected in the category list
        QStringList formatRows; // what the format list shows
        int formatRow;          // selected in the format list
    };
    const Case cases[] = {
        // A format of "Phone" (row 0): the search starts after row 0 and finds "PHONE plus",
        // while the format list shows Phone's own formats.
        {"[DEFAULT]\nSelectItemNo=5\n", 1, {"MP4 small", "AAC"}, 1},
        // "MP4" is the beginning of the earlier "MP4 HQ", which gets selected.
        {"[DEFAULT]\nSelectItemNo=3\n", 2, {"MP4 HQ", "MP4"}, 0},
        {"[DEFAULT]\nSelectItemNo=1\n", 1, {"3GP"}, 0},
        // A number that names no format: nothing selected, no formats.
        {"[DEFAULT]\nSelectItemNo=42\n", -1, {}, -1},
        {"[DEFAULT]\nSelectItemNo=-1\n", -1, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Open(QString::fromUtf8(c.settings));
        EXPECT_EQ(SelectedRow(categories), c.categoryRow);
        EXPECT_EQ(Rows(formats), c.formatRows);
        EXPECT_EQ(SelectedRow(formats), c.formatRow);
    }
}

TEST_F(FormatListsTest, MissingSelectItemNoRestoresFormatZeroAndWritesTheKey)
{
    Open(QStringLiteral("[DEFAULT]\nSaveFolderType=0\n"));
    EXPECT_EQ(SelectedRow(categories), 1); // "Phone" searched after row 0
    EXPECT_EQ(Rows(formats), (QStringList{"MP4 small", "AAC"}));
    EXPECT_EQ(SelectedRow(formats), 0);
    // Read while the dialog is still open, so the key must have been written during opening and
    // not on closing. A missing key thus differs from a stored -1, which selects nothing.
    EXPECT_EQ(uitest::ReadDefaultSection(sandbox.SettingsPath())[QStringLiteral("SelectItemNo")],
              QStringLiteral("0"));
}

// Builds the dialog itself because Open would write the catalogue without the wide title; the
// formats pointer stays null here.
TEST_F(FormatListsTest, ExtentIsTheWidestRowPlusFiveAndScrollsAWideRow)
{
    const QString wide = QStringLiteral("とても長いカテゴリの名前がここにありますとても長い");
    sandbox.WriteCatalogue(QString::fromUtf8(kCatalogue) +
                           QStringLiteral("[Item9]\nTitle=%1>>x\nCommand0=true\n").arg(wide));
    dlg = std::make_unique<ReelmorphDialog>(sandbox.CatalogPath());
    dlg->show();
    categories = Control<ListBox>(*dlg, ui::kIdListCategory);
    const QFontMetrics metrics(categories->font());
    EXPECT_EQ(categories->HorizontalExtent(), metrics.horizontalAdvance(wide) + 5);
    EXPECT_EQ(categories->property("horizontalExtent").toInt(), categories->HorizontalExtent());
    // Precondition for the scroll checks: a row that fitted would need no scroll bar.
    ASSERT_GT(categories->HorizontalExtent(), categories->viewport()->width());
    QCoreApplication::processEvents();
    // The range must reach the end of the extent: an extent of 400 in a viewport of 150 needs a
    // maximum of at least 250.
    EXPECT_GE(categories->horizontalScrollBar()->maximum(),
              categories->HorizontalExtent() - categories->viewport()->width());
    EXPECT_TRUE(categories->horizontalScrollBar()->isVisible());
}

TEST_F(FormatListsTest, OnlyTheListWithTheFocusShowsItsSelectionInTheHighlightColour)
{
    Open(QStringLiteral("[DEFAULT]\nSelectItemNo=3\n"));
    ASSERT_NE(SelectedRow(categories), -1);
    ASSERT_NE(SelectedRow(formats), -1);
    // The colour the selected row is drawn in, as the screen shows it.
    const auto selectedRowColour = [](ListBox* list) {
        const QRect row = list->visualItemRect(list->selectedItems().first());
        return list->viewport()->grab().toImage().pixelColor(row.left() + 1, row.center().y());
    };
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // The style shades the highlight a little: near it, or far from it.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    struct Case
    {
        ListBox* focused;
        ListBox* other;
    };
    // The third case gives the focus back to the first list, so a list is also checked on
    // regaining the highlight after losing it.
    for (const Case& c :
         {Case{categories, formats}, Case{formats, categories}, Case{categories, formats}}) {
        // A widget has the focus only while its window is active, so activation comes first and
        // the wait covers the window system's delay.
        dlg->activateWindow();
        c.focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.focused->hasFocus(); }, 5000));
        SCOPED_TRACE(c.focused->objectName().toStdString());
        EXPECT_LT(distance(selectedRowColour(c.focused), highlight), 12);
        EXPECT_GT(distance(selectedRowColour(c.other), highlight), 100);
        // Still visibly selected.
        EXPECT_GT(distance(selectedRowColour(c.other), c.other->palette().color(QPalette::Base)),
                  20);
    }
}

TEST(ListBoxTest, EmptyCatalogueLeavesBothListsEmptyWithExtentFive)
{
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QString());
    ReelmorphDialog dlg(sandbox.CatalogPath());
    dlg.show();
    auto* categories = Control<ListBox>(dlg, ui::kIdListCategory);
    EXPECT_EQ(categories->count(), 0);
    // With no rows the widest text counts as 0, leaving just the added 5.
    EXPECT_EQ(categories->HorizontalExtent(), 5);
    EXPECT_EQ(Control<ListBox>(dlg, ui::kIdListFormat)->count(), 0);
    EXPECT_EQ(dlg.SelectedFormatNo(), -1);
}

TEST(ListBoxTest, FindStringSearchesPrefixesIgnoringCaseFromAfterTheStartRow)
{
    QListWidget list;
    list.addItems({"abc", "ABCD", "x", "Ab"});
    struct Case
    {
        int start;
        const char* text;
        int found;
    };
    // The search wraps and looks at the start row last: from 1, "abc" passes rows 2 and 3 and
    // finds row 0, and from 2, "x" comes back to row 2 itself. A start of 7, beyond the last row,
    // acts like -1. "abcde" fails because the row must begin with the text, not the reverse.
    const Case cases[] = {
        {-1, "ab", 0}, {0, "abc", 1}, {1, "abc", 0},  {3, "ab", 0}, {2, "AB", 3},
        {-1, "x", 2},  {2, "x", 2},   {-1, "zz", -1}, {7, "ab", 0}, {-1, "abcde", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindStringInList(list, c.start, QString::fromLatin1(c.text)), c.found)
            << c.start << " " << c.text;
    QListWidget empty;
    EXPECT_EQ(FindStringInList(empty, -1, QStringLiteral("a")), -1);
}

TEST(ListBoxTest, OnlyARowWiderThanTheListShowsItsWholeTextAsATooltip)
{
    ListBox list;
    // Narrow enough for the long text to overflow while "MP4" fits; the assertion below confirms
    // the overflow with the font in use.
    list.resize(120, 100);
    const QString wide = QStringLiteral("とても長い形式の名前 MP4 (H.264/AAC) 1920x1080 高画質");
    list.addItems({QStringLiteral("MP4"), wide});
    list.show();
    QCoreApplication::processEvents();
    ASSERT_GT(list.fontMetrics().horizontalAdvance(wide), list.viewport()->width());
    struct Case
    {
        int row;
        QString tip; // empty: no tooltip
    };
    // The row without a tooltip comes first: QToolTip is shared by the whole application, and a
    // tip from the wide row could still be showing.
    const Case cases[] = {{0, QString()}, {1, wide}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const QPoint pos = list.visualItemRect(list.item(c.row)).topLeft() + QPoint(4, 4);
        // Sent directly, which avoids waiting for the hover delay. The event needs the same point
        // twice, in viewport and in screen coordinates.
        QHelpEvent help(QEvent::ToolTip, pos, list.viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(list.viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
    }
}

} // namespace
