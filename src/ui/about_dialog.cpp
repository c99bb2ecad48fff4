#include "ui/about_dialog.h"

#include "ui/dialog_texts.h"
#include "ui/dialog_units.h"
#include "ui/resources.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    InitUiResources();
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QString::fromUtf8(ui::kAboutCaption));
    setFont(QFont(QString::fromUtf8(ui::kDialogFontFamily), ui::kDialogFontPointSize));
    const QIcon icon(QStringLiteral(":/reelmorph.svg"));
    setWindowIcon(icon);

    auto* pIcon = new QLabel(this);
    pIcon->setObjectName(QStringLiteral("aboutIcon"));

    auto* pVersion = new QLabel(QString::fromUtf8(ui::kAboutVersion), this);
    pVersion->setObjectName(QStringLiteral("aboutVersion"));
    pVersion->setTextFormat(Qt::PlainText);

    auto* pCopyright = new QLabel(QString::fromUtf8(ui::kAboutCopyright), this);
    pCopyright->setObjectName(QStringLiteral("aboutCopyright"));
    pCopyright->setTextFormat(Qt::PlainText);

    auto* pOk = new QPushButton(QString::fromUtf8(ui::kAboutOk), this);
    pOk->setObjectName(QStringLiteral("ctl1"));
    pOk->setProperty("controlId", ui::kIdOk);
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);

    const std::vector<CTemplateControl> controls = {
        {pIcon, QRect(11, 17, 20, 20), {}},
        {pVersion, QRect(40, 10, 119, 8), {pVersion->text()}},
        {pCopyright, QRect(40, 25, 119, 8), {pCopyright->text()}},
        {pOk, QRect(178, 7, 50, 16), {pOk->text()}},
    };
    const CDialogUnits dlu(font(), controls);
    setFixedSize(dlu.ToPixels(235, 55));
    PlaceControls(dlu, controls);
    pIcon->setPixmap(icon.pixmap(pIcon->size()));
}
