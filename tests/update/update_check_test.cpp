#include "http_test_server.h"
#include "update/update_checker.h"
#include "update/update_interval.h"
#include "update_fakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

namespace {

const QString kNoticeText = QStringLiteral("新しいバージョン 2.0 を公開しました。\n"
                                           "変換の速度が上がり、新しい形式にも対応しました。\n"
                                           "ダウンロードのページを開きますか？");
const QString kPage = QStringLiteral("https://reelmorph.example.org/download/");

// `text` in `charset`, through iconv; Qt's encoders may lack the legacy Japanese ones.
QByteArray Encode(const QString& text, const char* charset)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == size_t(-1))
        return {};
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

QString VersionText(const QString& version, const QString& eol = "\n")
{
    QString text = kNoticeText;
    text.replace("\n", eol);
    return version + eol + kPage + eol + text;
}

QDateTime FixedNow()
{
    return QDateTime(QDate(2010, 11, 5), QTime(10, 20, 30));
}

// One check against the test server, with the window and the settings faked.
struct CheckRun
{
    explicit CheckRun(const TestHttpServer::Reply& reply, bool answerYes = true) : notice(answerYes)
    {
        server.SetReply("/reelmorph.txt", reply);
        data->lastCheck = "2010/10/05 09:00:00";
        options.versionFileUrl = QUrl(server.Url("/reelmorph.txt"));
        options.transferTimeout = std::chrono::milliseconds(500);
        options.now = &FixedNow;
    }
    int Run() { return RunUpdateCheck(notice, FakeSettings(data), options); }

    TestHttpServer server;
    FakeUpdateNotice notice;
    std::shared_ptr<FakeSettingsData> data = std::make_shared<FakeSettingsData>();
    UpdateCheckOptions options;
};

TestHttpServer::Reply Ok(const QByteArray& body)
{
    return {TestHttpServer::Response(200, body), false};
}

TEST(UpdateCheck, DecodesVersionFileInEveryDetectableCharset)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        QString expectText;
    };
    const QString text = VersionText("2.0");
    const QByteArray utf16 =
        QByteArray("\xFF\xFE", 2) +
        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const Case cases[] = {
        {"UTF-8", text.toUtf8(), kNoticeText},
        {"Shift_JIS", Encode(text, "SHIFT_JIS"), kNoticeText},
        {"EUC-JP", Encode(text, "EUC-JP"), kNoticeText},
        {"UTF-16 with BOM", utf16, kNoticeText},
        {"CRLF line ends", VersionText("2.0", "\r\n").toUtf8(),
         QString(kNoticeText).replace("\n", "\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.body.isEmpty());
        CheckRun run(Ok(c.body));
        EXPECT_EQ(run.Run(), 1);
        EXPECT_EQ(run.notice.Notices(), QStringList{c.expectText});
        EXPECT_EQ(run.notice.Opened(), QStringList{kPage});
        EXPECT_EQ(run.data->lastCheck, "2010/11/05 10:20:30");
    }
}

TEST(UpdateCheck, NotifiesOnlyOfAHigherVersionButAlwaysRecordsAFinishedTransfer)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        QStringList expectNotices;
    };
    const Case cases[] = {
        {"higher", VersionText("1.41").toUtf8(), {kNoticeText}},
        {"equal", VersionText("1.4").toUtf8(), {}},
        {"lower", VersionText("1.3").toUtf8(), {}},
        {"1.10 reads as 1.1", VersionText("1.10").toUtf8(), {}},
        {"1.5 beta", VersionText("1.5 beta").toUtf8(), {kNoticeText}},
        {"first line not a number", VersionText("version two").toUtf8(), {}},
        {"final line feed with nothing after", "2.0\nhttps://reelmorph.example.org/\n", {""}},
        {"one line feed only", "2.0\nhttps://reelmorph.example.org/", {}},
        {"empty body", "", {}},
        {"binary that is no text", QByteArray("\x00\xff\x01\xfe\x80\x81\x00\x9f", 8), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRun run(Ok(c.body));
        EXPECT_EQ(run.Run(), c.expectNotices.isEmpty() ? 0 : 1);
        EXPECT_EQ(run.notice.Notices(), c.expectNotices);
        EXPECT_EQ(run.data->writes, 1);
        EXPECT_EQ(run.data->lastCheck, "2010/11/05 10:20:30");
    }
}

TEST(UpdateCheck, ErrorPageIsParsedLikeAnyBody)
{
    CheckRun run({TestHttpServer::Response(404, VersionText("2.0").toUtf8()), false});
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.notice.Notices(), QStringList{kNoticeText});

    CheckRun page({TestHttpServer::Response(404, "<html><body>Not Found</body></html>"), false});
    EXPECT_EQ(page.Run(), 0);
    EXPECT_EQ(page.data->writes, 1);
}

TEST(UpdateCheck, ReadsTheWholeBodyNotOnlyTheFirstChunk)
{
    // The version and the address come first; the notice text follows a moment later.
    const QByteArray first = ("2.0\n" + kPage + "\n").toUtf8();
    CheckRun run({TestHttpServer::Response(200, first, false), false, kNoticeText.toUtf8()});
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.notice.Notices(), QStringList{kNoticeText});
}

