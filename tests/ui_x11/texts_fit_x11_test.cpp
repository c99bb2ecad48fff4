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
    int nChecked = 0;
    auto check = [&nChecked](const QWidget& w, const QString& text, const QRect& room) {
        ++nChecked;
        const QFontMetrics metrics = w.fontMetrics();
        EXPECT_LE(metrics.horizontalAdvance(text), room.width())
            << w.objectName().toStdString() << ": " << text.toStdString();
        EXPECT_LE(metrics.height(), room.height())
            << w.objectName().toStdString() << ": " << text.toStdString();
        EXPECT_TRUE(w.rect().contains(room)) << w.objectName().toStdString();
    };

    for (QLabel* pLabel : window.findChildren<QLabel*>()) {
        if (pLabel->text().isEmpty())
            continue;
        const int m = pLabel->margin();
        check(*pLabel, pLabel->text(), pLabel->contentsRect().adjusted(m, m, -m, -m));
    }
    for (QPushButton* pButton : window.findChildren<QPushButton*>()) {
        if (qobject_cast<CLinkButton*>(pButton) != nullptr) {
            check(*pButton, pButton->text(), pButton->rect()); // draws into its whole box
            continue;
        }
        QStyleOptionButton option;
        option.initFrom(pButton);
        option.text = pButton->text();
        check(*pButton, pButton->text(),
              pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, pButton));
    }
    for (QComboBox* pCombo : window.findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(pCombo);
        option.editable = pCombo->isEditable();
        const QRect field = pCombo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, pCombo);
        for (int i = 0; i < pCombo->count(); ++i)
            check(*pCombo, pCombo->itemText(i), field);
    }
    for (QGroupBox* pGroup : window.findChildren<QGroupBox*>()) {
        QStyleOptionGroupBox option;
        option.initFrom(pGroup);
        option.text = pGroup->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        check(*pGroup, pGroup->title(),
              pGroup->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                              QStyle::SC_GroupBoxLabel, pGroup));
    }
    return nChecked;
}

TEST(TextsFitX11Test, EveryFixedTextOfTheWindowAndTheAboutBoxIsWhole)
{
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Web>>MP4\nCommand0=true\n"));
    CReelmorphDlg dlg(sandbox.CatalogPath());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Labels, buttons, three modes of the drop-down list, two group titles.
    EXPECT_GE(ExpectTextsFit(dlg), 17);
    // The busy caption of the close/cancel button as well.
    dlg.EnableControls(false);
    ASSERT_EQ(Control<QPushButton>(dlg, ui::kIdOk)->text(), QStringLiteral("キャンセル"));
    ExpectTextsFit(dlg);
    dlg.EnableControls(true);

    CAboutDlg about(&dlg);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(ExpectTextsFit(about), 3);
}

} // namespace
