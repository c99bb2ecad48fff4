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

CLinkButton::CLinkButton(const QString& caption, QWidget* parent, int nCtrlId)
    : QPushButton(caption, parent),
      m_crLink(palette().color(QPalette::Active, QPalette::Highlight)),
      m_crHover(palette().color(QPalette::Active, QPalette::Link)), m_crVisited(128, 0, 128),
      m_crDisabled(palette().color(QPalette::Disabled, QPalette::WindowText)), m_nCtrlId(nCtrlId)
{
    // A link is never the dialog's default button: Enter on it opens the link, elsewhere it
    // belongs to the dialog.
    setAutoDefault(false);
    setDefault(false);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &CLinkButton::OnClicked);
}

CLinkButton::~CLinkButton() = default;

QString CLinkButton::GetLinkTarget() const
{
    return m_strPrefix + (m_strURL.isEmpty() ? text() : m_strURL);
}

void CLinkButton::SetToolTipText(QString text)
{
    if (text.isEmpty())
        text = GetLinkTarget();
    // The tip starts inactive: it shows only once the pointer has rested on the button.
    if (!m_bToolTipCreated) {
        m_bToolTipCreated = true;
        ActivateToolTip(false);
    }
    m_strToolTip = text;
    if (m_bToolTipActive)
        setToolTip(m_strToolTip);
}

void CLinkButton::ActivateToolTip(bool bActive)
{
    m_bToolTipActive = bActive;
    setToolTip(bActive ? m_strToolTip : QString());
}

void CLinkButton::StartTracking()
{
    // The first move over the button asks for hover and leave reports; the hover report
    // follows at once. After a click clears the hover, further moves change nothing until
    // the pointer has left.
    if (m_bTracking)
        return;
    m_bTracking = true;
    OnMouseHover();
}

void CLinkButton::OnMouseHover()
{
    m_bHover = true;
    update();
    if (m_bToolTipCreated)
        ActivateToolTip(true);
}

void CLinkButton::OnMouseLeave()
{
    m_bTracking = false;
    m_bHover = false;
    update();
    if (m_bToolTipCreated)
        ActivateToolTip(false);
}

void CLinkButton::OnClicked()
{
    if (!isEnabled())
        return;
    bool bOpened = false;
    {
        WaitCursor wait;
        const QUrl url(GetLinkTarget());
        bOpened = m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
    }
    if (!bOpened && parentWidget())
        Q_EMIT linkOpenFailed(m_nCtrlId);
    // Shown as visited and not hovered even though the pointer is still on the button; it
    // underlines again only after the pointer has left and come back.
    m_bVisited = true;
    m_bHover = false;
    update();
}

bool CLinkButton::HandleKey(QKeyEvent* e)
{
    const int key = e->key();
    if (e->type() == QEvent::KeyPress) {
        if (key == Qt::Key_Space || IsEnterKey(key)) {
            m_bKeyDown = true;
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
        if (m_bKeyDown) {
            m_bKeyDown = false;
            e->accept();
            OnClicked();
            return true;
        }
    }
    return false;
}

bool CLinkButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (HandleKey(static_cast<QKeyEvent*>(e)))
            return true;
        m_bKeyDown = false;
        break;
    // Any other input reaching the button between Enter's press and release cancels it.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        m_bKeyDown = false;
        break;
    case QEvent::FontChange:
        m_pUnderlineFont.reset();
        break;
    default:
        break;
    }
    return QPushButton::event(e);
}

void CLinkButton::mouseMoveEvent(QMouseEvent* e)
{
    StartTracking();
    QPushButton::mouseMoveEvent(e);
}

void CLinkButton::enterEvent(QEnterEvent* e)
{
    // Entering is the first move over the button.
    StartTracking();
    QPushButton::enterEvent(e);
}

void CLinkButton::leaveEvent(QEvent* e)
{
    OnMouseLeave();
    QPushButton::leaveEvent(e);
}

void CLinkButton::focusOutEvent(QFocusEvent* e)
{
    QPushButton::focusOutEvent(e);
    update(); // removes the focus rectangle
}

void CLinkButton::paintEvent(QPaintEvent*)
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
    if (!m_pUnderlineFont) {
        m_pUnderlineFont = std::make_unique<QFont>(font());
        m_pUnderlineFont->setUnderline(true);
    }
    QColor crText;
    if (!isEnabled()) {
        crText = m_crDisabled;
    } else if (m_bHover) {
        painter.setFont(*m_pUnderlineFont);
        crText = m_crHover;
    } else {
        crText = m_bVisited ? m_crVisited : m_crLink;
    }
    painter.setPen(crText);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}