TEST(UpdateCheck, BodyOverTheCapIsNoVersionFile)
{
    const QByteArray huge = VersionText("2.0").toUtf8() + QByteArray(10 * 1024 * 1024, 'x');
    for (bool length : {true, false}) {
        SCOPED_TRACE(length ? "with Content-Length" : "ended by closing");
        CheckRun run({TestHttpServer::Response(200, huge, length), false});
        run.options.transferTimeout = std::chrono::seconds(20);
        EXPECT_EQ(run.Run(), 0);
        EXPECT_TRUE(run.notice.Notices().isEmpty());
        EXPECT_EQ(run.data->writes, 1) << "the server did answer";
    }
    // A body of exactly the cap is still read, one byte more is not.
    QByteArray body = VersionText("2.0").toUtf8();
    body += QByteArray(kMaxVersionFileBytes - body.size(), 'x');
    CheckRun atCap(Ok(body));
    EXPECT_EQ(atCap.Run(), 1);
    CheckRun overCap(Ok(body + "x"));
    EXPECT_EQ(overCap.Run(), 0);
    EXPECT_EQ(overCap.data->writes, 1);
}

TEST(UpdateCheck, NoAnswerLeavesEverythingAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<QUrl(CheckRun&)> url;
        bool reachesVersionFile;
    };
    const Case cases[] = {
        {"server never answers",
         [](CheckRun& run) {
             run.server.SetReply("/reelmorph.txt", {QByteArray(), true});
             return QUrl(run.server.Url("/reelmorph.txt"));
         },
         true},
        {"server keeps sending a byte at a time",
         [](CheckRun& run) {
             run.server.SetReply("/reelmorph.txt",
                                 {TestHttpServer::Response(200, VersionText("2.0").toUtf8(), false),
                                  false,
                                  {},
                                  true});
             return QUrl(run.server.Url("/reelmorph.txt"));
         },
         true},
        {"connection refused",
         [](CheckRun&) {
             QTcpServer closed;
             closed.listen(QHostAddress::LocalHost, 0);
             const quint16 port = closed.serverPort();
             closed.close();
             return QUrl(QStringLiteral("http://127.0.0.1:%1/reelmorph.txt").arg(port));
         },
         false},
        {"redirect to another host",
         [](CheckRun& run) {
             const QByteArray target = QStringLiteral("http://localhost:%1/reelmorph.txt")
                                           .arg(run.server.Port())
                                           .toUtf8();
             run.server.SetReply(
                 "/old.txt",
                 {TestHttpServer::Response(302, "", true, "Location: " + target + "\r\n"), false});
             return QUrl(run.server.Url("/old.txt"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRun run(Ok(VersionText("2.0").toUtf8()));
        run.options.versionFileUrl = c.url(run);
        EXPECT_EQ(run.Run(), 0);
        EXPECT_TRUE(run.notice.Notices().isEmpty());
        EXPECT_EQ(run.data->writes, 0);
        EXPECT_EQ(run.data->lastCheck, "2010/10/05 09:00:00");
        bool reached = false;
        for (const QString& request : run.server.Requests())
            reached = reached || request.startsWith("GET /reelmorph.txt");
        EXPECT_EQ(reached, c.reachesVersionFile);
    }
}

TEST(UpdateCheck, FollowsRedirectOnTheSameHost)
{
    CheckRun run(Ok(VersionText("2.0").toUtf8()));
    run.server.SetReply(
        "/old.txt",
        {TestHttpServer::Response(301, "", true, "Location: /reelmorph.txt\r\n"), false});
    run.options.versionFileUrl = QUrl(run.server.Url("/old.txt"));
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.notice.Notices(), QStringList{kNoticeText});
}

TEST(UpdateCheck, SendsPlainGetWithTheProgramsNameAndNoCache)
{
    CheckRun run(Ok(VersionText("1.0").toUtf8()));
    run.Run();
    const QStringList requests = run.server.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].startsWith("GET /reelmorph.txt HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[0].contains("User-Agent: test_update\r\n", Qt::CaseInsensitive));
}

TEST(UpdateCheck, OpensOnlyASafeWebAddressAndOnlyOnYes)
{
    struct Case
    {
        const char* address;
        bool answerYes;
        QStringList expectOpened;
    };
    const Case cases[] = {
        {"https://reelmorph.example.org/download/",
         true,
         {"https://reelmorph.example.org/download/"}},
        {"https://reelmorph.example.org/download/", false, {}},
        {"file:///etc/passwd", true, {}},
        {"javascript:alert(document.cookie)", true, {}},
        {"http://user@reelmorph.example.org/", true, {}},
        {"/usr/bin/xterm", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CheckRun run(Ok(QByteArray("2.0\n") + c.address + "\nA newer version is out."),
                     c.answerYes);
        EXPECT_EQ(run.Run(), 1);
        EXPECT_EQ(run.notice.Notices(), QStringList{"A newer version is out."});
        EXPECT_EQ(run.notice.Opened(), c.expectOpened);
    }
}

TEST(UpdateCheck, MarkupInTheNoticeReachesTheWindowAsText)
{
    const QByteArray text = "<b>New!</b> <a href=\"file:///etc/passwd\">here</a> &amp; <img src=x>";
    CheckRun run(Ok("2.0\n" + kPage.toUtf8() + "\n" + text));
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.notice.Notices(), QStringList{QString::fromUtf8(text)});
}

// CheckUpdateIfDue with its thread.
struct DueRun
{
    DueRun()
    {
        server.SetReply("/reelmorph.txt", Ok(VersionText("2.0").toUtf8()));
        options.versionFileUrl = QUrl(server.Url("/reelmorph.txt"));
        options.transferTimeout = std::chrono::seconds(5);
        options.now = [this] { return now; };
        options.onFinished = [this](int result) { finished.set_value(result); };
    }
    bool Start() { return CheckUpdateIfDue(notice, FakeSettings(data), options); }

    TestHttpServer server;
    std::shared_ptr<FakeUpdateNotice> notice = std::make_shared<FakeUpdateNotice>();
    std::shared_ptr<FakeSettingsData> data = std::make_shared<FakeSettingsData>();
    UpdateCheckOptions options;
    QDateTime now = FixedNow();
    std::promise<int> finished;
};

TEST(UpdateCheckIfDue, RunsTheCheckOnItsOwnThreadWhenDue)
{
    DueRun run;
    run.data->lastCheck = "2010/10/04 09:00:00";
    std::future<int> result = run.finished.get_future();
    ASSERT_TRUE(run.Start());
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
    EXPECT_EQ(run.notice->Notices(), QStringList{kNoticeText});
    EXPECT_EQ(run.data->lastCheck, "2010/11/05 10:20:30");
    EXPECT_EQ(run.server.Requests().size(), 1);
}

// A stored time that cannot be read is no reason to stop: the check runs, shows nothing but
// its notice, and writes a good time over the bad one.
TEST(UpdateCheckIfDue, UnreadableStoredTimeRunsTheCheckAndIsReplaced)
{
    for (const char* stored : {"2010/13/04 09:00:00", "1899/01/01", "2010/10/05 10:00:61"}) {
        SCOPED_TRACE(stored);
        DueRun run;
        run.data->lastCheck = stored;
        std::future<int> result = run.finished.get_future();
        ASSERT_TRUE(run.Start());
        ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(run.notice->Notices(), QStringList{kNoticeText});
        EXPECT_EQ(run.data->lastCheck, "2010/11/05 10:20:30");
    }
}

TEST(UpdateCheckIfDue, StartsNothingWhenSwitchedOffOrNotDue)
{
    struct Case
    {
        const char* name;
        int checkUpdate;
        const char* stored;
    };
    const Case cases[] = {
        {"CheckUpdate=0", 0, "2010/10/04 09:00:00"},
        {"checked today", 1, "2010/10/05 23:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DueRun run;
        run.data->checkUpdate = c.checkUpdate;
        run.data->lastCheck = c.stored;
        EXPECT_FALSE(run.Start());
        EXPECT_EQ(run.data->lastCheck, c.stored);
        // A stray check would reach the server before one started after it has ended (it has
        // the same work and a head start): run one that is due, and count the requests then.
        run.data->checkUpdate = 1;
        run.data->lastCheck = "2010/10/04 09:00:00";
        std::future<int> result = run.finished.get_future();
        ASSERT_TRUE(run.Start());
        ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(run.server.Requests().size(), 1);
    }
}

// Run as a child by the next test: leaves a check hanging on a server that never answers and
// ends the program while it runs.
TEST(UpdateCheckExit, DISABLED_ChildExitsWhileCheckHangs)
{
    // A listening socket that is never accepted from: the connection is made by the kernel,
    // the request goes out, and no answer ever comes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);

    auto notice = std::make_shared<FakeUpdateNotice>();
    auto data = std::make_shared<FakeSettingsData>();
    data->lastCheck = "2010/10/04";
    UpdateCheckOptions options;
    options.versionFileUrl =
        QUrl(QStringLiteral("http://127.0.0.1:%1/reelmorph.txt").arg(ntohs(address.sin_port)));
    options.transferTimeout = std::chrono::seconds(120);
    options.now = &FixedNow;
    ASSERT_TRUE(CheckUpdateIfDue(notice, FakeSettings(data), options));
    // Until the check's connection waits to be accepted. The socket stays open: the program
    // ends with the check still waiting.
    pollfd pending = {fd, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, 30000), 1);
}

TEST(UpdateCheckExit, ProgramEndsCleanlyWhileACheckHangs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=UpdateCheckExit.DISABLED_ChildExitsWhileCheckHangs"});
    QElapsedTimer timer;
    timer.start();
    // Far less than the check's own two-minute time-out: the exit did not wait for it.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    std::printf("child ended %lld ms after start\n", static_cast<long long>(timer.elapsed()));
}

} // namespace
