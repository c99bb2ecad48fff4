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
template <typename W> W* Tag(W* widget, int id, const char* pszName = nullptr)
{
    widget->setProperty("controlId", id);
    widget->setObjectName(pszName ? QString::fromLatin1(pszName) : QStringLiteral("ctl%1").arg(id));
    return widget;
}

QString Text(const char* psz)
{
    return QString::fromUtf8(psz);
}

QProgressBar* MakeProgressBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QLabel* MakeLabel(const char* pszText, QWidget* parent)
{
    auto* label = new QLabel(Text(pszText), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

void ReelmorphDialog::CreateControls()
{
    using namespace ui;
    std::vector<TemplateControl> controls;
    auto add = [&controls](QWidget* widget, int x, int y, int w, int h, QStringList texts = {}) {
        controls.push_back({widget, QRect(x, y, w, h), std::move(texts)});
    };

    m_buttonOk = Tag(new QPushButton(Text(kTextClose), this), kIdOk);
    m_buttonOk->setDefault(true);
    m_buttonOk->setAutoDefault(true);
    // The busy caption must fit as well as the idle one.
    add(m_buttonOk, 153, 221, 50, 14, {Text(kTextClose), Text(kTextCancel)});

    m_progressFile = Tag(MakeProgressBar(this), kIdProgressFile);
    m_progressFile->setAccessibleName(Text(kNameFileProgress));
    add(m_progressFile, 7, 191, 105, 10);
    m_progressTotal = Tag(MakeProgressBar(this), kIdProgressTotal);
    m_progressTotal->setAccessibleName(Text(kNameTotalProgress));
    add(m_progressTotal, 7, 207, 105, 10);

    m_listCategory = Tag(new ListBox(this), kIdListCategory);
    m_listCategory->setAccessibleName(Text(kNameCategoryList));
    add(m_listCategory, 15, 45, 71, 79);
    m_listFormat = Tag(new ListBox(this), kIdListFormat);
    m_listFormat->setAccessibleName(Text(kNameFormatList));
    add(m_listFormat, 98, 45, 93, 80);

    m_buttonSave = Tag(new QPushButton(Text(kTextSaveSettings), this), kIdSaveSettings);
    m_buttonSave->setAutoDefault(false);
    add(m_buttonSave, 94, 221, 50, 14, {m_buttonSave->text()});

    auto* groupFormat = Tag(new QGroupBox(Text(kTextGroupFormat), this), kIdStatic, "groupFormat");
    add(groupFormat, 7, 21, 196, 118);

    auto* instruction = Tag(MakeLabel(kTextInstruction, this), kIdStatic, "staticInstruction");
    instruction->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    instruction->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    add(instruction, 7, 7, 196, 12, {instruction->text()});

    auto addLabel = [&](const char* pszText, const char* pszName, int x, int y, int w, int h) {
        QLabel* label = Tag(MakeLabel(pszText, this), kIdStatic, pszName);
        add(label, x, y, w, h, {label->text()});
        return label;
    };
    addLabel(kTextCategory, "staticCategory", 16, 36, 24, 8);
    addLabel(kTextFormat, "staticFormat", 99, 36, 64, 8);
    addLabel(kTextProgress, "staticProgress", 7, 181, 32, 8);

    m_staticCount = Tag(MakeLabel(kTextCountInitial, this), kIdStaticCount);
    // After a batch with failures (or a cancel that dropped waiting files) the counter is a
    // link to its record; those texts must fit too.
    add(m_staticCount, 41, 181, 61, 8,
        {m_staticCount->text(), QString::fromUtf8(kTextFailedLink).arg(99),
         QString::fromUtf8(kTextNotStartedLink).arg(99)});
    m_staticCount->setOpenExternalLinks(false);
    SetCounterLink(false);
    connect(m_staticCount, &QLabel::linkActivated, this, &ReelmorphDialog::OnFailureDetails);

    addLabel(kTextWebAddress, "staticWebAddress", 34, 224, 32, 11);
    addLabel(kTextDropHere, "staticDropHere", 120, 187, 83, 8);
    addLabel(kTextArrow, "staticArrow", 89, 77, 8, 8);

    m_linkRequest =
        Tag(new LinkButton(Text(kTextLinkRequest), this, kIdLinkRequest), kIdLinkRequest);
    add(m_linkRequest, 14, 127, 63, 10, {m_linkRequest->text()});
    m_linkCompanion =
        Tag(new LinkButton(Text(kTextLinkCompanion), this, kIdLinkCompanion), kIdLinkCompanion);
    add(m_linkCompanion, 99, 127, 35, 10, {m_linkCompanion->text()});

    auto* groupFolder =
        Tag(new QGroupBox(Text(kTextGroupSaveFolder), this), kIdStatic, "groupSaveFolder");
    add(groupFolder, 7, 141, 196, 34);

    m_buttonBrowse = Tag(new QPushButton(Text(kTextBrowse), this), kIdBrowseFolder);
    m_buttonBrowse->setAutoDefault(false);
    add(m_buttonBrowse, 161, 155, 34, 14, {m_buttonBrowse->text()});

    m_editSaveFolder = Tag(new QLineEdit(this), kIdEditSaveFolder);
    m_editSaveFolder->setAccessibleName(Text(kNameSaveFolder));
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
    const DialogUnits dlu(font(), controls);
    setFixedSize(dlu.ToPixels(211, 243));
    PlaceControls(dlu, controls);
    // The template's height is that of the open list; the closed box keeps its natural height.
    m_comboSaveFolder->resize(m_comboSaveFolder->width(), m_comboSaveFolder->sizeHint().height());

    // Group boxes are drawn behind the controls they frame and must not catch their clicks.
    groupFormat->lower();
    groupFolder->lower();

    // Tab goes the way the eye reads the window: the lists and their links, the folder row
    // from left to right, the counter (when it is a link), then the buttons.
    QWidget* const order[] = {m_listCategory,    m_listFormat,     m_linkRequest,  m_linkCompanion,
                              m_comboSaveFolder, m_editSaveFolder, m_buttonBrowse, m_staticCount,
                              m_buttonSave,      m_buttonOk};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}
