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

class LinkButton : public QPushButton
{
    Q_OBJECT

public:
    // Opens an address; returns false when it could not be opened.
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit LinkButton(const QString& caption, QWidget* parent = nullptr, int ctrlId = 0);
    ~LinkButton() override;
    Q_DISABLE_COPY_MOVE(LinkButton)

    // The tooltip shows `text` (GetLinkTarget when empty) once the pointer has rested on the
    // button; a later call replaces the text.
    void SetToolTipText(QString text);
    // m_prefix followed by m_url, or by the caption when m_url is empty.
    QString GetLinkTarget() const;

    int GetDlgCtrlID() const { return m_ctrlId; }
    void SetDlgCtrlID(int ctrlId) { m_ctrlId = ctrlId; }

    // Replaces QDesktopServices::openUrl for this button (tests record the address instead).
    void SetUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    QColor m_linkColour;     // not yet clicked
    QColor m_hoverColour;    // pointer on the button
    QColor m_visitedColour;  // clicked at least once
    QColor m_disabledColour; // button disabled
    bool m_hover = false;
    bool m_tracking = false;
    bool m_visited = false;
    QString m_url;
    QString m_prefix;
    bool m_keyDown = false;

Q_SIGNALS:
    // The address could not be opened; `ctrlId` is this button's control ID.
    void linkOpenFailed(int ctrlId);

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

    std::unique_ptr<QFont> m_underlineFont;
    bool m_toolTipCreated = false;
    bool m_toolTipActive = false;
    QString m_toolTip;
    int m_ctrlId = 0;
    UrlOpener m_opener;
};
