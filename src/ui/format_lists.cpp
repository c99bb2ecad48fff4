// The format picker: categories on the left, the formats of the chosen category on the right.
#include "app/settings_store.h"
#include "ui/list_box.h"
#include "ui/reelmorph_dialog.h"

#include <QFontMetrics>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Extra pixels beyond the widest row text.
constexpr int kExtentMargin = 5;

// Appends a row with `text` and `data`, and returns the text's width in the list's own font.
int AddRow(CListBox& list, const QFontMetrics& metrics, const QString& text, const QVariant& data)
{
    auto* pItem = new QListWidgetItem(text, &list);
    pItem->setData(Qt::UserRole, data);
    return metrics.horizontalAdvance(text);
}

} // namespace

void CReelmorphDlg::FillCategoryList()
{
    const QSignalBlocker blocker(m_listCategory);
    const QFontMetrics metrics(m_listCategory->font());
    m_listCategory->clear();
    int nWidest = 0;
    for (const CTranscodingGroup& group : m_groupList) {
        // std::list nodes never move, so the address stays valid while the catalogue lives.
        const auto address = QVariant::fromValue(reinterpret_cast<quintptr>(&group));
        nWidest = std::max(nWidest, AddRow(*m_listCategory, metrics, group.m_strName, address));
    }
    m_listCategory->SetHorizontalExtent(nWidest + kExtentMargin);
}

void CReelmorphDlg::FillFormatList(const CTranscodingGroup& group)
{
    const QSignalBlocker blocker(m_listFormat);
    const QFontMetrics metrics(m_listFormat->font());
    m_listFormat->clear();
    m_pShownGroup = &group;
    int nWidest = 0;
    for (const CTranscodingItem& item : group.m_itemList)
        nWidest =
            std::max(nWidest, AddRow(*m_listFormat, metrics, item.m_strTitle, item.m_nItemNo));
    m_listFormat->SetHorizontalExtent(nWidest + kExtentMargin);
}

void CReelmorphDlg::OnSelchangeCategory()
{
    const QList<QListWidgetItem*> selected = m_listCategory->selectedItems();
    if (selected.isEmpty())
        return;
    const auto* pGroup = reinterpret_cast<const CTranscodingGroup*>(
        selected.first()->data(Qt::UserRole).value<quintptr>());
    // The list already shows this category: the chosen format stays.
    if (pGroup == nullptr || pGroup == m_pShownGroup)
        return;
    FillFormatList(*pGroup);
    const QSignalBlocker blocker(m_listFormat);
    if (m_listFormat->count() > 0)
        m_listFormat->setCurrentRow(0);
}

void CReelmorphDlg::RestoreFormatSelection()
{
    const int nItemNo = SettingsStore::Instance().GetSettingInt(QStringLiteral("SelectItemNo"));
    for (const CTranscodingGroup& group : m_groupList) {
        const auto found = std::find_if(
            group.m_itemList.begin(), group.m_itemList.end(),
            [nItemNo](const CTranscodingItem& item) { return item.m_nItemNo == nItemNo; });
        if (found == group.m_itemList.end())
            continue;

        // The category is searched by prefix starting after row 0, so a later category whose
        // name begins with this one's wins; the format list still shows this category. Kept
        // as the program has always behaved.
        {
            const QSignalBlocker blocker(m_listCategory);
            const int nRow = FindStringInList(*m_listCategory, 0, group.m_strName);
            if (nRow >= 0)
                m_listCategory->setCurrentRow(nRow);
            else
                m_listCategory->clearSelection();
        }
        FillFormatList(group);
        // The title is searched by prefix as well: an earlier title that begins with it wins.
        const QSignalBlocker blocker(m_listFormat);
        const int nRow = FindStringInList(*m_listFormat, -1, found->m_strTitle);
        if (nRow >= 0)
            m_listFormat->setCurrentRow(nRow);
        return;
    }
}
