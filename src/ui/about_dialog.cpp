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

    const CDialogUnits dlu(font());
    setFixedSize(dlu.ToPixels(235, 55));

    auto* pIcon = new QLabel(this);
    pIcon->setObjectName(QStringLiteral("aboutIcon"));
    const QRect iconRect = dlu.ToPixels(11, 17, 20, 20);
    pIcon->setGeometry(iconRect);
    pIcon->setPixmap(icon.pixmap(iconRect.size()));

    auto* pVersion = new QLabel(QString::fromUtf8(ui::kAboutVersion), this);
    pVersion->setObjectName(QStringLiteral("aboutVersion"));
    pVersion->setTextFormat(Qt::PlainText);
    pVersion->setGeometry(dlu.ToPixels(40, 10, 119, 8));

    auto* pCopyright = new QLabel(QString::fromUtf8(ui::kAboutCopyright), this);
    pCopyright->setObjectName(QStringLiteral("aboutCopyright"));
    pCopyright->setTextFormat(Qt::PlainText);
    pCopyright->setGeometry(dlu.ToPixels(40, 25, 119, 8));

    auto* pOk = new QPushButton(QString::fromUtf8(ui::kAboutOk), this);
    pOk->setObjectName(QStringLiteral("ctl1"));
    pOk->setProperty("controlId", ui::kIdOk);
    pOk->setGeometry(dlu.ToPixels(178, 7, 50, 16));
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
}
