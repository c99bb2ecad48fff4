#include "ui/about_dialog.h"

#include "app/version.h"
#include "ui/dialog_texts.h"
#include "ui/dialog_units.h"
#include "ui/resources.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

// CustomizeWindowHint drops the default title bar hints, leaving just the title, system menu and
// close button requested here.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    InitUiResources();
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QString::fromUtf8(ui::kAboutCaption));
    setFont(QFont(QString::fromUtf8(ui::kDialogFontFamily), ui::kDialogFontPointSize));
    const QIcon icon(QStringLiteral(":/reelmorph.svg"));
    setWindowIcon(icon);

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("aboutIcon"));

    auto* version = new QLabel(
        QString::fromUtf8(ui::kAboutVersion).arg(QString::fromUtf8(kProductVersion)), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setTextFormat(Qt::PlainText);

    auto* copyright = new QLabel(QString::fromUtf8(ui::kAboutCopyright), this);
    copyright->setObjectName(QStringLiteral("aboutCopyright"));
    copyright->setTextFormat(Qt::PlainText);

    auto* ok = new QPushButton(QString::fromUtf8(ui::kAboutOk), this);
    ok->setObjectName(QStringLiteral("ctl1"));
    ok->setProperty("controlId", ui::kIdOk);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Rectangles are x, y, width and height in the same units as the 235 by 55 dialog; the button
    // ends at 178 + 50 = 228, 7 short of the right edge.
    const std::vector<TemplateControl> controls = {
        {iconLabel, QRect(11, 17, 20, 20), {}},
        {version, QRect(40, 10, 119, 8), {version->text()}},
        {copyright, QRect(40, 25, 119, 8), {copyright->text()}},
        {ok, QRect(178, 7, 50, 16), {ok->text()}},
    };
    // Needs the font set above, as font() is read here.
    const DialogUnits dlu(font(), controls);
    setFixedSize(dlu.ToPixels(235, 55));
    PlaceControls(dlu, controls);
    // Comes after placement because the pixmap is requested at the label's current size.
    iconLabel->setPixmap(icon.pixmap(iconLabel->size()));
}
