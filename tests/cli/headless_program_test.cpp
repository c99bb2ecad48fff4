// The headless batch as a user runs it: the real programs (the window program, which hands the
// modes without a window to reelmorph-cli, and reelmorph-cli itself), the real ffmpeg, no
// display.
#include "engine/qt_print.h"
#include "support/paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::WaitFor;

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Codec and duration of the first audio stream, as ffprobe reports them.
std::pair<QString, double> ProbeAudio(const QString& path)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name:format=duration", "-of", "json", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {QString(), 0.0};
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonArray streams = root["streams"].toArray();
    return {streams.isEmpty() ? QString() : streams[0].toObject()["codec_name"].toString(),
            root["format"].toObject()["duration"].toString().toDouble()};
}

bool MakeTone(const QString& path, int seconds)
{
    QProcess p;
    p.start("ffmpeg",
            {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds), "-c:a",
             "flac", path});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The pids of live processes whose command line mentions `text`.
QList<qint64> ProcessesMentioning(const QString& text)
{
    QList<qint64> pids;
    const QByteArray needle = text.toUtf8();
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid())
            continue;
        QFile f("/proc/" + entry + "/cmdline");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            continue; // a zombie runs nothing
        if (f.readAll().contains(needle))
            pids.append(pid);
    }
    return pids;
}

void StartWithoutDisplay(QProcess& p, const QString& program, const QStringList& args,
                         const QString& cwd)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(program, args);
}

