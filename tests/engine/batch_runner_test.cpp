// The batch with fake programs: the order of what the window sees, output names, bad file
// names, failures, cancel and the output choice.
#include "engine/batch_runner.h"
#include "engine_test_support.h"
#include "platform/byte_path.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace engine_test;
using testsupport::WaitFor;

namespace {

// The indexes used below: 0 is a folder relative to the source, 1 a chosen folder, 2 a folder on
// the desktop, and -1 no mode.
OutputChoice Choice(int mode, const QString& folder)
{
    return {SaveFolderModeFromIndex(mode), folder};
}

// Adds quotes for a catalogue command line but escapes nothing, so the path itself must not hold a
// double quote.
QString Quoted(const QString& path)
{
    return u'"' + path + u'"';
}

// Each case checks the base path, which has no extension, and whether the folder was made. Modes 0
// and 2 make theirs, with all its levels; mode 1 only names it.
TEST(OutputBasePath, FollowsTheFolderMode)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // Two dots show that only the last extension is dropped: "a.b.avi" gives "a.b".
    const QByteArray in = root + "/a.b.avi";
    // A folder and a file whose names are not UTF-8: the folder is made with those bytes.
    const QByteArray bad = root + "/d\xff/a\xfe.b.avi";
    const QByteArray desktop = QFile::encodeName(QDir::homePath()) + "/Desktop";
    // The edge cases are in the joins: an empty folder in mode 0 means the source's own folder,
    // "/clip.avi" gives "/clip" without a doubled slash, and a chosen folder ending in a slash
    // gains no second one.
    const struct
    {
        int mode;
        QString folder;
        QByteArray input;
        QByteArray expected;
        QByteArray created; // folder that must exist afterwards, if any
    } cases[] = {
        {0, "Converted", in, root + "/Converted/a.b", root + "/Converted"},
        {0, "deep/er", in, root + "/deep/er/a.b", root + "/deep/er"},
        {0, "", in, root + "/a.b", ""},
        {0, "", "/clip.avi", "/clip", ""},
        {0, "変換済み", bad, root + "/d\xff/変換済み/a\xfe.b", root + "/d\xff/変換済み"},
        {1, "/reelmorph-none/out", in, "/reelmorph-none/out/a.b", ""},
        {1, dir.filePath("x") + "/", in, root + "/x/a.b", ""},
        {2, "Converted", bad, desktop + "/Converted/a\xfe.b", desktop + "/Converted"},
        {2, "", in, desktop + "/a.b", ""},
        {-1, "Converted", in, "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> out = OutputBasePath(Choice(c.mode, c.folder), c.input);
        // An empty path and no path are different results. Mode -1 yields a value that is empty,
        // while an unusable chosen folder yields none.
        ASSERT_TRUE(out.has_value()) << c.mode << " " << c.folder.toStdString();
        EXPECT_EQ(*out, c.expected) << c.mode << " " << c.folder.toStdString();
        if (!c.created.isEmpty()) {
            EXPECT_EQ(platform::KindOf(c.created), platform::FileKind::Folder)
                << Escaped(c.created);
        }
    }
    // No place to write: an empty or relative chosen folder.
    EXPECT_FALSE(OutputBasePath(Choice(1, ""), in).has_value());
    EXPECT_FALSE(OutputBasePath(Choice(1, "out"), in).has_value());
    // Working out a path under a chosen folder must not create that folder, neither at the root
    // nor in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists("/reelmorph-none"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));

    // A leading dot starts a name and not an extension, so ".hidden" stays whole. A dot in a
    // folder name does not count, and a trailing dot is dropped as an empty extension.
    const struct
    {
        QByteArray input;
        QByteArray title;
    } titles[] = {
        {"/m/clip.part1.avi", "clip.part1"}, {"/m/noext", "noext"},
        {"/m/.hidden", ".hidden"},           {"/m/dir.v2/clip", "clip"},
        {"/m/trailing.", "trailing"},        {"/m/\xff\xfe.\xfd", "\xff\xfe"},
    };
    for (const auto& t : titles)
        EXPECT_EQ(OutputTitle(t.input), t.title) << Escaped(t.input);
}

// Each test gets a fresh temporary folder and a fresh view. The view keeps the calls it receives
// as strings in order, and the tests compare those lists.
class BatchTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    RecordingView m_view;

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // The content includes the name, so two sources never hold the same bytes and a mix-up would
    // change a checksum.
    QString Source(const QString& name)
    {
        WriteFile(Path(name), "source " + name.toUtf8());
        return Path(name);
    }
    // Writes the commands under the item number and selects the same number in m_view. A test that
    // builds its own view has to set that view's m_formatNo itself.
    QString Catalogue(const QStringList& commands, int item = 3)
    {
        m_view.m_formatNo = item;
        return WriteCatalogue(m_dir.path(), item, commands);
    }
};

