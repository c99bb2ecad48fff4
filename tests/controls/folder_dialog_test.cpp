// The folder picker: title and prompt, the initial folder, cancel, and what it hands back.
#include "controls/folder_dialog.h"
#include "engine/qt_print.h"
#include "support/file_dialog_pick.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// A snapshot of the open dialog, taken just before the simulated user acts on it. The fields keep
// their defaults if no dialog was ever found.
struct Seen
{
    QString title;
    QString prompt;
    bool promptVisible = false;
    QStringList selected;
    QString directory;
};

// Runs the picker while `act` plays the user on the open dialog; returns what the dialog showed.
Seen RunPicker(FolderDialog& picker, std::optional<QString>& result,
               const std::function<void(QFileDialog&)>& act)
{
    Seen seen;
    QTimer poll;
    poll.setInterval(5);
    // Choose() does not return until the dialog closes, so the user's part has to run from a timer
    // inside the dialog's own event loop. Ticks that come before the dialog is visible do nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        seen.title = dialog->windowTitle();
        // The label is found by its object name. Without such a label the prompt stays empty and
        // promptVisible false, which the tests then report.
        if (auto* prompt = dialog->findChild<QLabel*>(QStringLiteral("folderPrompt"))) {
            seen.prompt = prompt->text();
            seen.promptVisible = prompt->isVisible();
        }
        seen.selected = dialog->selectedFiles();
        seen.directory = dialog->directory().absolutePath();
        // This comes last because the action usually closes the dialog; everything to be reported
        // has been read by then.
        act(*dialog);
    });
    poll.start();
    result = picker.Choose();
    return seen;
}

TEST(FolderDialogTest, CancelGivesNothingAndShowsTitleAndPrompt)
{
    QTemporaryDir dir;
    FolderDialog picker(QStringLiteral("フォルダを選択してください"), dir.path(), nullptr);
    // A preset value shows that the empty result really came from the picker and was not there
    // from the start.
    std::optional<QString> result = QStringLiteral("untouched");
    const Seen seen = RunPicker(picker, result, [](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(seen.title, QStringLiteral("フォルダの参照"));
    EXPECT_EQ(seen.prompt, QStringLiteral("フォルダを選択してください"));
    EXPECT_TRUE(seen.promptVisible);
    // The initial folder is selected inside its parent.
    EXPECT_EQ(seen.selected, QStringList{dir.path()});
}

TEST(FolderDialogTest, TheTitleStaysWhateverThePromptSays)
{
    // A different prompt and an empty initial folder: neither may change the window title.
    FolderDialog picker(QStringLiteral("別の案内"), QString(), nullptr);
    std::optional<QString> result;
    const Seen seen = RunPicker(picker, result, [](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(seen.title, QStringLiteral("フォルダの参照"));
    EXPECT_EQ(seen.prompt, QStringLiteral("別の案内"));
}

TEST(FolderDialogTest, AMissingInitialFolderPreselectsNothing)
{
    QTemporaryDir dir;
    // Neither "gone" nor "away" exists, so there is no direct parent to show either, and the
    // dialog is expected to open in the home directory.
    const QString missing = dir.filePath(QStringLiteral("gone/away"));
    FolderDialog picker(QStringLiteral("p"), missing, nullptr);
    std::optional<QString> result = QStringLiteral("untouched");
    const Seen seen = RunPicker(picker, result, [](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(seen.selected.contains(missing));
    EXPECT_EQ(seen.directory, QDir::homePath());
}

TEST(FolderDialogTest, AcceptHandsBackTheChosenFolder)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first"));
    // The name contains Japanese characters and a space, so the path must come back unaltered
    // through the dialog.
    const QString chosen = dir.filePath(QStringLiteral("選んだ フォルダ"));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(chosen));

    // Accepting the pre-selection returns the initial folder.
    FolderDialog keep(QStringLiteral("p"), first, nullptr);
    std::optional<QString> result;
    // accept() is protected in QFileDialog but public in QDialog. The cast makes it callable, and
    // the virtual call still runs QFileDialog's version.
    RunPicker(keep, result, [](QFileDialog& d) { static_cast<QDialog&>(d).accept(); });
    EXPECT_EQ(result, first);

    FolderDialog other(QStringLiteral("p"), first, nullptr);
    // Cleared so that the result of the first picker can't pass for that of the second.
    result.reset();
    RunPicker(other, result, [&](QFileDialog& d) {
        testsupport::PickInFileDialog(d, chosen);
        static_cast<QDialog&>(d).accept();
    });
    EXPECT_EQ(result, chosen);
}

} // namespace