// Waits for the end of `p`; a program that crashed or did not end has exit code -1.
ProgramRun Finish(QProcess& p)
{
    ProgramRun run;
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// What a process of the command line must never load: the GUI toolkit, D-Bus and X.
const QRegularExpression kDisplayLibrary(
    "lib(Qt6(Gui|Widgets|DBus|Svg|XcbQpa|OpenGL)|X11|X[a-z]+|xcb|xkbcommon|dbus-1|GL|EGL|"
    "wayland)[^/\\s]*\\.so");

// The display libraries among the shared objects mapped by process `pid`.
QStringList DisplayLibrariesMappedBy(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (kDisplayLibrary.match(QString::fromUtf8(line)).hasMatch())
            found.append(QString::fromUtf8(line));
    return found;
}

// The parameter names the program run, both copied into one folder.
class HeadlessProgram : public ::testing::TestWithParam<const char*>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString app = s_dir->filePath("app");
        QDir().mkpath(app);
        // The program reads Transcoding.ini and setting.ini beside itself: a private copy. The
        // window program finds reelmorph-cli beside itself too.
        QFile::copy(testsupport::ProgramPath(), app + "/reelmorph");
        QFile::copy(testsupport::CliProgramPath(), app + "/reelmorph-cli");
        const QString helpers = testsupport::HelpersDir();
        WriteText(app + "/Transcoding.ini",
                  "[Item0]\nTitle=音声 >> MP3\n"
                  "Command0=ffmpeg -nostdin -hide_banner -n -i \"<%InputFile%>\" -vn -c:a "
                  "libmp3lame -b:a 32k \"<%OutputFile%>.mp3\"\n"
                  "[Item1]\nTitle=音声 >> Opus\n"
                  "Command0=ffmpeg -nostdin -hide_banner -n -i \"<%InputFile%>\" -vn -c:a "
                  "libopus -b:a 24k \"<%OutputFile%>.opus\"\n"
                  "[Item2]\nTitle=Same\nCommand0=true\n"
                  "[Item3]\nTitle=Same\nCommand0=true\n"
                  // Fails the file when another file with the same output base is running.
                  "[Item4]\nTitle=Check >> Overlap\n"
                  "Command0=" +
                      helpers +
                      "/fake_tool --record=\"<%OutputFile%>.record\" "
                      "--create=\"<%OutputFile%>.running\" --sleep=300 \"<%InputFile%>\"\n"
                      "Command1=rm \"<%OutputFile%>.running\"\n"
                      // Reads its input at real-time speed: a conversion that lasts.
                      "[Item5]\nTitle=Slow\n"
                      "Command0=ffmpeg -nostdin -hide_banner -n -re -i \"<%InputFile%>\" -c:a "
                      "pcm_s16le \"<%OutputFile%>.wav\"\n");
        s_settings = "[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\nSaveFolderCreate=Converted\n"
                     "CheckUpdate=0\n";
        WriteText(app + "/setting.ini", s_settings);

        for (int n = 1; n <= 5; ++n)
            s_bToneOk = MakeTone(s_dir->filePath(QStringLiteral("tone%1.flac").arg(n)), n);
        s_bToneOk = s_bToneOk && MakeTone(s_dir->filePath("long.flac"), 60);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_bToneOk) << "ffmpeg could not make the sources";
        ASSERT_TRUE(QFile::exists(Program()));
    }
    void TearDown() override
    {
        // The program never writes setting.ini, not even its defaults.
        EXPECT_EQ(ReadText(s_dir->filePath("app/setting.ini")), s_settings);
        EXPECT_FALSE(QFile::exists(QDir::homePath() + "/.config/Reelmorph/setting.ini"));
    }

    static void WriteText(const QString& path, const QString& text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    }
    static QString ReadText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString Program() const { return s_dir->filePath(QStringLiteral("app/") + GetParam()); }
    // The last batch record of the log the window writes too.
    static QString LogTail()
    {
        const QString log =
            ReadText(qEnvironmentVariable("XDG_STATE_HOME") + "/Reelmorph/reelmorph.log");
        // Each record ends with an empty line.
        const QStringList records = log.split("\n\n", Qt::SkipEmptyParts);
        return records.isEmpty() ? QString() : records.last();
    }

    // A copy of a source in this test's own folder.
    QString Source(const QString& name, const QString& as = QString())
    {
        const QString path = m_work.filePath(as.isEmpty() ? name : as);
        QDir().mkpath(QFileInfo(path).path());
        QFile::copy(s_dir->filePath(name), path);
        return path;
    }

    // Starts the program with no display in its environment and nothing of the GUI toolkit.
    void Start(QProcess& p, const QStringList& args, const QString& cwd = QString(),
               const QString& program = QString())
    {
        StartWithoutDisplay(p, program.isEmpty() ? Program() : program, args,
                            cwd.isEmpty() ? m_work.path() : cwd);
    }
    ProgramRun RunProgram(const QStringList& args, const QString& cwd = QString())
    {
        QProcess p;
        Start(p, args, cwd);
        return Finish(p);
    }
    // A shell runs `script` with the program as $0: for globs and bytes a QProcess cannot pass.
    ProgramRun RunShell(const QString& script)
    {
        QProcess p;
        Start(p, {"-c", script, Program()}, QString(), "/bin/sh");
        return Finish(p);
    }

    static QTemporaryDir* s_dir;
    static QString s_settings;
    static bool s_bToneOk;
    QTemporaryDir m_work;
};

QTemporaryDir* HeadlessProgram::s_dir = nullptr;
QString HeadlessProgram::s_settings;
bool HeadlessProgram::s_bToneOk = false;

TEST_P(HeadlessProgram, ConvertsWithTheFormatGivenByIdTitleOrSaved)
{
    const struct
    {
        QStringList args;
        QString output;
        QString codec;
    } cases[] = {
        {{"--format", "1"}, "Converted/tone1.opus", "opus"},
        {{"--format", "音声 >> Opus"}, "Converted/tone1.opus", "opus"},
        {{"--format=音声 >> MP3"}, "Converted/tone1.mp3", "mp3"},
        {{}, "Converted/tone1.mp3", "mp3"}, // the saved format, 0
    };
    for (const auto& c : cases) {
        QTemporaryDir dir(m_work.filePath("case-XXXXXX"));
        const QString source = dir.filePath("tone1.flac");
        QFile::copy(s_dir->filePath("tone1.flac"), source);
        const ProgramRun run = RunProgram(QStringList{"--convert"} + c.args + QStringList{source});
        EXPECT_EQ(run.exitCode, 0) << c.args.join(' ').toStdString() << run.err.toStdString();
        EXPECT_EQ(ProbeAudio(dir.filePath(c.output)).first, c.codec)
            << c.args.join(' ').toStdString();
    }
}

