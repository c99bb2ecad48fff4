#include "ui/list_box.h"

#include <QApplication>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// Every row is at least as wide as the list's extent. The view then sizes its own scroll
// range from the rows, so the scroll bar and the layout agree: setting the range behind the
// view's back makes the bar appear and disappear as the view lays itself out again, and the
// two fight until the stack runs out.
class ExtentDelegate : public QStyledItemDelegate
{
public:
    explicit ExtentDelegate(const ListBox& list) : QStyledItemDelegate(nullptr), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::max(size.width(), m_list.HorizontalExtent()));
        return size;
    }

private:
    const ListBox& m_list;
};

} // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptDrops(false);
    auto* delegate = new ExtentDelegate(*this);
    delegate->setParent(this);
    setItemDelegate(delegate);
    ShowFocusInSelection();
}

void ListBox::ShowFocusInSelection()
{
    // From the application's palette each time, so that a change of the desktop's colours
    // still shows. A list without the focus shows its selection as a classic list box does:
    // grey behind the ordinary text.
    const QPalette app = QApplication::palette(this);
    QPalette own = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (hasFocus()) {
            own.setBrush(group, QPalette::Highlight, app.brush(group, QPalette::Highlight));
            own.setBrush(group, QPalette::HighlightedText,
                         app.brush(group, QPalette::HighlightedText));
        } else {
            own.setBrush(group, QPalette::Highlight, app.brush(group, QPalette::Midlight));
            own.setBrush(group, QPalette::HighlightedText, app.brush(group, QPalette::Text));
        }
    }
    m_settingPalette = true;
    setPalette(own);
    m_settingPalette = false;
}

void ListBox::focusInEvent(QFocusEvent* event)
{
    ShowFocusInSelection();
    QListWidget::focusInEvent(event);
}

void ListBox::focusOutEvent(QFocusEvent* event)
{
    ShowFocusInSelection();
    QListWidget::focusOutEvent(event);
}

void ListBox::changeEvent(QEvent* event)
{
    if ((event->type() == QEvent::PaletteChange && !m_settingPalette) ||
        event->type() == QEvent::ApplicationPaletteChange)
        ShowFocusInSelection();
    QListWidget::changeEvent(event);
}

void ListBox::SetHorizontalExtent(int extent)
{
    m_horizontalExtent = std::max(0, extent);
    // The rows' widths depend on the extent: lay them out again.
    scheduleDelayedItemsLayout();
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    // Qt's single selection lets a click on blank space, a drag onto it, or Ctrl with a click
    // or Space on the selected row empty the list's selection; a list box never does, and an
    // empty format list would make the next drop convert nothing.
    if (flags & QItemSelectionModel::Deselect)
        return QItemSelectionModel::NoUpdate;
    if ((flags & QItemSelectionModel::Clear) && !index.isValid())
        return QItemSelectionModel::NoUpdate;
    return flags;
}

bool ListBox::viewportEvent(QEvent* event)
{
    // A row wider than the visible part of the list shows its whole text as a tooltip.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QListWidgetItem* item = itemAt(help->pos());
        if (item != nullptr &&
            fontMetrics().horizontalAdvance(item->text()) > viewport()->width()) {
            QToolTip::showText(help->globalPos(), item->text(), viewport(), visualItemRect(item));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QListWidget::viewportEvent(event);
}

int FindStringInList(const QListWidget& list, int startAfter, const QString& text)
{
    const int count = list.count();
    if (count == 0)
        return -1;
    if (startAfter < -1 || startAfter >= count)
        startAfter = -1;
    // Rows startAfter+1 .. end, then 0 .. startAfter.
    for (int i = 1; i <= count; ++i) {
        const int row = (startAfter + i) % count;
        if (list.item(row)->text().startsWith(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}
