#include "controls/link_button.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// The wait cursor for the time the desktop takes to hand the address to a browser.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(WaitCursor)
};

bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

LinkButton::LinkButton(const QString& caption, QWidget* parent, int controlId)
    : QPushButton(caption, parent),
      m_colours{palette().color(QPalette::Active, QPalette::Highlight),
                palette().color(QPalette::Active, QPalette::Link), QColor(128, 0, 128),
                palette().color(QPalette::Disabled, QPalette::WindowText)},
      m_controlId(controlId)
{
    // A link is never the dialog's default button: Enter on it opens the link, elsewhere it
    // belongs to the dialog.
    setAutoDefault(false);
    setDefault(false);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &LinkButton::OnClicked);
}

LinkButton::~LinkButton() = default;

QString LinkButton::LinkTarget() const
{
    return m_prefix + (m_url.isEmpty() ? text() : m_url);
}

void LinkButton::SetColours(const LinkColours& colours)
{
    m_colours = colours;
    update();
}

void LinkButton::SetToolTipText(QString text)
{
    if (text.isEmpty())
        text = LinkTarget();
    // The tip starts inactive: it shows only once the pointer has rested on the button.
    if (!m_toolTipCreated) {
        m_toolTipCreated = true;
        ActivateToolTip(false);
    }
    m_toolTip = text;
    if (m_toolTipActive)
        setToolTip(m_toolTip);
    // A screen reader hears the tip whether or not the pointer has rested on the button.
    setAccessibleDescription(m_toolTip);
}

void LinkButton::ActivateToolTip(bool active)
{
    m_toolTipActive = active;
    setToolTip(active ? m_toolTip : QString());
}

void LinkButton::StartTracking()
{
    // The first move over the button asks for hover and leave reports; the hover report
    // follows at once. After a click clears the hover, further moves change nothing until
    // the pointer has left.
    if (m_tracking)
        return;
    m_tracking = true;
    OnMouseHover();
}

void LinkButton::OnMouseHover()
{
    m_hover = true;
    update();
    if (m_toolTipCreated)
        ActivateToolTip(true);
}

void LinkButton::OnMouseLeave()
{
    m_tracking = false;
    m_hover = false;
    update();
    if (m_toolTipCreated)
        ActivateToolTip(false);
}

void LinkButton::OnClicked()
{
    if (!isEnabled())
        return;
    bool opened = false;
    {
        WaitCursor wait;
        const QUrl url(LinkTarget());
        opened = m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
    }
    if (!opened && parentWidget())
        Q_EMIT linkOpenFailed(m_controlId);
    // Shown as visited and not hovered even though the pointer is still on the button; it
    // underlines again only after the pointer has left and come back.
    m_visited = true;
    m_hover = false;
    update();
}

bool LinkButton::HandleKey(QKeyEvent* e)
{
    const int key = e->key();
    if (e->type() == QEvent::KeyPress) {
        if (key == Qt::Key_Space || IsEnterKey(key)) {
            m_keyDown = true;
            e->accept();
            return true;
        }
        return false;
    }
    // Space never opens the link and leaves a pending Enter alone.
    if (key == Qt::Key_Space) {
        e->accept();
        return true;
    }
    if (IsEnterKey(key)) {
        // X11 reports a held key as release/press pairs; only the real release counts.
        if (e->isAutoRepeat()) {
            e->accept();
            return true;
        }
        if (m_keyDown) {
            m_keyDown = false;
            e->accept();
            OnClicked();
            return true;
        }
    }
    return false;
}

bool LinkButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (HandleKey(static_cast<QKeyEvent*>(e)))
            return true;
        m_keyDown = false;
        break;
    // Any other input reaching the button between Enter's press and release cancels it.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        m_keyDown = false;
        break;
    case QEvent::FontChange:
        m_underlineFont.reset();
        break;
    default:
        break;
    }
    return QPushButton::event(e);
}

void LinkButton::mouseMoveEvent(QMouseEvent* e)
{
    StartTracking();
    QPushButton::mouseMoveEvent(e);
}

void LinkButton::enterEvent(QEnterEvent* e)
{
    // Entering is the first move over the button.
    StartTracking();
    QPushButton::enterEvent(e);
}

void LinkButton::leaveEvent(QEvent* e)
{
    OnMouseLeave();
    QPushButton::leaveEvent(e);
}

void LinkButton::focusOutEvent(QFocusEvent* e)
{
    QPushButton::focusOutEvent(e);
    update(); // removes the focus rectangle
}

void LinkButton::paintEvent(QPaintEvent*)
{
    // Only the caption is drawn; whatever lies behind the button shows through.
    QPainter painter(this);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        // Styles hide the frame until the keyboard has moved the focus; this link shows it
        // whenever it has the focus, however it got it.
        option.state |= QStyle::State_KeyboardFocusChange;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
    if (!m_underlineFont) {
        m_underlineFont = std::make_unique<QFont>(font());
        m_underlineFont->setUnderline(true);
    }
    QColor colour;
    if (!isEnabled()) {
        colour = m_colours.disabled;
    } else if (m_hover) {
        painter.setFont(*m_underlineFont);
        colour = m_colours.hover;
    } else {
        colour = m_visited ? m_colours.visited : m_colours.link;
    }
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}
