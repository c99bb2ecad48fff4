// The output-folder panel: modes, the edit box, the save button and the browse button.
#include "ui/dialog_texts.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include "platform/paths.h"
#include "support/file_dialog_pick.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using uitest::Control;

namespace {

// The window is opened by Open and not by the fixture's constructor, because the settings have to
// be on disk before it starts. The three plain pointers belong to the window and are good until
// the window is replaced.
class PanelTest : public ::testing::Test
{
protected:
    // A null string writes no settings file, which makes a first start; an empty but non-null
    // string would write an empty one. Open may be called again in the same test: it replaces the
    // window and fetches the control pointers anew.
    void Open(const QString& settings = QString())
    {
        // The item numbers have a gap, 0 and 4, so a stored SelectItemNo of 4 can be told from the
        // format's position in the list, which is 1.
        sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Phone>>MP4\nCommand0=true\n"
                                              "[Item4]\nTitle=Phone>>3GP\nCommand0=true\n"));
        if (!settings.isNull())
            sandbox.WriteSettings(settings);
        dlg = std::make_unique<ReelmorphDialog>(sandbox.CatalogPath());
        dlg->show();
        combo = Control<QComboBox>(*dlg, ui::kIdComboSaveFolder);
        edit = Control<QLineEdit>(*dlg, ui::kIdEditSaveFolder);
        browse = Control<QPushButton>(*dlg, ui::kIdBrowseFolder);
    }
    // Reads the file again at each call, so the tests see what is on disk and not what the window
    // has in memory.
    std::map<QString, QString> Stored() const
    {
        return uitest::ReadDefaultSection(sandbox.SettingsPath());
    }

    uitest::Sandbox sandbox;
    std::unique_ptr<ReelmorphDialog> dlg;
    QComboBox* combo = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* browse = nullptr;
};

TEST_F(PanelTest, FirstStartShowsModeZeroWithConvertedAndNoBrowseButton)
{
    // Without a settings file the folder name falls back to Converted, in the edit box as well as
    // in the choice a batch would get.
    Open();
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(browse->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("Converted"));
    EXPECT_EQ(dlg->saveFolderMember(), QStringLiteral("Converted"));
    EXPECT_EQ(dlg->CurrentOutputChoice().mode, SaveFolderModeFromIndex(0));
    EXPECT_EQ(dlg->CurrentOutputChoice().folder, QStringLiteral("Converted"));
}

TEST_F(PanelTest, SwitchingModeReloadsTheStoredTextOfTheNewMode)
{
    Open(QStringLiteral("[DEFAULT]\nSaveFolderType=1\nSaveFolderPath=/stored/out\n"
                        "SaveFolderCreate=Sub\n"));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(browse->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("/stored/out"));

    // Typed but not saved: going to another mode and back must bring the stored path and drop this
    // text.
    edit->setText(QStringLiteral("/typed/but/not/saved"));
    combo->setCurrentIndex(0);
    EXPECT_FALSE(browse->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("Sub"));
    combo->setCurrentIndex(1);
    EXPECT_TRUE(browse->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("/stored/out"));
    // Modes 0 and 2 share one stored text, SaveFolderCreate, while mode 1 has SaveFolderPath for
    // itself. That is why Sub appears again here.
    combo->setCurrentIndex(2);
    EXPECT_FALSE(browse->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("Sub"));
    EXPECT_EQ(dlg->CurrentOutputChoice().mode, SaveFolderModeFromIndex(2));
}

