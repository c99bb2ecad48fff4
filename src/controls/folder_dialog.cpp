#include "controls/folder_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include <tuple>
#include <vector>

namespace {

// Puts `label` in a row of its own above everything else in the dialog's grid.
void AddPromptRow(QFileDialog& dialog, QLabel* label)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid == nullptr) {
        label->setParent(&dialog);
        return;
    }
    std::vector<std::tuple<QLayoutItem*, int, int, int, int>> items;
    while (grid->count() > 0) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
        items.emplace_back(grid->takeAt(0), row, column, rowSpan, columnSpan);
    }
    const int columns = std::max(1, grid->columnCount());
    grid->addWidget(label, 0, 0, 1, columns);
    for (const auto& [item, row, column, rowSpan, columnSpan] : items)
        grid->addItem(item, row + 1, column, rowSpan, columnSpan);
}

} // namespace

FolderDialog::FolderDialog(const QString& prompt, const QString& initialFolder, QWidget* parent)
    : m_prompt(prompt), m_owner(parent), m_initialFolder(initialFolder)
{
}

QString FolderDialog::Title()
{
    return QStringLiteral("フォルダの参照");
}

QString FolderDialog::NativeTitle(const QString& prompt)
{
    return prompt.isEmpty() ? Title() : Title() + QStringLiteral(" - ") + prompt;
}

std::optional<QString> FolderDialog::Choose()
{
    QFileDialog dialog(m_owner, Title());
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);

    // Where the platform theme offers the desktop's own chooser, QFileDialog decides so when it
    // is constructed and then builds none of its widgets: layout() stays null (documented).
    const bool native = dialog.layout() == nullptr;

    const QFileInfo initial(QDir::cleanPath(m_initialFolder));
    const bool initialExists = !m_initialFolder.isEmpty() && initial.isDir();
    if (native) {
        // The desktop's chooser has no room for our own text: its title carries the prompt.
        // It opens in the initial folder, so that accepting at once hands that folder back.
        dialog.setWindowTitle(NativeTitle(m_prompt));
        dialog.setDirectory(initialExists ? initial.absoluteFilePath() : QDir::homePath());
    } else {
        auto* prompt = new QLabel(m_prompt);
        prompt->setObjectName(QStringLiteral("folderPrompt"));
        prompt->setTextFormat(Qt::PlainText);
        prompt->setWordWrap(true);
        AddPromptRow(dialog, prompt);

        // The initial folder is selected inside its parent when it exists; otherwise the
        // dialog opens in the home folder with nothing selected.
        if (initialExists && !initial.isRoot() && !initial.fileName().isEmpty()) {
            dialog.setDirectory(initial.absoluteDir());
            dialog.selectFile(initial.fileName());
        } else {
            dialog.setDirectory(initialExists ? initial.absoluteFilePath() : QDir::homePath());
        }
    }

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    const QFileInfo folder(chosen.first());
    if (!folder.isDir())
        return std::nullopt;
    return QDir::cleanPath(folder.absoluteFilePath());
}