TEST_P(HeadlessProgram, PutsOutputsWhereTheModeSays)
{
    const QString desktop = QDir::homePath() + "/Desktop";
    const struct
    {
        QStringList args;
        QString expected; // relative to the work folder unless absolute
    } cases[] = {
        {{"--same-folder", "Sub"}, "src/Sub/tone1.mp3"},
        {{"--same-folder", ""}, "src/tone1.mp3"},
        {{"--folder", "out"}, "out/tone1.mp3"}, // relative: from the current folder
        {{"--folder", m_work.filePath("abs")}, "abs/tone1.mp3"},
        {{"--desktop", "Sub"}, desktop + "/Sub/tone1.mp3"},
    };
    QDir(m_work.path()).mkpath("out");
    QDir(m_work.path()).mkpath("abs");
    for (const auto& c : cases) {
        const QString source = Source("tone1.flac", "src/tone1.flac");
        // A relative source is taken from the current folder too.
        const ProgramRun run =
            RunProgram(QStringList{"--convert"} + c.args + QStringList{"src/tone1.flac"});
        EXPECT_EQ(run.exitCode, 0) << c.args.join(' ').toStdString() << run.err.toStdString();
        const QString expected =
            c.expected.startsWith('/') ? c.expected : m_work.filePath(c.expected);
        EXPECT_EQ(ProbeAudio(expected).first, "mp3") << expected.toStdString();
        QFile::remove(expected);
        QFile::remove(source);
    }
}

TEST_P(HeadlessProgram, WithoutADesktopFolderEachFileFailsWithItsReasonAndTheBatchGoesOn)
{
    // As in the window: no home folder, so no desktop; each file says why, none is lost.
    Source("tone1.flac", "src/tone1.flac");
    Source("tone2.flac", "src/tone2.flac");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "");
    const ProgramRun run = RunProgram(
        {"--convert", "--jobs", "2", "--desktop", "Sub", "--", "src/tone1.flac", "src/tone2.flac"});
    qputenv("HOME", home);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QStringLiteral("FAILED")), 2) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QStringLiteral("保存先フォルダを指定してください。")), 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("2 file(s): 0 converted, 2 failed")))
        << run.err.toStdString();
    EXPECT_EQ(LogTail().count(QStringLiteral("[失敗]")), 2) << LogTail().toStdString();
}

TEST_P(HeadlessProgram, ThreeJobsConvertEveryFileOnceAndRight)
{
    QStringList sources;
    for (int n = 5; n >= 1; --n)
        sources.append(Source(QStringLiteral("tone%1.flac").arg(n)));
    QDir(m_work.path()).mkpath("out");
    const ProgramRun ok =
        RunProgram(QStringList{"--convert", "--jobs", "3", "--folder", "out"} + sources);
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    for (int n = 1; n <= 5; ++n) {
        const auto [codec, duration] =
            ProbeAudio(m_work.filePath(QStringLiteral("out/tone%1.mp3").arg(n)));
        EXPECT_EQ(codec, "mp3") << n;
        // Each output has its own source's length (MP3 adds a few frames of padding).
        EXPECT_GE(duration, n - 0.05) << n;
        EXPECT_LT(duration, n + 0.3) << n;
        const QString name = QStringLiteral("tone%1.flac").arg(n);
        // Standard error is not a terminal here: one line at the start, one at the end.
        EXPECT_EQ(ok.err.count(QRegularExpression("\\] started +\\S*/" + name + "\n")), 1)
            << ok.err.toStdString();
        EXPECT_EQ(ok.err.count(QRegularExpression("\\] converted +\\S*/" + name + " ")), 1);
    }
    EXPECT_TRUE(ok.err.contains("5 file(s): 5 converted")) << ok.err.toStdString();
}

