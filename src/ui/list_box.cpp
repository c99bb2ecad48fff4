#include "ui/list_box.h"

#include <QScrollBar>

#include <algorithm>

CListBox::CListBox(QWidget* pParent) : QListWidget(pParent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptDrops(false);
}

void CListBox::SetHorizontalExtent(int nExtent)
{
    m_nHorizontalExtent = std::max(0, nExtent);
    updateGeometries();
}

void CListBox::updateGeometries()
{
    QListWidget::updateGeometries();
    // The view sizes the scroll range from its rows; the extent set by the owner widens it so
    // that the widest text can be scrolled fully into view.
    const int nNeeded = m_nHorizontalExtent - viewport()->width();
    QScrollBar* pBar = horizontalScrollBar();
    if (nNeeded > pBar->maximum())
        pBar->setRange(0, nNeeded);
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