// Runs an encoder step and a plain step for each of three files and compares the full list of
// calls, so an extra, missing or reordered call fails.
TEST_F(BatchTest, ThreeFilesShowCounterStatusAndBarsInOrder)
{
    const QStringList files = {Source("a.avi"), Source("b.c.mkv"), Source("noext")};
    // The encoder reports a duration of 10 seconds and then a time of 5, which must be shown as
    // 50%.
    const QString catalogue = Catalogue(
        {FakeEncoder() +
             " --err='Duration: 00:00:10.00\\n' --drained"
             " '--err=frame=1 size=1 time=00:00:05.00 \\n' \"--create=<%OutputFile%>.out\"",
         FakeTool() + " \"--create=<%TemporaryFile%>.tool\""});
    m_view.SetMode(0);
    m_view.m_folder = "Converted";

    RunBatch(m_view, catalogue, Argv(files));

    QStringList expected = {"EnableControls 0", "Count 0 / 3", "Total 0"};
    // The encoder step reports through Status, the plain step through Title. Step numbers start at
    // 0, so the second command is Command1. The file counter starts at 1.
    for (int i = 1; i <= 3; ++i)
        expected += {QStringLiteral("Count %1 / 3").arg(i),
                     "Progress 0",
                     "Progress 0",
                     "Status 50%完了",
                     "Progress 50",
                     "Status 変換完了！",
                     "Progress 100",
                     "Progress 0",
                     "Title Command1実行中",
                     "Progress 100",
                     "Title Command1実行完了",
                     "Progress 100"};
    expected += {"Total 100", "Status 完了!", "Record 0", "EnableControls 1", "BringToFront"};
    EXPECT_EQ(m_view.Calls(), expected);
    // The two steps use different markers, yet both outputs land in Converted under the source's
    // title.
    for (const QString title : {"a", "b.c", "noext"}) {
        EXPECT_TRUE(QFile::exists(Path("Converted/" + title + ".out"))) << title.toStdString();
        EXPECT_TRUE(QFile::exists(Path("Converted/" + title + ".tool"))) << title.toStdString();
    }
}

TEST_F(BatchTest, WithoutAFolderModeTheStepsNameTheirOutputsAndEveryFileRuns)
{
    // No mode: no output base to keep apart, so no file may wait for another's.
    const QStringList files = {Source("a.avi"), Source("b.avi"), Source("c.avi")};
    const QString catalogue = Catalogue({FakeTool() + " \"--create=<%InputFile%>.done\""});
    // Runs in the background with a wait, so a batch that stalls fails here with the calls seen so
    // far in the message.
    BackgroundBatch batch(m_view, catalogue, Argv(files));
    ASSERT_TRUE(WaitFor([&] { return batch.Done(); })) << m_view.Calls().join(" | ").toStdString();
    const BatchEndedEvent ended = batch.Observer().Ended();
    EXPECT_EQ(ended.summary.end, BatchSummary::End::Finished);
    EXPECT_EQ(ended.summary.converted, 3);
    for (const QString& file : files)
        EXPECT_TRUE(QFile::exists(file + ".done")) << file.toStdString();
}

TEST_F(BatchTest, EmptyDropAndNoFormat)
{
    const QString catalogue = Catalogue({FakeTool() + " --touch=" + Path("ran")});
    // With no files the total still goes from 0 to 100 and the closing calls come as usual, but no
    // per-file call appears.
    RunBatch(m_view, catalogue, {});
    EXPECT_EQ(m_view.Calls(),
              (QStringList{"EnableControls 0", "Count 0 / 0", "Total 0", "Total 100",
                           "Status 完了!", "Record 0", "EnableControls 1", "BringToFront"}));

    // An unknown format has no commands to run, yet both files are counted and their bars filled.
    RecordingView noFormat;
    noFormat.m_formatNo = -1;
    noFormat.SetMode(0);
    noFormat.m_folder = "Sub";
    RunBatch(noFormat, catalogue, Argv({Source("a.avi"), Source("b.avi")}));
    EXPECT_EQ(
        noFormat.Calls(),
        (QStringList{"EnableControls 0", "Count 0 / 2", "Total 0", "Count 1 / 2", "Progress 0",
                     "Progress 100", "Count 2 / 2", "Progress 0", "Progress 100", "Total 100",
                     "Status 完了!", "Record 0", "EnableControls 1", "BringToFront"}));
    EXPECT_TRUE(QFileInfo(Path("Sub")).isDir()); // the sub-folder is still made
    // One check for both batches: the command would have made this file, but the first batch had
    // no files and the second no format.
    EXPECT_FALSE(QFile::exists(Path("ran")));
}

