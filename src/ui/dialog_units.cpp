#include "ui/dialog_units.h"

#include <QFontMetrics>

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

QRect CDialogUnits::ToPixels(int x, int y, int w, int h) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(w), ToPixelsY(h));
}

QSize CDialogUnits::ToPixels(int w, int h) const
{
    return QSize(ToPixelsX(w), ToPixelsY(h));
}
