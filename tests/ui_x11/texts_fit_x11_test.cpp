// Every fixed text of the main window and of the about box is whole on the real platform:
// measured with each control's own font, it fits the part of the control that shows text.
#include "controls/link_button.h"
#include "ui/about_dialog.h"
#include "ui/dialog_texts.h"
#include "ui/reelmorph_dialog.h"
#include "ui/ui_test_support.h"
#include "x11_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

using uitest::Control;

namespace {

// Checks every text-bearing control of `window`; returns how many texts it checked.
int ExpectTextsFit(QWidget& window)
{
    int checked = 0;
    auto check = [&checked](const QWidget& w, const QString& text, const QRect& room) {
        ++checked;
        const QFontMetrics metrics = w.fontMetrics();
        EXPECT_LE(metrics.horizontalAdvance(text), room.width())
            << w.objectName().toStdString() << ": " << text.toStdString();
        EXPECT_LE(metrics.height(), room.height())
            << w.objectName().toStdString() << ": " << text.toStdString();
        EXPECT_TRUE(w.rect().contains(room)) << w.objectName().toStdString();
    };

    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const int m = label->margin();
        check(*label, label->text(), label->contentsRect().adjusted(m, m, -m, -m));
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (qobject_cast<LinkButton*>(button) != nullptr) {
            check(*button, button->text(), button->rect()); // draws into its whole box
            continue;
        }
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        check(*button, button->text(),
              button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button));
    }
    for (QComboBox* combo : window.findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            check(*combo, combo->itemText(i), field);
    }
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        check(*group, group->title(),
              group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                             group));
    }
    return checked;
}

TEST(TextsFitX11Test, EveryFixedTextOfTheWindowAndTheAboutBoxIsWhole)
{
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Web>>MP4\nCommand0=true\n"));
    ReelmorphDialog dlg(sandbox.CatalogPath());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Labels, buttons, three modes of the drop-down list, two group titles.
    EXPECT_GE(ExpectTextsFit(dlg), 17);
    // The busy caption of the close/cancel button as well.
    dlg.EnableControls(false);
    ASSERT_EQ(Control<QPushButton>(dlg, ui::kIdOk)->text(), QStringLiteral("キャンセル"));
    ExpectTextsFit(dlg);
    dlg.EnableControls(true);

    AboutDialog about(&dlg);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(ExpectTextsFit(about), 3);
}

} // namespace
