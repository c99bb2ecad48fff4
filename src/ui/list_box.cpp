#include "ui/list_box.h"

#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// Every row is at least as wide as the list's extent. The view then sizes its own scroll
// range from the rows, so the scroll bar and the layout agree: setting the range behind the
// view's back makes the bar appear and disappear as the view lays itself out again, and the
// two fight until the stack runs out.
class CExtentDelegate : public QStyledItemDelegate
{
public:
    explicit CExtentDelegate(const CListBox& list) : QStyledItemDelegate(nullptr), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::max(size.width(), m_list.HorizontalExtent()));
        return size;
    }

private:
    const CListBox& m_list;
};

} // namespace

CListBox::CListBox(QWidget* pParent) : QListWidget(pParent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptDrops(false);
    auto* pDelegate = new CExtentDelegate(*this);
    pDelegate->setParent(this);
    setItemDelegate(pDelegate);
}

void CListBox::SetHorizontalExtent(int nExtent)
{
    m_nHorizontalExtent = std::max(0, nExtent);
    // The rows' widths depend on the extent: lay them out again.
    scheduleDelayedItemsLayout();
}

QItemSelectionModel::SelectionFlags CListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* pEvent) const
{
    const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, pEvent);
    // Qt's single selection lets a click on blank space, a drag onto it, or Ctrl with a click
    // or Space on the selected row empty the list's selection; a list box never does, and an
    // empty format list would make the next drop convert nothing.
    if (flags & QItemSelectionModel::Deselect)
        return QItemSelectionModel::NoUpdate;
    if ((flags & QItemSelectionModel::Clear) && !index.isValid())
        return QItemSelectionModel::NoUpdate;
    return flags;
}

bool CListBox::viewportEvent(QEvent* pEvent)
{
    // A row wider than the visible part of the list shows its whole text as a tooltip.
    if (pEvent->type() == QEvent::ToolTip) {
        const auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        const QListWidgetItem* pItem = itemAt(pHelp->pos());
        if (pItem != nullptr &&
            fontMetrics().horizontalAdvance(pItem->text()) > viewport()->width()) {
            QToolTip::showText(pHelp->globalPos(), pItem->text(), viewport(),
                               visualItemRect(pItem));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QListWidget::viewportEvent(pEvent);
}

int FindStringInList(const QListWidget& list, int nStartAfter, const QString& strText)
{
    const int nCount = list.count();
    if (nCount == 0)
        return -1;
    if (nStartAfter < -1 || nStartAfter >= nCount)
        nStartAfter = -1;
    // Rows nStartAfter+1 .. end, then 0 .. nStartAfter.
    for (int i = 1; i <= nCount; ++i) {
        const int nRow = (nStartAfter + i) % nCount;
        if (list.item(nRow)->text().startsWith(strText, Qt::CaseInsensitive))
            return nRow;
    }
    return -1;
}
