// The fair yardstick for the program's memory at its first paint: a bare dialog that shows the
// window's own Japanese texts, and the category and format names of bench_startup's catalogue,
// in the window's font. It pays for the same font face and the same glyphs as the program, and
// for nothing else the program has (no catalogue, no list boxes, no icon, no network).
#include "ui/dialog_texts.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Reelmorph"));
    dlg.setFont(QFont(QString::fromUtf8(ui::kDialogFontFamily), ui::kDialogFontPointSize));
    auto* layout = new QVBoxLayout(&dlg);
    QStringList texts;
    for (const char* text : {ui::kTextGroupFormat, ui::kTextInstruction, ui::kTextCategory,
                             ui::kTextFormat, ui::kTextArrow, ui::kTextDropHere, ui::kTextProgress,
                             ui::kTextCountInitial, ui::kTextLinkRequest, ui::kTextLinkCompanion,
                             ui::kTextWebAddress, ui::kTextGroupSaveFolder, ui::kTextModeSameFolder,
                             ui::kTextBrowse, ui::kTextSaveSettings, ui::kTextClose})
        texts.append(QString::fromUtf8(text));
    // What the two lists show: the seven categories, and the formats of the first one.
    for (int n = 0; n < 7; ++n)
        texts.append(QStringLiteral("カテゴリー %1").arg(n));
    for (int n = 0; n < 100; n += 7)
        texts.append(QStringLiteral("MP4 (H.264/AAC) %1").arg(n));
    for (const QString& text : texts)
        layout->addWidget(new QLabel(text, &dlg));
    dlg.exec();
    return 0;
}
