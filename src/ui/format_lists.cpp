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
int AddRow(ListBox& list, const QFontMetrics& metrics, const QString& text, const QVariant& data)
{
    auto* item = new QListWidgetItem(text, &list);
    item->setData(Qt::UserRole, data);
    return metrics.horizontalAdvance(text);
}

} // namespace

void ReelmorphDialog::FillCategoryList()
{
    const QSignalBlocker blocker(m_listCategory);
    const QFontMetrics metrics(m_listCategory->font());
    m_listCategory->clear();
    int widest = 0;
    for (const TranscodingGroup& group : m_groupList) {
        // std::list nodes never move, so the address stays valid while the catalogue lives.
        const auto address = QVariant::fromValue(reinterpret_cast<quintptr>(&group));
        widest = std::max(widest, AddRow(*m_listCategory, metrics, group.name, address));
    }
    m_listCategory->SetHorizontalExtent(widest + kExtentMargin);
}

void ReelmorphDialog::FillFormatList(const TranscodingGroup& group)
{
    const QSignalBlocker blocker(m_listFormat);
    const QFontMetrics metrics(m_listFormat->font());
    m_listFormat->clear();
    m_shownGroup = &group;
    int widest = 0;
    for (const TranscodingItem& item : group.items)
        widest = std::max(widest, AddRow(*m_listFormat, metrics, item.title, item.itemNo));
    m_listFormat->SetHorizontalExtent(widest + kExtentMargin);
}

void ReelmorphDialog::OnCategoryChanged()
{
    const QList<QListWidgetItem*> selected = m_listCategory->selectedItems();
    if (selected.isEmpty())
        return;
    const auto* group = reinterpret_cast<const TranscodingGroup*>(
        selected.first()->data(Qt::UserRole).value<quintptr>());
    // The list already shows this category: the chosen format stays.
    if (group == nullptr || group == m_shownGroup)
        return;
    FillFormatList(*group);
    const QSignalBlocker blocker(m_listFormat);
    if (m_listFormat->count() > 0)
        m_listFormat->setCurrentRow(0);
}

void ReelmorphDialog::RestoreFormatSelection()
{
    const int itemNo = SettingsStore::Instance().GetSettingInt(QStringLiteral("SelectItemNo"));
    for (const TranscodingGroup& group : m_groupList) {
        const auto found =
            std::find_if(group.items.begin(), group.items.end(),
                         [itemNo](const TranscodingItem& item) { return item.itemNo == itemNo; });
        if (found == group.items.end())
            continue;

        // The category is searched by prefix starting after row 0, so a later category whose
        // name begins with this one's wins; the format list still shows this category. Kept
        // as the program has always behaved.
        {
            const QSignalBlocker blocker(m_listCategory);
            const int row = FindStringInList(*m_listCategory, 0, group.name);
            if (row >= 0)
                m_listCategory->setCurrentRow(row);
            else
                m_listCategory->clearSelection();
        }
        FillFormatList(group);
        // The title is searched by prefix as well: an earlier title that begins with it wins.
        const QSignalBlocker blocker(m_listFormat);
        const int row = FindStringInList(*m_listFormat, -1, found->title);
        if (row >= 0)
            m_listFormat->setCurrentRow(row);
        return;
    }
}
