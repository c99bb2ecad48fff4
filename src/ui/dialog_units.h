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
struct TemplateControl
{
    QWidget* widget = nullptr;
    QRect rcDlu; // x, y, width, height in dialog units
    QStringList texts;
};

class DialogUnits
{
public:
    // cx from the Latin letters alone.
    explicit DialogUnits(const QFont& font);
    // cx from the Latin letters, widened until every text of `controls` fits its control.
    DialogUnits(const QFont& font, const std::vector<TemplateControl>& controls);
    DialogUnits(int cx, int cy) : m_cx(cx), m_cy(cy) {}

    int BaseX() const { return m_cx; }
    int BaseY() const { return m_cy; }

    int ToPixelsX(int dlu) const { return dlu * m_cx / 4; }
    int ToPixelsY(int dlu) const { return dlu * m_cy / 8; }
    // x, y, width and height each converted on its own, as the dialog manager does.
    QRect ToPixels(int x, int y, int w, int h) const;
    QRect ToPixels(const QRect& rcDlu) const;
    QSize ToPixels(int w, int h) const;

private:
    int m_cx = 0;
    int m_cy = 0; // font height
};

// The width in pixels that `widget` needs to show `text` whole in its own font: the text's
// advance plus the control's frame, margins and, for a drop-down list, its arrow.
int WidthNeededFor(const QWidget& widget, const QString& text);

// Places every control at its template position.
void PlaceControls(const DialogUnits& dlu, const std::vector<TemplateControl>& controls);
