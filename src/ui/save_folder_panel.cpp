// The output-folder panel: the mode drop-down, the folder edit box, the browse button, and
// the save button that stores the format choice with the panel's state.
#include "app/settings_store.h"
#include "controls/folder_dialog.h"
#include "platform/paths.h"
#include "ui/dialog_texts.h"
#include "ui/list_box.h"
#include "ui/message_box.h"
#include "ui/reelmorph_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kKeySelectItemNo = QStringLiteral("SelectItemNo");
const QString kKeySaveFolderType = QStringLiteral("SaveFolderType");
const QString kKeySaveFolderPath = QStringLiteral("SaveFolderPath");
const QString kKeySaveFolderCreate = QStringLiteral("SaveFolderCreate");
const QString kKeyJobs = QStringLiteral("Jobs");

} // namespace

void ReelmorphDialog::SaveFolderToControl()
{
    m_editSaveFolder->setText(m_saveFolder);
}

void ReelmorphDialog::SaveFolderFromControl()
{
    m_saveFolder = m_editSaveFolder->text();
}

void ReelmorphDialog::OnSaveFolderModeChanged()
{
    SettingsStore& store = SettingsStore::Instance();
    const std::optional<SaveFolderMode> mode =
        SaveFolderModeFromIndex(m_comboSaveFolder->currentIndex());
    if (mode) {
        const bool chosen = *mode == SaveFolderMode::ChosenFolder;
        m_buttonBrowse->setVisible(chosen);
        m_saveFolder = store.GetSetting(chosen ? kKeySaveFolderPath : kKeySaveFolderCreate)
                           .value_or(m_saveFolder);
    }
    // Text typed and not saved is replaced by the stored value of the new mode.
    SaveFolderToControl();
    // A change during a batch applies from its next file on.
    RedirectRunningBatch();
}

void ReelmorphDialog::OnSaveSettings()
{
    const int format = SelectedFormatNo();

    SaveFolderFromControl();
    const std::optional<SaveFolderMode> mode =
        SaveFolderModeFromIndex(m_comboSaveFolder->currentIndex());
    // One write for all of them, so that the box below tells whether each was saved.
    const platform::Expected<void> saved = SettingsStore::Instance().SetSettings(
        {{kKeySelectItemNo, QString::number(format)},
         {kKeySaveFolderType, QString::number(SaveFolderModeIndex(mode))},
         {mode == SaveFolderMode::ChosenFolder ? kKeySaveFolderPath : kKeySaveFolderCreate,
          m_saveFolder},
         {kKeyJobs, QString::number(m_jobsSetting)}});
    if (saved) {
        ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextSettingsSaved));
    } else {
        ui::ShowMessageBox(this,
                           QString::fromUtf8(ui::kTextSettingsNotSaved) + u'\n' + saved.error(),
                           platform::ExecutableBaseName(), QMessageBox::Critical);
    }
}

void ReelmorphDialog::OnBrowseFolder()
{
    // While a batch runs the typed text is not committed: only the folder chosen here is.
    if (!IsBusy())
        SaveFolderFromControl();
    FolderDialog dialog(QString::fromUtf8(ui::kTextBrowsePrompt), m_editSaveFolder->text(), this);
    const std::optional<QString> folder = dialog.Choose();
    if (!folder)
        return;
    m_saveFolder = *folder;
    SaveFolderToControl();
    RedirectRunningBatch();
}