TEST_F(PanelTest, SaveWritesFormatModeAndTheModesKeyOnlyThenConfirms)
{
    struct Case
    {
        int mode;
        const char* text;
        const char* path;   // SaveFolderPath afterwards
        const char* create; // SaveFolderCreate afterwards
    };
    // Each case changes the key of its own mode and must leave the other as it was. The first also
    // shows that an empty name is saved as empty and not replaced by Converted.
    const Case cases[] = {
        {0, "", "/kept/path", ""},
        {1, "/new/out", "/new/out", "KeptSub"},
        {2, "Desk", "/kept/path", "Desk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The file is written anew for each case, so one case's save cannot serve as the kept
        // value of the next.
        Open(QStringLiteral("[DEFAULT]\nSelectItemNo=4\nSaveFolderType=0\n"
                            "SaveFolderPath=/kept/path\nSaveFolderCreate=KeptSub\n"));
        // The mode has to be set before the text: a change of mode reloads the edit box and would
        // overwrite what was typed.
        combo->setCurrentIndex(c.mode);
        edit->setText(QString::fromUtf8(c.text));
        uitest::ModalWatcher watcher;
        Control<QPushButton>(*dlg, ui::kIdSaveSettings)->click();

        const auto stored = Stored();
        EXPECT_EQ(stored.at("SelectItemNo"), QStringLiteral("4"));
        EXPECT_EQ(stored.at("SaveFolderType"), QString::number(c.mode));
        EXPECT_EQ(stored.at("SaveFolderPath"), QString::fromUtf8(c.path));
        EXPECT_EQ(stored.at("SaveFolderCreate"), QString::fromUtf8(c.create));
        EXPECT_EQ(dlg->saveFolderMember(), QString::fromUtf8(c.text));
        ASSERT_EQ(watcher.records.size(), 1);
        EXPECT_EQ(watcher.records[0].text, QStringLiteral("設定を保存しました。"));
        EXPECT_EQ(watcher.records[0].title, platform::ExecutableBaseName());
        EXPECT_EQ(watcher.records[0].icon, QMessageBox::Warning);
        EXPECT_EQ(watcher.records[0].textFormat, Qt::PlainText);
        EXPECT_EQ(watcher.records[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

TEST_F(PanelTest, TheJobsChoiceIsNeverWrittenBackAndIsSavedWithTheOthers)
{
    // Blanks around the number are accepted and 0 is a value of its own. What is not a whole
    // number, such as 2x or an empty entry, counts as 1, and so does a negative one.
    const struct
    {
        const char* stored; // nullptr: no Jobs key
        int jobs;
    } cases[] = {
        {nullptr, 1}, {"2", 2}, {"0", 0}, {" 4 ", 4}, {"abc", 1}, {"-3", 1}, {"2x", 1}, {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        const QString settings = QStringLiteral("[DEFAULT]\nSelectItemNo=4\n") +
                                 (c.stored ? QStringLiteral("Jobs=%1\n").arg(c.stored) : QString());
        Open(settings);
        EXPECT_EQ(dlg->JobsSetting(), c.jobs);
        EXPECT_EQ(Stored().count("Jobs"), c.stored ? 1u : 0u) << "read, never written back";
    }
    Open(QStringLiteral("[DEFAULT]\nSelectItemNo=4\n"));
    dlg->SetJobsSetting(0); // CPUの数, chosen from the right-click menu
    uitest::ModalWatcher watcher;
    // The file had no Jobs key before, so the 0 found afterwards can only come from this save.
    Control<QPushButton>(*dlg, ui::kIdSaveSettings)->click();
    EXPECT_EQ(Stored().at("Jobs"), QStringLiteral("0"));
}

// A save that could not be written says so, with the file and the reason, instead of
// claiming success.
TEST_F(PanelTest, SaveThatCannotBeWrittenShowsTheErrorBoxWithTheReason)
{
    Open(QStringLiteral("[DEFAULT]\nSaveFolderCreate=Kept\n"));
    ASSERT_TRUE(QFile::remove(sandbox.SettingsPath()));
    // A directory in the file's place stops the save whatever rights the test runs with; a
    // write-protected file would not stop root.
    ASSERT_TRUE(QDir().mkdir(sandbox.SettingsPath()));
    edit->setText(QStringLiteral("Typed"));
    uitest::ModalWatcher watcher;
    Control<QPushButton>(*dlg, ui::kIdSaveSettings)->click();
    ASSERT_EQ(watcher.records.size(), 1);
    EXPECT_EQ(watcher.records[0].text, QStringLiteral("設定を保存できませんでした。\n") +
                                           sandbox.SettingsPath() +
                                           QStringLiteral(": 通常のファイルではありません"));
    EXPECT_EQ(watcher.records[0].title, platform::ExecutableBaseName());
    EXPECT_EQ(watcher.records[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.records[0].textFormat, Qt::PlainText);
    // The failed save must leave what it found: the directory has been neither removed nor
    // replaced by a file.
    EXPECT_TRUE(QFileInfo(sandbox.SettingsPath()).isDir());
}

TEST_F(PanelTest, SaveWithoutAFormatStoresMinusOneAndTheNextStartSelectsNothing)
{
    Open(QStringLiteral("[DEFAULT]\nSelectItemNo=0\n"));
    // With no format selected there is no item number to store, and -1 stands for that.
    Control<QListWidget>(*dlg, ui::kIdListFormat)->clearSelection();
    {
        uitest::ModalWatcher watcher;
        dlg->OnSaveSettings();
    }
    EXPECT_EQ(Stored().at("SelectItemNo"), QStringLiteral("-1"));

    // A new window on the same files reads the -1 back. No category is selected then, so the
    // format list has nothing to show and stays empty.
    dlg = std::make_unique<ReelmorphDialog>(sandbox.CatalogPath());
    dlg->show();
    EXPECT_TRUE(Control<QListWidget>(*dlg, ui::kIdListCategory)->selectedItems().isEmpty());
    EXPECT_EQ(Control<QListWidget>(*dlg, ui::kIdListFormat)->count(), 0);
}

TEST_F(PanelTest, StoredModeOutOfRangeIsReadAsTheFirstMode)
{
    // One value above the three modes and one below them, since each end of the range needs its
    // own check.
    for (const char* type : {"7", "-1"}) {
        SCOPED_TRACE(type);
        Open(QStringLiteral("[DEFAULT]\nSaveFolderType=%1\nSaveFolderCreate=Sub\n")
                 .arg(QString::fromLatin1(type)));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_FALSE(browse->isVisible());
        EXPECT_EQ(edit->text(), QStringLiteral("Sub"));
        EXPECT_EQ(dlg->CurrentOutputChoice().mode, SaveFolderModeFromIndex(0));

        uitest::ModalWatcher watcher;
        dlg->OnSaveSettings();
        // Saving writes the mode that is shown, so the value out of range is gone from the file
        // after the first save.
        EXPECT_EQ(Stored().at("SaveFolderType"), QStringLiteral("0"));
    }
}

TEST_F(PanelTest, WhileBusyTypingCommitsNothingAndAModeChangeBringsItsStoredFolder)
{
    Open(QStringLiteral("[DEFAULT]\nSaveFolderType=0\nSaveFolderCreate=Sub\n"
                        "SaveFolderPath=/stored/out\n"));
    dlg->EnableControls(false);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    // During a batch the edit box may hold half a name. The choice keeps the stored Sub, so
    // nothing that asks for the folder in the meantime gets the unfinished text.
    edit->setText(QStringLiteral("Half-typ"));
    EXPECT_EQ(dlg->CurrentOutputChoice().mode, SaveFolderModeFromIndex(0));
    EXPECT_EQ(dlg->CurrentOutputChoice().folder, QStringLiteral("Sub"));
    // A change of mode takes effect at once even while busy, but together with the stored folder
    // of the new mode. Half-typ is not carried over, and text typed after the change counts as
    // little as before.
    combo->setCurrentIndex(1);
    EXPECT_EQ(dlg->CurrentOutputChoice().mode, SaveFolderModeFromIndex(1));
    EXPECT_EQ(dlg->CurrentOutputChoice().folder, QStringLiteral("/stored/out"));
    edit->setText(QStringLiteral("/else"));
    EXPECT_EQ(dlg->CurrentOutputChoice().folder, QStringLiteral("/stored/out"));
    dlg->EnableControls(true);
}

TEST_F(PanelTest, BrowseFillsTheEditWithTheChosenFolderAndCancelKeepsIt)
{
    QTemporaryDir folders;
    const QString start = folders.filePath(QStringLiteral("start"));
    const QString chosen = folders.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().mkpath(chosen));
    // The start folder really exists, so the dialog can open with it selected, which is checked
    // below.
    Open(QStringLiteral("[DEFAULT]\nSaveFolderType=1\nSaveFolderPath=%1\n").arg(start));

    QString promptSeen;
    QStringList selectedAtOpen;
    {
        // Each dialog gets a watcher in a block of its own, so the one that cancels is gone before
        // the second dialog opens.
        uitest::ModalWatcher cancel([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (auto* prompt = modal->findChild<QLabel*>(QStringLiteral("folderPrompt")))
                promptSeen = prompt->text();
            if (dialog)
                selectedAtOpen = dialog->selectedFiles();
            // The dialog must be closed here in any case: the click on the browse button does not
            // return while it is open.
            static_cast<QDialog*>(modal)->reject();
        });
        browse->click();
        ASSERT_EQ(cancel.records.size(), 1);
    }
    EXPECT_EQ(edit->text(), start);
    EXPECT_EQ(promptSeen, QStringLiteral("フォルダを選択してください"));
    EXPECT_EQ(selectedAtOpen, QStringList{start});

    {
        uitest::ModalWatcher choose([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Some other window in the dialog's place is closed too, so the test goes on and fails
            // at the comparison of the folder instead of hanging.
            if (dialog == nullptr) {
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            testsupport::PickInFileDialog(*dialog, chosen);
            // QFileDialog makes accept() protected while it is public in QDialog; the cast makes
            // the call possible, and being virtual it still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        browse->click();
        ASSERT_EQ(choose.records.size(), 1);
    }
    EXPECT_EQ(edit->text(), chosen);
    // The chosen folder counts for the window at once, without the save button; just the settings
    // file still has the old one.
    EXPECT_EQ(dlg->saveFolderMember(), chosen);
    // Not stored until the save button is pressed.
    EXPECT_EQ(Stored().at("SaveFolderPath"), start);
}

} // namespace