// The fake encoder records the arguments it receives, and the test compares them byte for byte
// with the names. A name that was split, expanded or run by a shell would change the arguments or
// leave a file called "pwned".
TEST_F(BatchTest, BadFileNamesConvertToTheirOwnNamesAndRunNothingElse)
{
    // Names a shell would act on, names holding the markers (put in as they are, never
    // expanded again), and names that are not UTF-8 (passed byte for byte).
    const QList<QByteArray> names = {
        "a b.avi",
        "q\"d.avi",
        "q'.avi",
        "$(touch pwned).avi",
        "`touch pwned`.avi",
        "x;touch pwned;.avi",
        "x&touch pwned&.avi",
        "x|touch pwned.avi",
        "new\nline.avi",
        "-rf.avi",
        "日本語 動画.avi",
        QByteArray(246, 'a') + ".avi",
        "~.avi",
        "*.avi",
        "x<%OutputFile%>y.avi",
        "t<%TimeStamp%>.avi",
        "<%Title%><%InputFile%><%AppPath%><%TemporaryFile%>.avi",
        "bad\xff\xfe.avi",
        "\xe6\x97\xa5\xff<%Title%> .avi", // valid, invalid and a marker in one name
        "cut\xe6\x97.avi",                // a sequence cut short
        "\xed\xa0\x80\xc0\xaf.avi",       // an encoded surrogate and an overlong '/'
    };
    const QByteArray dir = QFile::encodeName(m_dir.path());
    QList<QByteArray> files;
    for (const QByteArray& name : names) {
        files.append(dir + '/' + name);
        // The longest name has 250 bytes, below the 255 that common Linux file systems allow, and
        // its output is as long because ".mkv" replaces ".avi". Stopping at a name that cannot be
        // written keeps files and names parallel for the checks by index.
        ASSERT_TRUE(WriteBytesFile(files.last(), "source " + name)) << Escaped(name);
    }
    // Mode 1 does not make its folder, so it has to exist before the batch starts.
    QDir().mkpath(Path("out"));
    const QString record = Path("record");
    // The title marker stands without quotes on purpose to the check: a title with spaces must
    // still arrive as one argument. This marker gives the file name with its extension, unlike the
    // output base.
    const QString catalogue =
        Catalogue({FakeEncoder() + " --record=" + Quoted(record) +
                   " -i \"<%InputFile%>\" \"--create=<%OutputFile%>.mkv\" --title=<%Title%>"});
    m_view.SetMode(1);
    m_view.m_folder = Path("out");
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path()); // a shell would have made "pwned" here

    RunBatch(m_view, catalogue, files);
    // The working folder belongs to the whole process, so it is put back before any check can
    // leave the test.
    QDir::setCurrent(cwd);

    const QList<QList<QByteArray>> records = ReadRecordBytes(record);
    ASSERT_EQ(records.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(Escaped(names.at(i)));
        // Dropping four bytes removes ".avi", so "q'.avi" must have become "q'.mkv". The cut is
        // made on bytes, which keeps invalid sequences as they are.
        const QByteArray output = dir + "/out/" + names.at(i).chopped(4) + ".mkv";
        // The whole list is compared, so one argument too many fails as surely as a wrong one.
        // Markers inside a name must come out unexpanded in all three places where the name is
        // used.
        EXPECT_EQ(records.at(i),
                  (QList<QByteArray>{QFile::encodeName(FakeEncoder()),
                                     QFile::encodeName("--record=" + record), "-i", files.at(i),
                                     "--create=" + output, "--title=" + names.at(i)}));
        EXPECT_EQ(platform::KindOf(output), platform::FileKind::Regular);
        // The source holds its own name, so this shows that it was neither overwritten nor
        // exchanged with another.
        EXPECT_EQ(ReadBytesFile(files.at(i)), "source " + names.at(i));
    }
    EXPECT_FALSE(QFile::exists(Path("pwned")));
    EXPECT_FALSE(QFile::exists(Path("out/pwned")));
    EXPECT_EQ(m_view.Calls().last(2), (QStringList{"EnableControls 1", "BringToFront"}));
    EXPECT_TRUE(m_view.Calls().contains("Status 完了!"));
}