TEST_P(HeadlessProgram, FilesWithOneOutputBaseNeverRunTogether)
{
    // x.mp4, x.mov and x.mkv all write x.* in one folder; y runs beside them.
    QStringList sources;
    for (const char* name : {"x.mp4", "x.mov", "y.mp4", "x.mkv"})
        sources.append(Source("tone1.flac", name));
    QDir(m_work.path()).mkpath("out");
    const ProgramRun run = RunProgram(
        QStringList{"--convert", "--format", "4", "--jobs", "3", "--folder", "out"} + sources);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Every file ran exactly once: each recorded its own input.
    QFile record(m_work.filePath("out/x.record"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray recorded = record.readAll();
    for (const char* name : {"x.mp4", "x.mov", "x.mkv"})
        EXPECT_EQ(recorded.count(m_work.filePath(name).toUtf8()), 1) << name;
    EXPECT_TRUE(QFile::exists(m_work.filePath("out/y.record")));
}

TEST_P(HeadlessProgram, ExitStatusSaysWhatHappened)
{
    const QString good = Source("tone1.flac");
    const QString broken = m_work.filePath("broken.flac");
    WriteText(broken, "this is not audio");
    const struct
    {
        QStringList args;
        int exitCode;
        const char* message; // part of standard error
    } cases[] = {
        {{"--convert", "--same-folder", "a", good}, 0, "1 converted"},
        {{"--convert", "--same-folder", "b", good, broken}, 1, "1 failed"},
        {{"--convert", "--format", "9", good}, 2, "no format \"9\""},
        {{"--convert", "--format", "Same", good}, 2, "IDs 2, 3"},
        {{"--convert"}, 2, "no files"},
        {{"--convert", "--bogus", good}, 2, "bogus"},
        {{"--convert", "--jobs", "x", good}, 2, "--jobs"},
        {{"--convert", "--jobs", "100000", good}, 2, "at most 64"},
        {{"--convert", "--same-folder", "/tmp/x", good}, 2, "not the full path"},
        {{"--convert", "--folder", "nowhere", good}, 2, "does not exist"},
        {{good, "--jobs", "2"}, 2, "--convert"},
        // A single-dash word is never an option of the GUI toolkit here: no window is started.
        {{"--convert", "--format", "0", "-dash.flac"}, 2, "'-dash.flac' (a file whose name"},
        {{"-dash.flac", "--convert", good}, 2, "goes after '--'"},
        {{"--list-formats", "-platform", "offscreen"}, 2, "platform"},
        {{"--version", "-display", ":0"}, 2, "display"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        if (c.exitCode == 1) { // the reason reaches the console and the log
            EXPECT_TRUE(LogTail().contains("[失敗] " + broken)) << LogTail().toStdString();
        }
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString() << "\n"
            << run.err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.endsWith("Try 'reelmorph --help'.\n")) << run.err.toStdString();
        }
    }
}

TEST_P(HeadlessProgram, ListsFormatsAndAnswersHelpAndVersion)
{
    const ProgramRun list = RunProgram({"--list-formats"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "0\t音声 >> MP3\n1\t音声 >> Opus\n2\tSame\n3\tSame\n"
                        "4\tCheck >> Overlap\n5\tSlow\n");
    const ProgramRun help = RunProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--convert") && help.out.contains("--jobs"));
    const ProgramRun version = RunProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "reelmorph 1.4\n");

    // Output that never arrived is no success: a script must not go on with half a list.
    for (const char* mode : {"--help", "--version", "--list-formats"}) {
        for (const char* redirect : {"> /dev/full", ">&-"}) {
            const ProgramRun run = RunShell(QStringLiteral("\"$0\" %1 %2").arg(mode, redirect));
            EXPECT_EQ(run.exitCode, 1) << mode << redirect;
            EXPECT_TRUE(run.err.startsWith("reelmorph: cannot write the output: "))
                << mode << redirect << ": " << run.err.toStdString();
        }
    }
}

TEST_P(HeadlessProgram, NamesWhatIsWrongWithTheCatalogue)
{
    // The user's own catalogue wins over the one beside the program.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Reelmorph";
    const QString path = folder + "/Transcoding.ini";
    QDir().mkpath(folder);
    const QString good = Source("tone1.flac");
    const QString overlong = "[Item0]\nTitle=Long\nCommand0=true " + QString(9000, 'x') + "\n";
    const struct
    {
        QString text;
        int listExit;
        QString listMessage; // part of --list-formats' standard error
        int convertExit;
        QString convertMessage;
    } cases[] = {
        {"", 2, "the catalogue " + path + " has no format: the file is empty", 2,
         "the file is empty"},
        {QString(8, QChar(0)) + "\x01[Item0]\nTitle=A\n" + QString(8, QChar(0)), 2,
         path + " has no format: it is not a text file", 2, "not a text file"},
        {"[Options]\nA=1\n", 2, "no section [Item0] to [Item99] has a Title", 2,
         "no section [Item0]"},
        {"[Item0]\nTitle=A\nCommand0=true\n[Foo]\n[ITEM0]\nTitle=B\n", 0,
         path + ":4: [Foo] is not a format section", 0, ""},
        {"[Item0]\nTitle=A\nCommand0=true\n[ITEM0]\nTitle=B\n", 0,
         path + ":4: [ITEM0] is given again (first on line 1)", 0, ""},
        {overlong, 0, "", 2,
         "Command0 of [Item0] in " + path +
             " is 9005 characters long; the catalogue reader "
             "takes at most 8195"},
    };
    for (const auto& c : cases) {
        WriteText(path, c.text);
        const ProgramRun list = RunProgram({"--list-formats"});
        EXPECT_EQ(list.exitCode, c.listExit) << c.text.left(40).toStdString();
        EXPECT_TRUE(list.err.contains(c.listMessage)) << c.text.left(40).toStdString() << "\n"
                                                      << list.err.toStdString();
        const ProgramRun convert =
            RunProgram({"--convert", "--format", "0", "--same-folder", "out", good});
        EXPECT_EQ(convert.exitCode, c.convertExit) << c.text.left(40).toStdString() << "\n"
                                                   << convert.err.toStdString();
        EXPECT_TRUE(convert.err.contains(c.convertMessage)) << c.text.left(40).toStdString() << "\n"
                                                            << convert.err.toStdString();
    }
    QFile::remove(path);
}

TEST_P(HeadlessProgram, SigtermCancelsAndLeavesNoChild)
{
    const QStringList sources = {Source("long.flac", "one.flac"), Source("long.flac", "two.flac")};
    QProcess p;
    Start(p, QStringList{"--convert", "--format", "5", "--jobs", "2", "--same-folder", "out"} +
                 sources);
    ASSERT_TRUE(p.waitForStarted());
    // Both conversions running, each with its output begun.
    ASSERT_TRUE(WaitFor([&] { return ProcessesMentioning(m_work.path() + "/out/").size() == 2; }))
        << "ffmpeg did not start";
    ASSERT_TRUE(WaitFor([&] {
        return QFile::exists(m_work.filePath("out/one.wav")) &&
               QFile::exists(m_work.filePath("out/two.wav"));
    }));

    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains("2 cancelled")) << err.toStdString();
    EXPECT_TRUE(err.contains("reelmorph: cancelling")) << err.toStdString();
    EXPECT_FALSE(err.contains("reelmorph: reelmorph:")) << err.toStdString();
    EXPECT_TRUE(WaitFor([&] { return ProcessesMentioning(m_work.path()).isEmpty(); }));
    // The half-written outputs are gone, and the log keeps the batch's record.
    EXPECT_FALSE(QFile::exists(m_work.filePath("out/one.wav")));
    EXPECT_FALSE(QFile::exists(m_work.filePath("out/two.wav")));
    const QString log = LogTail();
    EXPECT_TRUE(log.contains("[キャンセル] " + sources[0])) << log.toStdString();
    EXPECT_TRUE(log.contains("[キャンセル] " + sources[1])) << log.toStdString();
}

