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

bool CFolderDialog::DoModal()
{
    // Qt's own dialog rather than the desktop's: it behaves the same on every desktop and can
    // carry the instruction text.
    QFileDialog dialog(m_pOwner, Title());
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);

    auto* pPrompt = new QLabel(m_strPrompt);
    pPrompt->setObjectName(QStringLiteral("folderPrompt"));
    pPrompt->setTextFormat(Qt::PlainText);
    pPrompt->setWordWrap(true);
    AddPromptRow(dialog, pPrompt);

    // The initial folder is selected inside its parent when it exists; otherwise the dialog
    // opens in the home folder with nothing selected.
    const QFileInfo initial(QDir::cleanPath(m_strInitialFolder));
    if (!m_strInitialFolder.isEmpty() && initial.isDir()) {
        const QDir parentDir = initial.absoluteDir();
        if (initial.isRoot() || initial.fileName().isEmpty()) {
            dialog.setDirectory(initial.absoluteFilePath());
        } else {
            dialog.setDirectory(parentDir);
            dialog.selectFile(initial.fileName());
        }
    } else {
        dialog.setDirectory(QDir::home());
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