TEST_F(BatchTest, FifosSocketsAndDevicesFailAtOnceAndTheBatchGoesOn)
{
    // A FIFO would block the step that opens it; none of these may reach a command.
    const QByteArray fifo = QFile::encodeName(Path("pipe.avi"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    const QByteArray socketPath = QFile::encodeName(Path("sock.avi"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The length must be strictly smaller, which leaves room for the closing zero. That zero is
    // already there because addr was zero-initialised.
    ASSERT_LT(size_t(socketPath.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding is what creates the socket file on disk; nothing needs to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const QByteArray link = QFile::encodeName(Path("link.avi"));
    ASSERT_EQ(::symlink(fifo.constData(), link.constData()), 0);

    // Eight paths: three reach the command and five are refused, four of them for their kind and
    // one because it is missing. Good files stand first and last, so the batch must get past every
    // refusal.
    const struct
    {
        QByteArray path;
        bool taken;
    } cases[] = {
        {QFile::encodeName(Source("a.avi")), true},
        {fifo, false},
        {socketPath, false},
        {"/dev/null", false},                            // a character device
        {link, false},                                   // a link is judged by what it points to
        {QFile::encodeName(m_dir.path()), true},         // a folder is taken like a file
        {QFile::encodeName(Path("missing.avi")), false}, // refused with its own reason
        {QFile::encodeName(Source("b.avi")), true},
    };
    QList<QByteArray> files;
    QList<QByteArray> taken;
    for (const auto& c : cases) {
        files.append(c.path);
        if (c.taken)
            taken.append(c.path);
    }
    const QString record = Path("record");
    const QString catalogue =
        Catalogue({FakeTool() + " --record=" + Quoted(record) + " \"<%InputFile%>\""});
    m_view.SetMode(1);
    m_view.m_folder = Path("out");

    RunBatch(m_view, catalogue, files);
    ::close(sock);

    QList<QByteArray> ran;
    // A record holds the program, the --record option and then the input, so the input is at index
    // 2. On a shorter record value() gives an empty array instead of failing an index check.
    for (const QList<QByteArray>& args : ReadRecordBytes(record))
        ran.append(args.value(2));
    EXPECT_EQ(ran, taken);
    const QStringList calls = m_view.Calls();
    // A refused file: counted, its bars filled, its reason in the title, no step.
    const qsizetype at = calls.indexOf("Count 2 / 8");
    ASSERT_GE(at, 0);
    // The second file is the FIFO. The next file's counter follows straight after the filled bar,
    // which shows that no step began in between.
    EXPECT_EQ(calls.mid(at, 5),
              (QStringList{"Count 2 / 8", "Progress 0", "Status 通常のファイルではありません",
                           "Progress 100", "Count 3 / 8"}));
    EXPECT_EQ(calls.count("Status 通常のファイルではありません"), 4);
    EXPECT_EQ(calls.count("Status ファイルが見つかりません"), 1);
    // Five failures are the four refused for their kind and the missing one; the same number goes
    // with the record.
    EXPECT_EQ(calls.last(5), (QStringList{"Total 100", "Status 完了! (5件失敗)", "Record 5",
                                          "EnableControls 1", "BringToFront"}));
    // The log keeps the reason of each refused file.
    EXPECT_EQ(m_view.Record().count("    理由: 通常のファイルではありません\n"), 4)
        << m_view.Record().toStdString();
    EXPECT_EQ(m_view.Record().count("    理由: ファイルが見つかりません\n"), 1);
}

TEST_F(BatchTest, FailedStepsAreReportedAndTheBatchGoesOn)
{
    const QString a = Source("a.avi");
    const QString b = Source("b.avi");
    const QString c = Source("c.avi");
    // The checksums are taken before the table runs and compared after it, so one comparison
    // covers what all the cases did to the sources.
    const QByteArray sumA = Checksum(a), sumB = Checksum(b), sumC = Checksum(c);
    // A folder below a regular file cannot be made by any user, so the case holds even when the
    // tests run as root.
    WriteFile(Path("blocker"), "a file where a folder should be");
    QDir().mkpath(Path("Converted"));
    // This output exists before the batch, so b's step must fail and leave these bytes alone.
    WriteFile(Path("Converted/b.mkv"), "an earlier output");
    const QByteArray sumOld = Checksum(Path("Converted/b.mkv"));

    // A non-empty end selects the check for plain steps, and expectedStatuses is then ignored.
    // With an empty end, expectedStatuses is the full list.
    struct Case
    {
        const char* name;
        int mode;
        QString folder;
        QStringList commands;
        QStringList files;
        QStringList expectedStatuses; // titles and statuses, in order
        QString end;
    };
    const QString create = FakeEncoder() + " \"--create=<%OutputFile%>.mkv\"";
    // The cases share one folder, so an output made by one is visible to those after it. c.mkv is
    // made in the third case and checked after the loop.
    const Case cases[] = {
        {"mode-1 folder that does not exist",
         1,
         Path("nowhere"),
         {create},
         {a},
         {"Status 変換失敗", "Status 完了! (1件失敗)"},
         ""},
        {"folder that cannot be made",
         0,
         "blocker/sub",
         {create},
         {a},
         {"Status 変換失敗", "Status 完了! (1件失敗)"},
         ""},
        {"output already there, then a good file",
         0,
         "Converted",
         {create},
         {b, c},
         {"Status 変換失敗", "Status 変換完了！", "Status 完了! (1件失敗)"},
         ""},
        {"output equal to its input",
         0,
         "",
         {FakeEncoder() + " \"--create=<%OutputFile%>.avi\""},
         {a},
         {"Status 変換失敗", "Status 完了! (1件失敗)"},
         ""},
        {"a missing program ends its file, the batch goes on",
         1,
         Path("."),
         {Path("no-such-tool") + " x", FakeTool() + " AddiTunes --exit=1",
          Path("ffmpeg-missing") + " -i x", FakeTool() + " --exit=0"},
         {a, b},
         {},
         "Status 完了! (2件失敗)"},
    };
    for (const Case& k : cases) {
        // A new view for each case keeps its calls apart from those of the case before. Its format
        // number has to match the item number given to WriteCatalogue.
        RecordingView view;
        view.SetMode(k.mode);
        view.m_folder = k.folder;
        view.m_formatNo = 5;
        const QString catalogue = WriteCatalogue(m_dir.path(), 5, k.commands);
        RunBatch(view, catalogue, Argv(k.files));
        const QStringList statuses = view.Calls({"Status", "Title", "Warning"});
        if (k.end.isEmpty()) {
            EXPECT_EQ(statuses, k.expectedStatuses) << k.name;
        } else {
            // Per file: the plain step's failure ends the file; no later step runs.
            QStringList perFile = {"Title Command0実行中", "Title Command0実行失敗"};
            // Both files stop at Command0, the missing program, so the pair of titles appears
            // twice and Command1 not at all.
            EXPECT_EQ(statuses, perFile + perFile + QStringList{k.end}) << k.name;
        }
        EXPECT_EQ(view.Calls().last(), "BringToFront") << k.name;
        // Each bar that was reset must also be filled, so a failed file leaves no bar standing
        // part way.
        EXPECT_EQ(view.Calls().count("Progress 100"), view.Calls().count("Progress 0")) << k.name;
    }
    EXPECT_EQ(Checksum(a), sumA);
    EXPECT_EQ(Checksum(b), sumB);
    EXPECT_EQ(Checksum(c), sumC);
    EXPECT_EQ(Checksum(Path("Converted/b.mkv")), sumOld);
    EXPECT_TRUE(QFile::exists(Path("Converted/c.mkv")));
    // A missing chosen folder makes the file fail; the batch must not create the folder to help.
    EXPECT_FALSE(QFile::exists(Path("nowhere")));
}

// The first command ends at once, the second hangs, and the third would leave a file. Cancelling
// during the second must prevent the third and the two remaining files.
TEST_F(BatchTest, CancelInTheSecondOfThreeCommandsStopsEverything)
{
    const QString started = Path("second-started");
    const QString catalogue =
        Catalogue({FakeTool() + " --exit=0", FakeTool() + " --touch=" + Quoted(started) + " --hang",
                   FakeTool() + " --touch=" + Quoted(Path("third-ran"))});
    m_view.SetMode(0);
    const QStringList files = {Source("a.avi"), Source("b.avi"), Source("c.avi")};

    BackgroundBatch batch(m_view, catalogue, Argv(files));
    // The second command creates this file itself, so once it exists the cancel is sure to arrive
    // during that step and not before it.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(started); }));
    EXPECT_FALSE(batch.Done());
    batch.Cancel(); // the cancel button
    ASSERT_TRUE(WaitFor([&] { return batch.Done(); }));

    const QStringList calls = m_view.Calls();
    // The bars stay where the batch was: the cancelled step did not finish.
    EXPECT_EQ(calls.last(4), (QStringList{"Title Command1実行中", "Status キャンセルしました",
                                          "Record 0", "Status キャンセルしました"}));
    // None of the calls that close a finished batch may come after a cancel, nor the counter of
    // the next file.
    EXPECT_FALSE(calls.contains("Count 2 / 3"));
    EXPECT_FALSE(calls.contains("Total 100"));
    EXPECT_FALSE(calls.contains("EnableControls 1"));
    EXPECT_FALSE(calls.contains("BringToFront"));
    EXPECT_FALSE(QFile::exists(Path("third-ran")));
    batch.Wait();
    EXPECT_TRUE(NoChildLeft());
    // The files the cancel kept from starting count as cancelled.
    const BatchEndedEvent ended = batch.Observer().Ended();
    EXPECT_EQ(ended.summary.end, BatchSummary::End::Cancelled);
    // The three are a.avi, whose step was running, and b.avi and c.avi, which never began. All of
    // them still get an entry in the record.
    EXPECT_EQ(ended.summary.cancelled, 3);
    EXPECT_EQ(ended.record.files.size(), 3);
}

TEST_F(BatchTest, TheEndCarriesTheCountsOnEveryWayOut)
{
    using End = BatchSummary::End;
    const QString started = Path("c-started");
    // The output of b is there already, so its step fails; the step of c hangs until the
    // cancel when a case asks for one.
    const QString create = FakeTool() + " \"--create=<%OutputFile%>.out\"";
    // The word "sh" after the script fills $0, so the input is $1 and the marker file $2. For
    // other names no pattern matches and the shell ends with success. With exec, sleep replaces
    // the shell, so no second process is left behind it.
    const QString hangOnC = "sh -c 'case \"$1\" in *c.avi) touch \"$2\"; exec sleep 30;; esac' sh "
                            "\"<%InputFile%>\" " +
                            Quoted(started);
    struct Case
    {
        const char* name;
        QStringList commands;
        QStringList files;
        End end;
        int converted, failed, cancelled;
    };
    // In the last case a passes both commands, b fails at the first because b.out exists, c hangs
    // in the second and d never starts: 1 converted, 1 failed and 2 cancelled.
    const Case cases[] = {
        {"one of three fails", {create}, {"a.avi", "b.avi", "c.avi"}, End::Finished, 2, 1, 0},
        {"no files", {create}, {}, End::Finished, 0, 0, 0},
        {"cancel in the third of four",
         {create, hangOnC},
         {"a.avi", "b.avi", "c.avi", "d.avi"},
         End::Cancelled,
         1,
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs left by the case before would make the create step fail, and an old c-started
        // would let the cancel go out before c's step runs.
        for (const char* name : {"a.out", "c.out", "d.out", "c-started"})
            QFile::remove(Path(name));
        WriteFile(Path("b.out"), "an earlier output");
        QStringList files;
        for (const QString& name : c.files)
            files.append(Source(name));
        RecordingView view;
        view.SetMode(1);
        view.m_folder = m_dir.path();
        view.m_formatNo = 4;
        BackgroundBatch batch(view, WriteCatalogue(m_dir.path(), 4, c.commands), Argv(files));
        if (c.end == End::Cancelled) {
            ASSERT_TRUE(WaitFor([&] { return QFile::exists(started); }));
            batch.Cancel(); // the cancel button
        }
        batch.Wait();

        // Started once, right after the busy state; ended once, after every other call.
        EXPECT_EQ(view.StartedAt(), QList<qsizetype>{1});
        // The positions count the calls made so far. Started at 1 means right after the first
        // call; ended at the size of the list means that no call came later.
        EXPECT_EQ(view.EndedAt(), QList<qsizetype>{view.Calls().size()});
        ASSERT_EQ(view.Summaries().size(), 1);
        const BatchSummary s = view.Summaries().constFirst();
        EXPECT_EQ(s.end, c.end);
        // Counts the files given, not the files begun: 4 in the cancelled case, the sum of 1, 1
        // and 2.
        EXPECT_EQ(s.files, c.files.size());
        EXPECT_EQ(s.converted, c.converted);
        EXPECT_EQ(s.failed, c.failed);
        EXPECT_EQ(s.cancelled, c.cancelled);
    }
    EXPECT_TRUE(NoChildLeft());
}

// The view hands out one choice per file, in order. Four files with four different modes show that
// a choice made for one file does not carry over to the next.
TEST_F(BatchTest, TheFolderModeIsReadAfreshForEveryFile)
{
    const QString catalogue = Catalogue({FakeEncoder() + " \"--create=<%OutputFile%>.out\""});
    QDir().mkpath(Path("chosen"));
    m_view.m_perFile = {Choice(0, "First"), Choice(1, Path("chosen")), Choice(2, "OnDesktop"),
                        Choice(-1, "ignored")};
    QDir().mkpath(Path("cwd"));
    const QString cwd = QDir::currentPath();
    // The last file has no mode and writes relative to the working folder, so that folder is moved
    // into the temporary one for the run.
    QDir::setCurrent(Path("cwd"));
    RunBatch(m_view, catalogue,
             Argv({Source("a.avi"), Source("b.avi"), Source("c.avi"), Source("d.avi")}));
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QFile::exists(Path("First/a.out")));
    EXPECT_TRUE(QFile::exists(Path("chosen/b.out")));
    EXPECT_TRUE(QFile::exists(QDir::homePath() + "/Desktop/OnDesktop/c.out"));
    // No mode: the output base path is empty, so the output lands as ".out" in the current
    // folder, not beside the source.
    EXPECT_TRUE(QFile::exists(Path("cwd/.out")));
    // Without a mode the title is not used either, so nothing named after d.avi may appear beside
    // it.
    EXPECT_FALSE(QFile::exists(Path("d.out")));
}

TEST_F(BatchTest, AFileWhoseChosenFolderIsEmptyOrRelativeFailsAndNothingLandsInTheRoot)
{
    // The folder stored for mode 1 may be empty or relative when a mode change during the
    // batch brings it; such a file fails with the reason, and the others still convert.
    const QString catalogue = Catalogue({FakeTool() + " \"--create=<%OutputFile%>.out\""});
    QDir().mkpath(Path("chosen"));
    QDir().mkpath(Path("cwd"));
    // Two unusable choices come before a good one, so the third file shows that the batch goes on
    // after both.
    m_view.m_perFile = {Choice(1, ""), Choice(1, "relative"), Choice(1, Path("chosen"))};
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(Path("cwd"));
    RunBatch(m_view, catalogue,
             Argv({Source("rm-empty-folder.avi"), Source("b.avi"), Source("c.avi")}));
    QDir::setCurrent(cwd);

    // An empty folder joined with a slash and the title would give a path in the root. The unusual
    // source name makes sure that a file found there could only come from this test.
    EXPECT_FALSE(QFile::exists("/rm-empty-folder.out"));
    EXPECT_FALSE(QFile::exists(Path("cwd/relative")));
    EXPECT_TRUE(QFile::exists(Path("chosen/c.out")));
    const QStringList statuses = m_view.Calls({"Status"});
    EXPECT_EQ(statuses.count("Status 保存先フォルダを指定してください。"), 2);
    EXPECT_EQ(statuses.last(), QStringLiteral("Status 完了! (2件失敗)"));
    // The failed files are counted like the others, so the counter still reaches the end.
    EXPECT_EQ(m_view.Calls({"Count"}).last(), QStringLiteral("Count 3 / 3"));
}

TEST_F(BatchTest, TheDesktopWithoutAHomeFailsThatFileAndTheBatchEndsAsUsual)
{
    // A change to the desktop mode during the batch, with no home folder known: that file
    // fails with the reason, the next one converts, and the window gets its controls back.
    const QString catalogue = Catalogue({FakeTool() + " \"--create=<%OutputFile%>.out\""});
    // Only the middle file needs a home folder. The files around it use mode 0, which depends on
    // the source alone.
    m_view.m_perFile = {Choice(0, "First"), Choice(2, "OnDesktop"), Choice(0, "Third")};
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    RunBatch(m_view, catalogue, Argv({Source("a.avi"), Source("b.avi"), Source("c.avi")}));
    // The environment is shared by the whole process, so HOME is put back before the checks and
    // not after them.
    qputenv("HOME", home);

    EXPECT_TRUE(QFile::exists(Path("First/a.out")));
    EXPECT_TRUE(QFile::exists(Path("Third/c.out")));
    const QStringList statuses = m_view.Calls({"Status"});
    EXPECT_EQ(statuses.count("Status 保存先フォルダを指定してください。"), 1);
    EXPECT_EQ(statuses.last(), QStringLiteral("Status 完了! (1件失敗)"));
    EXPECT_EQ(m_view.Calls({"EnableControls"}).last(), QStringLiteral("EnableControls 1"));
    ASSERT_EQ(m_view.Summaries().size(), 1);
    // A file that fails for want of a folder does not stop the batch: it still ends as finished,
    // with its summary given once.
    EXPECT_EQ(m_view.Summaries().last().end, BatchSummary::End::Finished);
}

TEST_F(BatchTest, AnErrorInsideTheRunnerStopsTheBatchAndCountsWhatWasNotConvertedAsFailed)
{
    // Something throws on the runner's thread as the second of three files starts (here the
    // observer; in the program, an allocation or a thread that cannot be made): the batch
    // ends as stopped, the window gets its controls back, and the log says why.
    const QString catalogue = Catalogue({FakeTool() + " \"--create=<%OutputFile%>.out\""});
    m_view.SetMode(0);
    m_view.m_folder = "out";
    PresentingObserver observer(m_view);
    // File numbers in events start at 0, so 1 is b.avi. By then a.avi has been converted, which
    // gives the error something to leave intact.
    observer.m_onFileStarted = [](const FileStartedEvent& e) {
        if (e.file == 1)
            throw std::runtime_error("no memory left");
    };
    const BatchSummary summary = RunBatch(
        m_view, catalogue, Argv({Source("a.avi"), Source("b.avi"), Source("c.avi")}), &observer);

    EXPECT_EQ(summary.end, BatchSummary::End::Stopped);
    EXPECT_EQ(summary.converted, 1);
    // Both b, whose start threw, and c, which was never reached, count as failed. Nothing counts
    // as cancelled, since no cancel was asked for.
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(summary.cancelled, 0);
    EXPECT_TRUE(QFile::exists(Path("out/a.out")));
    EXPECT_FALSE(QFile::exists(Path("out/c.out")));
    // The controls come back, but unlike a finished batch this one does not bring the window to
    // the front: EnableControls is the last call.
    EXPECT_EQ(m_view.Calls().last(3),
              (QStringList{"Status 完了! (2件失敗)", "Record 2", "EnableControls 1"}));
    EXPECT_EQ(observer.Ended().error, QStringLiteral("no memory left"));
    const QString record = m_view.Record();
    // The two files carry different reasons: b names the error itself, while c only says that an
    // internal error kept it from being converted.
    EXPECT_TRUE(record.contains("理由: 内部エラー: no memory left")) << record.toStdString();
    EXPECT_TRUE(record.contains("理由: 内部エラーのため変換されませんでした"))
        << record.toStdString();
    EXPECT_TRUE(NoChildLeft());
}

// At 4 of 10 seconds the report must say 40 percent and 6 seconds left. The time left is media
// time and is not divided by the speed, which would give 2.4.
TEST_F(BatchTest, ProgressCarriesTheEncodersSpeedAndTheMediaTimeLeft)
{
    const QString catalogue =
        Catalogue({FakeEncoder() + " '--err=Duration: 00:00:10.00\\n' --drained"
                                   " '--err=frame=1 size=1kB time=00:00:04.00 bitrate=1k "
                                   "speed=2.5x    \\r' --sleep=600"});
    m_view.SetMode(0);
    PresentingObserver observer(m_view);
    RunBatch(m_view, catalogue, Argv({Source("a.avi")}), &observer);
    const QList<ProgressEvent> reports = observer.ProgressEvents();
    // Guards the calls to last() below, which must not be made on an empty list.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().percent, 40);
    EXPECT_DOUBLE_EQ(reports.last().speed, 2.5);
    EXPECT_DOUBLE_EQ(reports.last().mediaLeft, 6.0);
}

// Mode 0 is usable whatever HOME holds. Mode 1 needs an absolute path, so "./out" is refused like
// "out". Mode 2 needs HOME to be an absolute path: unset, empty and relative values are all
// refused.
TEST(IsUsableSaveFolder, NeedsAnAbsoluteChosenFolderAndAKnownDesktop)
{
    const QByteArray home = qgetenv("HOME");
    const struct
    {
        int mode;
        const char* folder;
        const char* home; // HOME during the check; nullptr: unset
        bool usable;
    } cases[] = {
        {0, "", "/home/u", true},     {0, "Converted", nullptr, true},
        {1, "/out", "/home/u", true}, {1, "", "/home/u", false},
        {1, "out", "/home/u", false}, {1, "./out", "/home/u", false},
        {2, "", "/home/u", true},     {2, "Converted", nullptr, false},
        {2, "Converted", "", false},  {2, "Converted", "relative", false},
    };
    for (const auto& c : cases) {
        // An unset variable and an empty one are separate cases, so a null pointer removes HOME
        // while "" sets it to an empty value.
        if (c.home)
            qputenv("HOME", c.home);
        else
            qunsetenv("HOME");
        EXPECT_EQ(IsUsableSaveFolder(Choice(c.mode, QString::fromUtf8(c.folder))), c.usable)
            << c.mode << " '" << c.folder << "' HOME=" << (c.home ? c.home : "(unset)");
    }
    // The loop leaves HOME as its last case set it, and later tests in this process look up the
    // home folder.
    qputenv("HOME", home);
}

} // namespace