TEST_P(HeadlessProgram, TakesNamesAsBytesAndRefusesAFifo)
{
    // A name that is not UTF-8, a FIFO that would block the step reading it, and an ordinary
    // file after them.
    const QByteArray folder = m_work.path().toUtf8() + '/';
    ASSERT_EQ(::rename(Source("tone1.flac", "plain.flac").toUtf8().constData(),
                       (folder + "odd\xff\xfe.flac").constData()),
              0);
    ASSERT_EQ(::mkfifo((folder + "pipe.flac").constData(), 0600), 0);
    Source("tone2.flac");
    QDir(m_work.path()).mkpath("out");

    // QProcess takes its arguments as text, so a shell passes the odd bytes on.
    QProcess p;
    Start(p,
          {"-c",
           "exec \"$0\" --convert --jobs 2 --folder out \"$(printf 'odd\\377\\376.flac')\" "
           "pipe.flac tone2.flac",
           Program()},
          QString(), "/bin/sh");
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("pipe.flac: 通常のファイルではありません")) << err.toStdString();
    EXPECT_EQ(::access((folder + "out/odd\xff\xfe.mp3").constData(), F_OK), 0);
    EXPECT_EQ(ProbeAudio(m_work.filePath("out/tone2.mp3")).first, "mp3");
}

