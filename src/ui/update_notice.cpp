#include "ui/update_notice.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <memory>

namespace {

// A message box's own limit on its width: half the screen, at most this.
constexpr int kMaxTextWidth = 500;
// The text's height at most: this many lines, and never more than half the screen. A
// version file's notice fits; a longer one scrolls.
constexpr int kMaxVisibleLines = 16;

// The height of the whole lines of `document` (laid out) that fit in `limit` pixels, so that a
// text that scrolls shows no half line at the bottom.
int WholeLinesHeight(QTextDocument& document, int limit)
{
    int height = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const qreal top = document.documentLayout()->blockBoundingRect(block).top();
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const int bottom = qCeil(top + layout->lineAt(i).rect().bottom());
            if (bottom > limit)
                return height > 0 ? height : limit;
            height = bottom;
        }
    }
    return height > 0 ? height : limit;
}

} // namespace

QString NoticeBoxText(const QString& text)
{
    if (text.size() <= kMaxNoticeChars)
        return text;
    qsizetype end = kMaxNoticeChars;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

UpdateNoticeDialog::UpdateNoticeDialog(const QString& text, QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("updateNotice"));
    setWindowTitle(QString::fromUtf8(kCaption));

    // A text view rather than a label: it scrolls, and it breaks a line inside a word that is
    // wider than the box. The text comes from the network: plain text only, never markup or
    // links.
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("updateNoticeText"));
    m_text->setAcceptRichText(false);
    m_text->setPlainText(text);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->document()->setDocumentMargin(0);
    // Reads as a message box's text, not as a field to type in.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_text->setPalette(palette);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
    m_buttons->setObjectName(QStringLiteral("updateNoticeButtons"));
    m_buttons->setCenterButtons(
        style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    // Yes accepts; No, Escape and the window's close box reject.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QPushButton* yes = m_buttons->button(QDialogButtonBox::Yes);
    yes->setDefault(true);
    yes->setFocus();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void UpdateNoticeDialog::setVisible(bool visible)
{
    // Sized before it is shown: the dialog is placed on the screen for the size it has then.
    if (visible && !isVisible()) {
        ensurePolished();
        FitText();
        layout()->activate();
    }
    QDialog::setVisible(visible);
}

void UpdateNoticeDialog::FitText()
{
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner && owner->screen() ? owner->screen() : this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);

    // Measured on a copy: the view's own document keeps the layout of the view's width.
    const std::unique_ptr<QTextDocument> probe(m_text->document()->clone());
    probe->setDefaultFont(m_text->font());
    probe->setDocumentMargin(0);
    QTextOption option = probe->defaultTextOption();
    option.setWrapMode(m_text->wordWrapMode());
    probe->setDefaultTextOption(option);
    probe->setTextWidth(-1);
    const int maxWidth = std::min(area.width() / 2, kMaxTextWidth);
    const int width = std::clamp(qCeil(probe->idealWidth()), 1, maxWidth);
    probe->setTextWidth(width);
    const int textHeight = qCeil(probe->size().height());

    const int maxHeight =
        std::min(area.height() / 2, kMaxVisibleLines * m_text->fontMetrics().lineSpacing());
    if (textHeight <= maxHeight) {
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setFixedSize(width, std::max(textHeight, 1));
        return;
    }
    // The scroll bar takes its room beside the text rather than from it, so the lines break
    // where they were measured.
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setFixedSize(width + m_text->verticalScrollBar()->sizeHint().width(),
                         WholeLinesHeight(*probe, maxHeight));
}

UpdateNoticeBox::UpdateNoticeBox(QWidget* mainWindow) : m_mainWindow(mainWindow) {}

UpdateNoticeBox::~UpdateNoticeBox()
{
    if (m_box) {
        QObject::disconnect(m_box, &QDialog::finished, nullptr, nullptr);
        delete m_box;
    }
}

void UpdateNoticeBox::ShowUpdateNotice(const QString& text, std::function<void(bool yes)> answered)
{
    auto* box = new UpdateNoticeDialog(NoticeBoxText(text), m_mainWindow);
    m_box = box;
    QObject::connect(box, &QDialog::finished, box,
                     [this, box, answered = std::move(answered)](int result) {
                         // Let go of the box first: the answer may end the check, and this
                         // object with it.
                         m_box = nullptr;
                         box->deleteLater();
                         answered(result == QDialog::Accepted);
                     });
    // Modal to the main window, like the message box it stands for, but nothing waits for
    // it: the answer comes through `finished`.
    box->open();
}

void UpdateNoticeBox::OpenAddress(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
