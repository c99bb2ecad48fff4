// The format picker as a person uses it on X: every category and every format reachable by
// mouse and keyboard, with the default catalogue and with titles far wider than the lists.
#include "support/paths.h"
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
    std::unique_ptr<ReelmorphDialog> dlg;
    ListBox* categories = nullptr;
    ListBox* formats = nullptr;
};

Picker Open(const QString& catalogPath)
{
    Picker picker;
    picker.dlg = std::make_unique<ReelmorphDialog>(catalogPath);
    picker.dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(picker.dlg.get()));
    picker.dlg->activateWindow();
    EXPECT_TRUE(testsupport::WaitFor([&] { return picker.dlg->isActiveWindow(); }));
    picker.categories = Control<ListBox>(*picker.dlg, ui::kIdListCategory);
    picker.formats = Control<ListBox>(*picker.dlg, ui::kIdListFormat);
    return picker;
}

QStringList Titles(const TranscodingGroup& group)
{
    QStringList titles;
    for (const TranscodingItem& item : group.items)
        titles << item.title;
    return titles;
}

// Checks that the format list shows `group` with row `row` chosen.
void ExpectShows(const Picker& p, const TranscodingGroup& group, int row)
{
    EXPECT_EQ(Rows(*p.formats), Titles(group));
    ASSERT_EQ(SelectedRow(*p.formats), row);
    EXPECT_EQ(p.dlg->SelectedFormatNo(), std::next(group.items.begin(), row)->itemNo);
}

TEST(FormatListsX11Test, EveryCategoryAndFormatIsReachableByMouseAndByKeyboard)
{
    struct Case
    {
        const char* name;
        QString path;
        int categories;
        bool fits; // every title whole in its list, with no horizontal scroll bar
    };
    const Case cases[] = {
        {"default catalogue", testsupport::SourceDir() + "/res/Transcoding.ini", 5, true},
        {"wide titles", testsupport::FixturesDir() + "/catalogue/wide_titles.ini", 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::Sandbox sandbox;
        sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=-1\n"));
        Picker p = Open(c.path);
        const TranscodingGroupList& groups = p.dlg->groupList();
        ASSERT_EQ(static_cast<int>(groups.size()), c.categories);
        QStringList names;
        for (const TranscodingGroup& group : groups)
            names << group.name;
        EXPECT_EQ(Rows(*p.categories), names);

        // Mouse: every category, and in each every format.
        int row = 0;
        for (const TranscodingGroup& group : groups) {
            SCOPED_TRACE(group.name.toStdString());
            ASSERT_TRUE(Click(p.categories->viewport(), RowPoint(*p.categories, row)));
            ASSERT_EQ(SelectedRow(*p.categories), row);
            ExpectShows(p, group, 0);
            if (c.fits) {
                for (const ListBox* list : {p.categories, p.formats}) {
                    EXPECT_LE(list->HorizontalExtent(), list->viewport()->width())
                        << list->objectName().toStdString();
                    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
                }
            }
            for (int f = 0; f < p.formats->count(); ++f) {
                ASSERT_TRUE(Click(p.formats->viewport(), RowPoint(*p.formats, f)));
                ExpectShows(p, group, f);
            }
            ++row;
        }

        // Keyboard: from the first category down to the last with the arrow key.
        ASSERT_TRUE(Click(p.categories->viewport(), RowPoint(*p.categories, 0)));
        row = 0;
        for (const TranscodingGroup& group : groups) {
            SCOPED_TRACE(group.name.toStdString());
            if (row > 0) {
                ASSERT_TRUE(Key(QStringLiteral("Down")));
            }
            ASSERT_EQ(SelectedRow(*p.categories), row);
            ExpectShows(p, group, 0);
            ++row;
        }
        // Tab to the formats, and down through them.
        ASSERT_TRUE(Key(QStringLiteral("Tab")));
        ASSERT_TRUE(p.formats->hasFocus());
        for (int f = 1; f < p.formats->count(); ++f) {
            ASSERT_TRUE(Key(QStringLiteral("Down")));
            ExpectShows(p, groups.back(), f);
        }

        // A row wider than the list can be scrolled fully into view.
        for (ListBox* list : {p.categories, p.formats}) {
            if (list->HorizontalExtent() <= list->viewport()->width())
                continue;
            EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
            EXPECT_GE(list->horizontalScrollBar()->maximum(),
                      list->HorizontalExtent() - list->viewport()->width());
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
        bool formats; // the format list, else the category list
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
        ListBox& list = c.formats ? *p.formats : *p.categories;
        const int row = SelectedRow(list);
        ASSERT_GE(row, 0);
        QWidget* viewport = list.viewport();
        switch (c.gesture) {
        case Gesture::ClickBlank:
            ASSERT_TRUE(Click(viewport, BlankPoint(list)));
            break;
        case Gesture::CtrlClickSelected:
            ASSERT_TRUE(Click(viewport, RowPoint(list, row), true));
            break;
        case Gesture::CtrlSpace:
            list.setFocus();
            ASSERT_TRUE(Key(QStringLiteral("ctrl+space")));
            break;
        case Gesture::DragToBlank: {
            const QPoint from = viewport->mapToGlobal(RowPoint(list, row));
            const QPoint to = viewport->mapToGlobal(BlankPoint(list));
            ASSERT_TRUE(Xdo({"mousemove", QString::number(from.x()), QString::number(from.y()),
                             "mousedown", "1", "mousemove", QString::number(to.x()),
                             QString::number(to.y()), "mouseup", "1"}));
            ASSERT_TRUE(InputHandled());
            break;
        }
        }
        EXPECT_EQ(SelectedRow(list), row);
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
        int chooseFormat;       // format row clicked before, or -1
        QStringList formatRows; // after a click on the selected category
        int formatRow;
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
        if (c.chooseFormat >= 0) {
            ASSERT_TRUE(Click(p.formats->viewport(), RowPoint(*p.formats, c.chooseFormat)));
        }
        const int category = SelectedRow(*p.categories);
        ASSERT_GE(category, 0);
        ASSERT_TRUE(Click(p.categories->viewport(), RowPoint(*p.categories, category)));
        EXPECT_EQ(SelectedRow(*p.categories), category);
        EXPECT_EQ(Rows(*p.formats), c.formatRows);
        EXPECT_EQ(SelectedRow(*p.formats), c.formatRow);
    }
}

} // namespace
