// The window after a killed batch: the question at start, and the journal of its own batches
// (the waiting files included).
#include "engine/batch_journal.h"
#include "engine/engine_test_support.h"
#include "support/wait.h"
#include "ui/dialog_texts.h"
#include "ui/file_queue.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
using testsupport::WaitFor;

namespace {

// Journals and batches hold file names as bytes, so paths are encoded as the file system spells
// them before they are passed in or compared.
QByteArray B(const QString& path)
{
    return QFile::encodeName(path);
}

// The tests hold the window's own settings against those of a batch: the fixture gives the window
// item 0 and folder type 0, while the recovered batch names item 3 and the folder out.
class RecoveryOfferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake tool adds .out to the output name it is given, so a converted a.avi is looked
        // for as out/a.out.
        m_command = engine_test::FakeTool() + " --output \"<%OutputFile%>.out\"";
        // The window's own choice is another format and another place: the journal's count.
        sandbox.WriteCatalogue("[Item0]\nTitle=Other\nCommand0=false\n[Item3]\nTitle=Fake\n"
                               "Command0=" +
                               m_command + "\n");
        // Item 0 runs `false`, which fails and writes nothing: a run with the window's own format
        // could not leave the .out files the test looks for.
        sandbox.WriteSettings("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\n");
        for (const char* name : {"a.avi", "b.avi"})
            uitest::WriteText(m_dir.filePath(name), "source");
        QDir().mkpath(m_dir.filePath("out"));
    }

    // Builds what a killed batch leaves behind. The commands are a parameter because they decide
    // the case: equal to item 3's in the catalogue they lead to the question, different ones to
    // the notice that the format has changed.
    RecoveredBatch Recovered(const QStringList& commands) const
    {
        RecoveredBatch batch;
        batch.header = {3,
                        "Fake",
                        commands,
                        {SaveFolderMode::ChosenFolder, m_dir.filePath("out")},
                        {B(m_dir.filePath("a.avi")), B(m_dir.filePath("b.avi"))},
                        {}};
        // No file is done yet, so the rest is the whole list; this is the 2 in the expected texts.
        batch.rest = batch.header.files;
        return batch;
    }

    uitest::Sandbox sandbox;
    QTemporaryDir m_dir;
    QString m_command;
};

TEST_F(RecoveryOfferTest, AsksOnceAndConvertsTheRestWithTheJournalsFormatAndOutput)
{
    struct Case
    {
        const char* name;
        bool sameCommands;
        QMessageBox::StandardButton answer;
        QString text;
        QMessageBox::StandardButtons buttons;
        bool converts;
    };
    const Case cases[] = {
        {"yes", true, QMessageBox::Yes, "前回の変換が途中で終わりました。残りの2件を変換しますか？",
         QMessageBox::Yes | QMessageBox::No, true},
        {"no", true, QMessageBox::No, "前回の変換が途中で終わりました。残りの2件を変換しますか？",
         QMessageBox::Yes | QMessageBox::No, false},
        {"format changed since", false, QMessageBox::Ok,
         "前回の変換が途中で終わりました。変換形式が変更されているため、残りの2件は変換しません。",
         QMessageBox::Ok, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. Files left by "yes" would look like conversions in the two
        // cases after it.
        for (const char* name : {"out/a.out", "out/b.out"})
            QFile::remove(m_dir.filePath(name));
        ReelmorphDialog dlg(sandbox.CatalogPath());
        dlg.show();
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // The watcher has to stand before the offer is made: the box is shown and answered inside
        // OfferRecovered, and its record is read right after that call.
        uitest::ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            defaultButton = box->standardButton(box->defaultButton());
            // The answer is given as the box's result code, so no button has to be looked up and
            // clicked.
            box->done(c.answer);
        });
        dlg.OfferRecovered(
            {Recovered(c.sameCommands ? QStringList{m_command} : QStringList{"ffmpeg -i x y"})});
        ASSERT_EQ(watcher.records.size(), 1);
        EXPECT_EQ(watcher.records[0].text, c.text);
        EXPECT_EQ(watcher.records[0].buttons, c.buttons);
        EXPECT_EQ(watcher.records[0].textFormat, Qt::PlainText);
        // The notice has a single button, so the default is compared just for the question, where
        // Enter must mean yes.
        if (c.buttons.testFlag(QMessageBox::Yes)) {
            EXPECT_EQ(defaultButton, QMessageBox::Yes);
        }
        // Where nothing is converted no batch runs and this ends at once; after "yes" it holds
        // back the file checks until both outputs had their chance.
        EXPECT_TRUE(WaitFor([&] { return !dlg.IsBatchRunning(); }));
        EXPECT_EQ(QFile::exists(m_dir.filePath("out/a.out")), c.converts);
        EXPECT_EQ(QFile::exists(m_dir.filePath("out/b.out")), c.converts);
    }
}

TEST_F(RecoveryOfferTest, TheRunningBatchsJournalListsTheFilesWaitingForIt)
{
    // A tool that hangs keeps the batch alive until it is cancelled, so its journal can be read
    // while it is in use.
    sandbox.WriteCatalogue("[Item0]\nTitle=Hang\nCommand0=" + engine_test::FakeTool() +
                           " --output \"<%OutputFile%>.out\" --hang\n");
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\n"
                                         "SaveFolderPath=%1\n")
                              .arg(m_dir.filePath("out")));
    ReelmorphDialog dlg(sandbox.CatalogPath());
    FileQueue queue(dlg);
    dlg.show();
    dlg.StartBatch({B(m_dir.filePath("a.avi"))});
    ASSERT_TRUE(dlg.IsBatchRunning());
    // The order matters: b.avi is added while a.avi is being converted, so it has to wait and
    // belongs in the journal's waiting list.
    queue.Add({B(m_dir.filePath("b.avi"))});

    const QDir folder(JournalFolder());
    QString journal;
    // Reads the journal afresh at each call and also stores its path for the checks at the end. No
    // journal, more than one, or one that does not parse gives an empty list, which the wait below
    // takes as "not yet".
    auto waiting = [&]() -> QList<QByteArray> {
        const QStringList names = folder.entryList({"journal-*"}, QDir::Files);
        if (names.size() != 1)
            return {};
        journal = folder.filePath(names.first());
        const std::optional<JournalContents> c =
            ParseJournal(engine_test::ReadBytesFile(B(journal)));
        return c ? c->waiting : QList<QByteArray>{};
    };
    EXPECT_TRUE(WaitFor([&] { return !waiting().isEmpty(); }));
    EXPECT_EQ(waiting(), QList<QByteArray>{B(m_dir.filePath("b.avi"))});
    dlg.batchController().Cancel();
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsBatchRunning(); }));
    // A cancelled batch ends normally: its journal is gone.
    EXPECT_FALSE(journal.isEmpty());
    // An empty path would not exist either, which is why the line before makes sure that a journal
    // was found.
    EXPECT_FALSE(QFile::exists(journal));
}

} // namespace
