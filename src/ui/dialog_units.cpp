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
    if (qobject_cast<const LinkButton*>(&widget) != nullptr)
        return 0; // draws its caption straight into its rectangle
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const QMargins margins = label->contentsMargins();
        return margins.left() + margins.right() + 2 * label->margin();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = QRect(0, 0, kProbeWidth, button->height());
        option.text = QStringLiteral("x");
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return kProbeWidth - contents.width();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.rect = QRect(0, 0, kProbeWidth, combo->sizeHint().height());
        option.editable = false;
        option.frame = true;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        return kProbeWidth - field.width();
    }
    return 0;
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    // The mean advance of the 52 Latin letters, not QFontMetrics::averageCharWidth(): a CJK
    // font's average counts its full-width glyphs and comes out about twice as wide.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_cx = (letters / 26 + 1) / 2;
    m_cy = metrics.height();
}

DialogUnits::DialogUnits(const QFont& font, const std::vector<TemplateControl>& controls)
    : DialogUnits(font)
{
    for (const TemplateControl& control : controls) {
        const int dlu = control.rcDlu.width();
        if (control.widget == nullptr || dlu <= 0)
            continue;
        for (const QString& text : control.texts) {
            // The width in pixels is dlu * cx / 4, rounded down: it reaches `needed` when
            // dlu * cx >= 4 * needed.
            const int needed = WidthNeededFor(*control.widget, text);
            m_cx = std::max(m_cx, (4 * needed + dlu - 1) / dlu);
        }
    }
}

QRect DialogUnits::ToPixels(int x, int y, int w, int h) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(w), ToPixelsY(h));
}

QRect DialogUnits::ToPixels(const QRect& rcDlu) const
{
    return ToPixels(rcDlu.x(), rcDlu.y(), rcDlu.width(), rcDlu.height());
}

QSize DialogUnits::ToPixels(int w, int h) const
{
    return QSize(ToPixelsX(w), ToPixelsY(h));
}

int WidthNeededFor(const QWidget& widget, const QString& text)
{
    return widget.fontMetrics().horizontalAdvance(text) + ChromeWidth(widget);
}

void PlaceControls(const DialogUnits& dlu, const std::vector<TemplateControl>& controls)
{
    for (const TemplateControl& control : controls)
        control.widget->setGeometry(dlu.ToPixels(control.rcDlu));
}
