// What the window shows while several files are converted at once: the batch's percentage in
// the title, the mean of the running files on the file bar, the files done and running on the
// batch bar, the files started on the counter, the post-steps' own titles.
#include "engine/engine_test_support.h"
#include "ui/batch_presenter.h"

#include <gtest/gtest.h>

using engine_test::RecordingView;

namespace {

FileRecord Record(FileResult result)
{
    FileRecord record;
    record.result = result;
    return record;
}

TEST(BatchPresenter, SeveralFilesAtOnceShowTheBatchAsAWhole)
{
    RecordingView view;
    BatchPresenter presenter(view);
    presenter.OnBatchStarted({4, 2});
    presenter.OnFileStarted({0, 1, 4, "/m/a.mp4"});
    presenter.OnStepStarted({0, 0, StepKind::Encoder});
    presenter.OnFileStarted({1, 2, 4, "/m/b.mp4"});
    presenter.OnStepStarted({1, 0, StepKind::Encoder});
    presenter.OnProgress({0, 0, 40, 1.0, 6.0});
    presenter.OnProgress({1, 0, 20, 1.0, 8.0});
    presenter.OnStepEnded({0, 0, StepKind::Encoder, StepEnd::Succeeded, {}, {}});
    presenter.OnStepStarted({0, 1, StepKind::Plain});
    presenter.OnStepEnded({0, 1, StepKind::Plain, StepEnd::Succeeded, {}, {}});
    presenter.OnFileEnded({0, 1, Record(FileResult::Converted), std::nullopt});
    presenter.OnFileStarted({2, 3, 4, "/m/c.mp4"});

    const QStringList expected = {
        "EnableControls 0", "Count 0 / 4", "Total 0",
        // a starts: the file bar is the mean of the running files
        "Count 1 / 4", "File 0", "File 0",
        // b starts
        "Count 2 / 4", "File 0", "File 0",
        // the reports: (40 + 20) / 4 files of the batch, mean of the two running files
        "File 20", "Total 10", "Status 10%完了", "File 30", "Total 15", "Status 15%完了",
        // a's encoder ends, its post-step shows its own titles
        "Status 変換完了！", "File 60", "Total 30", "File 10", "Title Command1実行中", "File 60",
        "Title Command1実行完了",
        // a is done: one whole share, b still running at 20
        "File 20", "Count 3 / 4", "File 10"};
    EXPECT_EQ(view.Calls(), expected);
}

TEST(BatchPresenter, ACancelLeavesTheBarsWhereTheyWere)
{
    // One file at a time and several at once: a cancelled file did not finish, so neither bar
    // jumps to its end.
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        RecordingView view;
        BatchPresenter presenter(view);
        presenter.OnBatchStarted({2, jobs});
        presenter.OnFileStarted({0, 1, 2, "/m/a.mp4"});
        presenter.OnStepStarted({0, 0, StepKind::Encoder});
        presenter.OnProgress({0, 0, 50, -1.0, -1.0});
        if (jobs > 1) {
            presenter.OnFileStarted({1, 2, 2, "/m/b.mp4"});
            presenter.OnStepStarted({1, 0, StepKind::Encoder});
            presenter.OnProgress({1, 0, 30, -1.0, -1.0});
        }
        const qsizetype before = view.Calls().size();
        for (int file = 0; file < jobs; ++file) {
            presenter.OnStepEnded({file, 0, StepKind::Encoder, StepEnd::Cancelled, {}, {}});
            presenter.OnFileEnded({file, file + 1, Record(FileResult::Cancelled), std::nullopt});
        }
        const QStringList after = view.Calls().mid(before);
        for (const QString& call : after)
            for (const char* bar : {"Progress ", "File ", "Total "})
                EXPECT_FALSE(call.startsWith(QLatin1String(bar))) << call.toStdString();
        EXPECT_TRUE(after.contains("Status キャンセルしました")) << after.join(" | ").toStdString();
    }
}
} // namespace
