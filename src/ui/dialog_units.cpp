#include "ui/dialog_units.h"

#include "controls/link_button.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// A width at which the style's frame and margins are measured; any width wider than them.
constexpr int kProbeWidth = 400;

// Pixels of `widget`'s box that its text cannot use.
int ChromeWidth(const QWidget& widget)
{
    if (qobject_cast<const CLinkButton*>(&widget) != nullptr)
        return 0; // draws its caption straight into its rectangle
    if (const auto* pLabel = qobject_cast<const QLabel*>(&widget)) {
        const QMargins margins = pLabel->contentsMargins();
        return margins.left() + margins.right() + 2 * pLabel->margin();
    }
    if (const auto* pButton = qobject_cast<const QPushButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(pButton);
        option.rect = QRect(0, 0, kProbeWidth, pButton->height());
        option.text = QStringLiteral("x");
        const QRect contents =
            pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, pButton);
        return kProbeWidth - contents.width();
    }
    if (const auto* pCombo = qobject_cast<const QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(pCombo);
        option.rect = QRect(0, 0, kProbeWidth, pCombo->sizeHint().height());
        option.editable = false;
        option.frame = true;
        const QRect field = pCombo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, pCombo);
        return kProbeWidth - field.width();
    }
    return 0;
}

} // namespace

CDialogUnits::CDialogUnits(const QFont& font)
{
    // The mean advance of the 52 Latin letters, not QFontMetrics::averageCharWidth(): a CJK
    // font's average counts its full-width glyphs and comes out about twice as wide.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nCx = (letters / 26 + 1) / 2;
    m_nCy = metrics.height();
}

CDialogUnits::CDialogUnits(const QFont& font, const std::vector<CTemplateControl>& controls)
    : CDialogUnits(font)
{
    for (const CTemplateControl& control : controls) {
        const int nDlu = control.rcDlu.width();
        if (control.pWidget == nullptr || nDlu <= 0)
            continue;
        for (const QString& text : control.texts) {
            // The width in pixels is nDlu * cx / 4, rounded down: it reaches `nNeeded` when
            // nDlu * cx >= 4 * nNeeded.
            const int nNeeded = WidthNeededFor(*control.pWidget, text);
            m_nCx = std::max(m_nCx, (4 * nNeeded + nDlu - 1) / nDlu);
        }
    }
}

QRect CDialogUnits::ToPixels(int x, int y, int w, int h) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(w), ToPixelsY(h));
}

QRect CDialogUnits::ToPixels(const QRect& rcDlu) const
{
    return ToPixels(rcDlu.x(), rcDlu.y(), rcDlu.width(), rcDlu.height());
}

QSize CDialogUnits::ToPixels(int w, int h) const
{
    return QSize(ToPixelsX(w), ToPixelsY(h));
}

int WidthNeededFor(const QWidget& widget, const QString& strText)
{
    return widget.fontMetrics().horizontalAdvance(strText) + ChromeWidth(widget);
}

void PlaceControls(const CDialogUnits& dlu, const std::vector<CTemplateControl>& controls)
{
    for (const CTemplateControl& control : controls)
        control.pWidget->setGeometry(dlu.ToPixels(control.rcDlu));
}