TEST_P(HeadlessProgram, AFolderStandsForItsMediaFilesAndWhatIsMissingIsRefusedFirst)
{
    Source("tone1.flac", "album/tone1.flac");
    Source("tone2.flac", "album/disc 10/tone2.flac");
    Source("tone3.flac", "album/disc 9/tone3.flac");
    Source("tone4.flac", "album/.hidden/tone4.flac");
    WriteText(m_work.filePath("album/notes.txt"), "notes");
    QDir(m_work.path()).mkpath("texts");
    WriteText(m_work.filePath("texts/notes.txt"), "notes");
    QDir(m_work.path()).mkpath("out");
    const QString logBefore = LogTail();

    const ProgramRun run =
        RunProgram({"--convert", "--folder", "out", "--", "album", "missing.flac", "texts"});
    // The missing file counts as not converted; the others are.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // The reason is the system's own, in the locale's language.
    EXPECT_TRUE(run.err.contains(QRegularExpression(
        "reelmorph: " + QRegularExpression::escape(m_work.filePath("missing.flac")) + ": \\S.*\n")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("reelmorph: " + m_work.filePath("texts") +
                                 ": no video or audio file in this folder\n"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("3 file(s): 3 converted")) << run.err.toStdString();
    // The tree is kept under the folder's name, in natural order.
    for (const char* output :
         {"out/album/tone1.mp3", "out/album/disc 9/tone3.mp3", "out/album/disc 10/tone2.mp3"})
        EXPECT_EQ(ProbeAudio(m_work.filePath(output)).first, "mp3") << output;
    EXPECT_FALSE(QFileInfo::exists(m_work.filePath("out/album/.hidden")));
    const QString log = LogTail();
    EXPECT_TRUE(log.contains("(3件)")) << log.toStdString();
    EXPECT_LT(log.indexOf("disc 9/tone3.flac"), log.indexOf("disc 10/tone2.flac"));
    EXPECT_FALSE(log.contains("missing.flac"));

    // Nothing left to convert: no batch at all.
    const ProgramRun none =
        RunProgram({"--convert", "--folder", "out", "--", "gone.flac", "texts"});
    EXPECT_EQ(none.exitCode, 1) << none.err.toStdString();
    EXPECT_TRUE(none.err.contains(m_work.filePath("gone.flac") + ": ")) << none.err.toStdString();
    EXPECT_FALSE(none.err.contains("file(s)")) << none.err.toStdString();
    EXPECT_EQ(LogTail(), log);
    EXPECT_NE(log, logBefore);
}

TEST_P(HeadlessProgram, AFileNamedWithADashConvertsAfterDoubleDash)
{
    Source("tone1.flac", "-dash.flac");
    Source("tone2.flac");
    QDir(m_work.path()).mkpath("out");
    QDir(m_work.path()).mkpath("out2");
    // The README's form: "--", then the glob.
    const ProgramRun run = RunShell("exec \"$0\" --convert --folder out -- *.flac");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ProbeAudio(m_work.filePath("out/-dash.mp3")).first, "mp3");
    EXPECT_EQ(ProbeAudio(m_work.filePath("out/tone2.mp3")).first, "mp3");

    // Without "--" the name reads as an option: a usage error, and nothing is converted.
    const ProgramRun refused = RunShell("exec \"$0\" --convert --folder out2 *.flac");
    EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("'-dash.flac'")) << refused.err.toStdString();
    EXPECT_TRUE(QDir(m_work.filePath("out2")).isEmpty());
}

