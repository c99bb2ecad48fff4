#pragma once
// A push button shown as a text link: only its caption is drawn, in colours that follow the
// pointer and use, underlined while hovered, with the hand cursor and an optional tooltip.
// A click (or Enter pressed and released on it) opens its address; when the address cannot
// be opened, the parent learns it through linkOpenFailed with the button's control ID.
#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The colours the caption is drawn in, by the button's state.
struct LinkColours
{
    QColor link;     // not yet clicked
    QColor hover;    // pointer on the button
    QColor visited;  // clicked at least once
    QColor disabled; // button disabled
};

class LinkButton : public QPushButton
{
    Q_OBJECT

public:
    // Opens an address; returns false when it could not be opened.
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit LinkButton(const QString& caption, QWidget* parent = nullptr, int controlId = 0);
    ~LinkButton() override;
    Q_DISABLE_COPY_MOVE(LinkButton)

    // The tooltip shows `text` (LinkTarget when empty) once the pointer has rested on the
    // button; a later call replaces the text.
    void SetToolTipText(QString text);
    // Prefix() followed by Url(), or by the caption when Url() is empty.
    QString LinkTarget() const;

    QString Url() const { return m_url; }
    void SetUrl(const QString& url) { m_url = url; }
    QString Prefix() const { return m_prefix; }
    void SetPrefix(const QString& prefix) { m_prefix = prefix; }

    // At first the palette's: Highlight, Link, purple and disabled WindowText.
    const LinkColours& Colours() const { return m_colours; }
    void SetColours(const LinkColours& colours);

    // The ID the parent knows the button by (linkOpenFailed carries it).
    int ControlId() const { return m_controlId; }

    // Replaces QDesktopServices::openUrl for this button (tests record the address instead).
    void SetUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    // Underlined in the hover colour: the pointer is on the button and it has not been
    // clicked since the pointer came.
    bool IsHovered() const { return m_hover; }
    // Clicked at least once.
    bool IsVisited() const { return m_visited; }
    // Space or Enter went down on the button and has not come up yet.
    bool IsKeyDown() const { return m_keyDown; }

Q_SIGNALS:
    // The address could not be opened; `controlId` is this button's control ID.
    void linkOpenFailed(int controlId);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void OnClicked();
    void OnMouseHover();
    void OnMouseLeave();
    void StartTracking();
    void ActivateToolTip(bool active);
    bool HandleKey(QKeyEvent* e);

    LinkColours m_colours;
    bool m_hover = false;
    bool m_tracking = false;
    bool m_visited = false;
    bool m_keyDown = false;
    QString m_url;
    QString m_prefix;
    std::unique_ptr<QFont> m_underlineFont;
    bool m_toolTipCreated = false;
    bool m_toolTipActive = false;
    QString m_toolTip;
    int m_controlId = 0;
    UrlOpener m_opener;
};
