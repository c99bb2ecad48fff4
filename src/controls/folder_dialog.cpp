#include "controls/folder_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include <tuple>
#include <vector>

namespace {

// Puts `pLabel` in a row of its own above everything else in the dialog's grid.
void AddPromptRow(QFileDialog& dialog, QLabel* pLabel)
{
    auto* pGrid = qobject_cast<QGridLayout*>(dialog.layout());
    if (pGrid == nullptr) {
        pLabel->setParent(&dialog);
        return;
    }
    std::vector<std::tuple<QLayoutItem*, int, int, int, int>> items;
    while (pGrid->count() > 0) {
        int nRow = 0, nColumn = 0, nRowSpan = 0, nColumnSpan = 0;
        pGrid->getItemPosition(0, &nRow, &nColumn, &nRowSpan, &nColumnSpan);
        items.emplace_back(pGrid->takeAt(0), nRow, nColumn, nRowSpan, nColumnSpan);
    }
    const int nColumns = std::max(1, pGrid->columnCount());
    pGrid->addWidget(pLabel, 0, 0, 1, nColumns);
    for (const auto& [pItem, nRow, nColumn, nRowSpan, nColumnSpan] : items)
        pGrid->addItem(pItem, nRow + 1, nColumn, nRowSpan, nColumnSpan);
}

} // namespace

CFolderDialog::CFolderDialog(const QString& strPrompt, const QString& strInitialFolder,
                             QWidget* pParent)
    : m_strPrompt(strPrompt), m_pOwner(pParent), m_strInitialFolder(strInitialFolder)
{
}

QString CFolderDialog::Title()
{
    return QStringLiteral("フォルダの参照");
}

QString CFolderDialog::NativeTitle(const QString& strPrompt)
{
    return strPrompt.isEmpty() ? Title() : Title() + QStringLiteral(" - ") + strPrompt;
}

bool CFolderDialog::DoModal()
{
    QFileDialog dialog(m_pOwner, Title());
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);

    // Where the platform theme offers the desktop's own chooser, QFileDialog decides so when it
    // is constructed and then builds none of its widgets: layout() stays null (documented).
    const bool bNative = dialog.layout() == nullptr;

    const QFileInfo initial(QDir::cleanPath(m_strInitialFolder));
    const bool bInitialExists = !m_strInitialFolder.isEmpty() && initial.isDir();
    if (bNative) {
        // The desktop's chooser has no room for our own text: its title carries the prompt.
        // It opens in the initial folder, so that accepting at once hands that folder back.
        dialog.setWindowTitle(NativeTitle(m_strPrompt));
        dialog.setDirectory(bInitialExists ? initial.absoluteFilePath() : QDir::homePath());
    } else {
        auto* pPrompt = new QLabel(m_strPrompt);
        pPrompt->setObjectName(QStringLiteral("folderPrompt"));
        pPrompt->setTextFormat(Qt::PlainText);
        pPrompt->setWordWrap(true);
        AddPromptRow(dialog, pPrompt);

        // The initial folder is selected inside its parent when it exists; otherwise the
        // dialog opens in the home folder with nothing selected.
        if (bInitialExists && !initial.isRoot() && !initial.fileName().isEmpty()) {
            dialog.setDirectory(initial.absoluteDir());
            dialog.selectFile(initial.fileName());
        } else {
            dialog.setDirectory(bInitialExists ? initial.absoluteFilePath() : QDir::homePath());
        }
    }

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    const QFileInfo folder(chosen.first());
    if (!folder.isDir())
        return false;
    m_strFolderPath = QDir::cleanPath(folder.absoluteFilePath());
    return true;
}