TEST_P(HeadlessProgram, TheBatchProcessLoadsNoDisplayLibrary)
{
    const QString source = Source("long.flac", "one.flac");
    QProcess p;
    Start(p, {"--convert", "--format", "5", "--same-folder", "out", source});
    ASSERT_TRUE(p.waitForStarted());
    const pid_t pid = pid_t(p.processId());
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !ProcessesMentioning(m_work.path() + "/out/").isEmpty(); }, 20000))
        << "ffmpeg did not start";

    // The process that was started runs the batch itself: the window program has become the
    // command line program (same pid), and neither maps a library of the desktop.
    char exe[4096] = {};
    const ssize_t n =
        ::readlink(QStringLiteral("/proc/%1/exe").arg(pid).toUtf8().constData(), exe, sizeof exe);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(QByteArray(exe, int(n)).endsWith("/app/reelmorph-cli")) << exe;
    EXPECT_EQ(DisplayLibrariesMappedBy(pid), QStringList());

    ::kill(pid, SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, HeadlessProgram, ::testing::Values("reelmorph", "reelmorph-cli"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("Window") : std::string("Cli");
                         });

TEST(CommandLineProgram, LinksNoDisplayLibrary)
{
    QProcess ldd;
    ldd.start("ldd", {testsupport::CliProgramPath()});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    ASSERT_EQ(ldd.exitCode(), 0);
    const QString out = QString::fromUtf8(ldd.readAllStandardOutput());
    EXPECT_TRUE(out.contains("libQt6Core.so")) << out.toStdString();
    QStringList display;
    for (const QString& line : out.split('\n'))
        if (kDisplayLibrary.match(line).hasMatch() || line.contains("libQt6Network"))
            display.append(line.trimmed());
    // Qt Core and the core library only: the README names its packages for a render node.
    EXPECT_EQ(display, QStringList()) << out.toStdString();
}

TEST(CommandLineProgram, TheWindowProgramAloneStillRunsTheModesWithoutAWindow)
{
    // A copy of the window program without reelmorph-cli beside it.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(testsupport::ProgramPath(), dir.filePath("reelmorph")));
    QFile catalogue(dir.filePath("Transcoding.ini"));
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("[Item7]\nTitle=A >> B\nCommand0=true\n");
    catalogue.close();

    QProcess list;
    StartWithoutDisplay(list, dir.filePath("reelmorph"), {"--list-formats"}, dir.path());
    const ProgramRun listed = Finish(list);
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, "7\tA >> B\n");

    QProcess dash;
    StartWithoutDisplay(dash, dir.filePath("reelmorph"), {"--convert", "-dash.flac"}, dir.path());
    const ProgramRun refused = Finish(dash);
    EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("'-dash.flac'")) << refused.err.toStdString();
}

} // namespace
