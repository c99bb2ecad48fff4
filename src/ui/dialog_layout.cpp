// The main window's controls, made in tab order and placed in dialog units of the dialog font.
#include "controls/link_button.h"
#include "ui/dialog_texts.h"
#include "ui/dialog_units.h"
#include "ui/list_box.h"
#include "ui/reelmorph_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Every control carries its numeric identifier, so it can be found the way the dialog
// template names it. Static texts without an identifier get a name of their own.
template <typename W> W* Tag(W* pWidget, int nId, const char* pszName = nullptr)
{
    pWidget->setProperty("controlId", nId);
    pWidget->setObjectName(pszName ? QString::fromLatin1(pszName)
                                   : QStringLiteral("ctl%1").arg(nId));
    return pWidget;
}

QString Text(const char* psz)
{
    return QString::fromUtf8(psz);
}

QProgressBar* MakeProgressBar(QWidget* pParent)
{
    auto* pBar = new QProgressBar(pParent);
    pBar->setRange(0, 100);
    pBar->setValue(0);
    pBar->setTextVisible(false);
    return pBar;
}

QLabel* MakeLabel(const char* pszText, QWidget* pParent)
{
    auto* pLabel = new QLabel(Text(pszText), pParent);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return pLabel;
}

} // namespace

void CReelmorphDlg::CreateControls()
{
    using namespace ui;
    std::vector<CTemplateControl> controls;
    auto add = [&controls](QWidget* pWidget, int x, int y, int w, int h, QStringList texts = {}) {
        controls.push_back({pWidget, QRect(x, y, w, h), std::move(texts)});
    };

    m_buttonOk = Tag(new QPushButton(Text(kTextClose), this), kIdOk);
    m_buttonOk->setDefault(true);
    m_buttonOk->setAutoDefault(true);
    // The busy caption must fit as well as the idle one.
    add(m_buttonOk, 153, 221, 50, 14, {Text(kTextClose), Text(kTextCancel)});

    m_progressFile = Tag(MakeProgressBar(this), kIdProgressFile);
    add(m_progressFile, 7, 191, 105, 10);
    m_progressTotal = Tag(MakeProgressBar(this), kIdProgressTotal);
    add(m_progressTotal, 7, 207, 105, 10);

    m_listCategory = Tag(new CListBox(this), kIdListCategory);
    add(m_listCategory, 15, 45, 71, 79);
    m_listFormat = Tag(new CListBox(this), kIdListFormat);
    add(m_listFormat, 98, 45, 93, 80);

    m_buttonSave = Tag(new QPushButton(Text(kTextSaveSettings), this), kIdSaveSettings);
    m_buttonSave->setAutoDefault(false);
    add(m_buttonSave, 94, 221, 50, 14, {m_buttonSave->text()});

    auto* pGroupFormat = Tag(new QGroupBox(Text(kTextGroupFormat), this), kIdStatic, "groupFormat");
    add(pGroupFormat, 7, 21, 196, 118);

    auto* pInstruction = Tag(MakeLabel(kTextInstruction, this), kIdStatic, "staticInstruction");
    pInstruction->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    pInstruction->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    add(pInstruction, 7, 7, 196, 12, {pInstruction->text()});

    auto addLabel = [&](const char* pszText, const char* pszName, int x, int y, int w, int h) {
        QLabel* pLabel = Tag(MakeLabel(pszText, this), kIdStatic, pszName);
        add(pLabel, x, y, w, h, {pLabel->text()});
        return pLabel;
    };
    addLabel(kTextCategory, "staticCategory", 16, 36, 24, 8);
    addLabel(kTextFormat, "staticFormat", 99, 36, 64, 8);
    addLabel(kTextProgress, "staticProgress", 7, 181, 32, 8);

    m_staticCount = Tag(MakeLabel(kTextCountInitial, this), kIdStaticCount);
    // After a batch with failures the counter is a link to their record; its text must fit too.
    add(m_staticCount, 41, 181, 61, 8,
        {m_staticCount->text(), QString::fromUtf8(kTextFailedLink).arg(99)});
    m_staticCount->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    m_staticCount->setOpenExternalLinks(false);
    connect(m_staticCount, &QLabel::linkActivated, this, &CReelmorphDlg::OnFailureDetails);

    addLabel(kTextWebAddress, "staticWebAddress", 34, 224, 32, 11);
    addLabel(kTextDropHere, "staticDropHere", 120, 187, 83, 8);
    addLabel(kTextArrow, "staticArrow", 89, 77, 8, 8);

    m_linkRequest =
        Tag(new CLinkButton(Text(kTextLinkRequest), this, kIdLinkRequest), kIdLinkRequest);
    add(m_linkRequest, 14, 127, 63, 10, {m_linkRequest->text()});
    m_linkCompanion =
        Tag(new CLinkButton(Text(kTextLinkCompanion), this, kIdLinkCompanion), kIdLinkCompanion);
    add(m_linkCompanion, 99, 127, 35, 10, {m_linkCompanion->text()});

    auto* pGroupFolder =
        Tag(new QGroupBox(Text(kTextGroupSaveFolder), this), kIdStatic, "groupSaveFolder");
    add(pGroupFolder, 7, 141, 196, 34);

    m_buttonBrowse = Tag(new QPushButton(Text(kTextBrowse), this), kIdBrowseFolder);
    m_buttonBrowse->setAutoDefault(false);
    add(m_buttonBrowse, 161, 155, 34, 14, {m_buttonBrowse->text()});

    m_editSaveFolder = Tag(new QLineEdit(this), kIdEditSaveFolder);
    // Files dropped on the edit box belong to the window's drop target, not to the text.
    m_editSaveFolder->setAcceptDrops(false);
    add(m_editSaveFolder, 75, 155, 81, 13);

    m_comboSaveFolder = Tag(new QComboBox(this), kIdComboSaveFolder);
    const QStringList modes{Text(kTextModeSameFolder), Text(kTextModeChosenFolder),
                            Text(kTextModeDesktop)};
    m_comboSaveFolder->addItems(modes);
    m_comboSaveFolder->setCurrentIndex(-1);
    add(m_comboSaveFolder, 17, 155, 48, 52, modes);

    // One horizontal unit for the whole window, wide enough for every text above; the window
    // grows with it.
    const CDialogUnits dlu(font(), controls);
    setFixedSize(dlu.ToPixels(211, 243));
    PlaceControls(dlu, controls);
    // The template's height is that of the open list; the closed box keeps its natural height.
    m_comboSaveFolder->resize(m_comboSaveFolder->width(), m_comboSaveFolder->sizeHint().height());

    // Group boxes are drawn behind the controls they frame and must not catch their clicks.
    pGroupFormat->lower();
    pGroupFolder->lower();
}
