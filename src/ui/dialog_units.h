#pragma once
// Dialog units: a layout given in units of the dialog font, turned into pixels. One vertical
// unit is an eighth of the font's height. One horizontal unit is a quarter of cx, and cx is
// chosen so that every fixed text of the template fits its box: the templates were drawn for
// a font whose full-width characters are narrow in dialog units, so the classic rule (cx from
// the mean width of the Latin letters) clips the Japanese texts in the fonts found here.
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

// A control placed by the template, with the fixed texts it must show whole.
struct CTemplateControl
{
    QWidget* pWidget = nullptr;
    QRect rcDlu; // x, y, width, height in dialog units
    QStringList texts;
};

class CDialogUnits
{
public:
    // cx from the Latin letters alone.
    explicit CDialogUnits(const QFont& font);
    // cx from the Latin letters, widened until every text of `controls` fits its control.
    CDialogUnits(const QFont& font, const std::vector<CTemplateControl>& controls);
    CDialogUnits(int cx, int cy) : m_nCx(cx), m_nCy(cy) {}

    int BaseX() const { return m_nCx; }
    int BaseY() const { return m_nCy; }

    int ToPixelsX(int dlu) const { return dlu * m_nCx / 4; }
    int ToPixelsY(int dlu) const { return dlu * m_nCy / 8; }
    // x, y, width and height each converted on its own, as the dialog manager does.
    QRect ToPixels(int x, int y, int w, int h) const;
    QRect ToPixels(const QRect& rcDlu) const;
    QSize ToPixels(int w, int h) const;

private:
    int m_nCx = 0;
    int m_nCy = 0; // font height
};

// The width in pixels that `widget` needs to show `strText` whole in its own font: the text's
// advance plus the control's frame, margins and, for a drop-down list, its arrow.
int WidthNeededFor(const QWidget& widget, const QString& strText);

// Places every control at its template position.
void PlaceControls(const CDialogUnits& dlu, const std::vector<CTemplateControl>& controls);
