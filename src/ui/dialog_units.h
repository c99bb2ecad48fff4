#pragma once
// Dialog units: a layout given in units of the dialog font, turned into pixels as the
// classic dialog manager does it. One horizontal unit is a quarter of the font's mean width
// of the Latin letters, one vertical unit an eighth of its height.
#include <QFont>
#include <QRect>
#include <QSize>

class CDialogUnits
{
public:
    explicit CDialogUnits(const QFont& font);
    CDialogUnits(int cx, int cy) : m_nCx(cx), m_nCy(cy) {}

    int BaseX() const { return m_nCx; }
    int BaseY() const { return m_nCy; }

    int ToPixelsX(int dlu) const { return dlu * m_nCx / 4; }
    int ToPixelsY(int dlu) const { return dlu * m_nCy / 8; }
    // x, y, width and height each converted on its own, as the dialog manager does.
    QRect ToPixels(int x, int y, int w, int h) const;
    QSize ToPixels(int w, int h) const;

private:
    int m_nCx = 0; // mean width of A-Z a-z, rounded
    int m_nCy = 0; // font height
};
