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

class CLinkButton : public QPushButton
{
    Q_OBJECT

public:
    // Opens an address; returns false when it could not be opened.
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit CLinkButton(const QString& caption, QWidget* parent = nullptr, int nCtrlId = 0);
    ~CLinkButton() override;
    Q_DISABLE_COPY_MOVE(CLinkButton)

    // The tooltip shows `text` (GetLinkTarget when empty) once the pointer has rested on the
    // button; a later call replaces the text.
    void SetToolTipText(QString text);
    // m_strPrefix followed by m_strURL, or by the caption when m_strURL is empty.
    QString GetLinkTarget() const;

    int GetDlgCtrlID() const { return m_nCtrlId; }
    void SetDlgCtrlID(int nCtrlId) { m_nCtrlId = nCtrlId; }

    // Replaces QDesktopServices::openUrl for this button (tests record the address instead).
    void SetUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    QColor m_crLink;     // not yet clicked
    QColor m_crHover;    // pointer on the button
    QColor m_crVisited;  // clicked at least once
    QColor m_crDisabled; // button disabled
    bool m_bHover = false;
    bool m_bTracking = false;
    bool m_bVisited = false;
    QString m_strURL;
    QString m_strPrefix;
    bool m_bKeyDown = false;

Q_SIGNALS:
    // The address could not be opened; `nCtrlId` is this button's control ID.
    void linkOpenFailed(int nCtrlId);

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
    void ActivateToolTip(bool bActive);
    bool HandleKey(QKeyEvent* e);

    std::unique_ptr<QFont> m_pUnderlineFont;
    bool m_bToolTipCreated = false;
    bool m_bToolTipActive = false;
    QString m_strToolTip;
    int m_nCtrlId = 0;
    UrlOpener m_opener;
};
