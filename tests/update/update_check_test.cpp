// What the check makes of the server's answer: decoding, the three parts, the comparison,
// the notice and the page, and what it records. Each check runs to its end on this thread's
// event loop.
#include "check_run.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <iconv.h>

namespace {

using namespace updatetest;

// Three lines of Japanese: the characters make a wrong decoding visible, and the line feeds inside
// the text show that only the first two line ends of the file separate its parts.
const QString kNoticeText = QStringLiteral("新しいバージョン 2.0 を公開しました。\n"
                                           "変換の速度が上がり、新しい形式にも対応しました。\n"
                                           "ダウンロードのページを開きますか？");
const QString kPage = QStringLiteral("https://reelmorph.example.org/download/");

// `text` in `charset`, through iconv; Qt's encoders may lack the legacy Japanese ones.
QByteArray Encode(const QString& text, const char* charset)
{
    // The result is empty when iconv does not know the charset or cannot convert the text, so
    // callers have to check for that.
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four bytes for each UTF-8 byte and 16 to spare, so that the conversion does not stop for
    // lack of room; the unused end is cut off below.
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

// Builds a version file: version, page and notice, with `eol` both between the parts and inside
// the notice. Nothing follows the notice, so the text expected in the window is exactly the rest
// of the body.
QString VersionText(const QString& version, const QString& eol = "\n")
{
    QString text = kNoticeText;
    text.replace("\n", eol);
    return version + eol + kPage + eol + text;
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
    // FF FE marks little-endian UTF-16. The string's own memory is copied behind it, two bytes for
    // each code unit, which agrees with the mark on a little-endian machine.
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
        // An empty body means that Encode failed; stopping here keeps a charset missing from iconv
        // from looking like a decoding error of the check.
        ASSERT_FALSE(c.body.isEmpty());
        CheckRun run(Ok(c.body));
        EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
        // With CRLF the notice keeps its inner \r\n, while the address compared next must come out
        // without a trailing \r.
        EXPECT_EQ(run.notice->notices, QStringList{c.expectText});
        EXPECT_EQ(run.notice->opened, QStringList{kPage});
        EXPECT_EQ(run.data->lastCheck, "2010/11/05 10:20:30");
    }
}

// The cases put the running version at 1.4, and versions compare as decimal numbers: 1.41 is
// higher, while 1.10 is 1.1 and so lower. Text after the number is ignored, and a first line
// without a number is not newer. Two line feeds are needed to make three parts: with both, an
// empty third part still gives a notice, and with one there is no version file.
TEST(UpdateCheck, NotifiesOnlyOfAHigherVersionButAlwaysRecordsAFinishedTransfer)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        Outcome expectOutcome;
        QStringList expectNotices;
    };
    const Case cases[] = {
        {"higher", VersionText("1.41").toUtf8(), Outcome::NoticeAnswered, {kNoticeText}},
        {"equal", VersionText("1.4").toUtf8(), Outcome::NotNewer, {}},
        {"lower", VersionText("1.3").toUtf8(), Outcome::NotNewer, {}},
        {"1.10 reads as 1.1", VersionText("1.10").toUtf8(), Outcome::NotNewer, {}},
        {"1.5 beta", VersionText("1.5 beta").toUtf8(), Outcome::NoticeAnswered, {kNoticeText}},
        {"first line not a number", VersionText("version two").toUtf8(), Outcome::NotNewer, {}},
        {"final line feed with nothing after",
         "2.0\nhttps://reelmorph.example.org/\n",
         Outcome::NoticeAnswered,
         {""}},
        {"one line feed only", "2.0\nhttps://reelmorph.example.org/", Outcome::NoVersionFile, {}},
        {"empty body", "", Outcome::NoVersionFile, {}},
        {"binary that is no text",
         QByteArray("\x00\xff\x01\xfe\x80\x81\x00\x9f", 8),
         Outcome::NoVersionFile,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRun run(Ok(c.body));
        EXPECT_EQ(run.Run(), c.expectOutcome);
        // A list holding one empty string means that a notice without text was shown; an empty
        // list means that none was shown.
        EXPECT_EQ(run.notice->notices, c.expectNotices);
        // One write in every case, even for a body that is no version file: the finished transfer
        // is what counts.
        EXPECT_EQ(run.data->writes, 1);
        EXPECT_EQ(run.data->lastCheck, "2010/11/05 10:20:30");
    }
}

// The status code plays no part: a 404 whose body has the three parts leads to a notice. The HTML
// page has no line feed, so it fails for its form and not for its status, and the time is still
// recorded.
TEST(UpdateCheck, ErrorPageIsParsedLikeAnyBody)
{
    CheckRun run({TestHttpServer::Response(404, VersionText("2.0").toUtf8()), false});
    EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
    EXPECT_EQ(run.notice->notices, QStringList{kNoticeText});

    CheckRun page({TestHttpServer::Response(404, "<html><body>Not Found</body></html>"), false});
    EXPECT_EQ(page.Run(), Outcome::NoVersionFile);
    EXPECT_EQ(page.data->writes, 1);
}

TEST(UpdateCheck, ReadsTheWholeBodyNotOnlyTheFirstChunk)
{
    // The version and the address come first; the notice text follows a moment later.
    const QByteArray first = ("2.0\n" + kPage + "\n").toUtf8();
    // No Content-Length here, as it would count only the first part; the body ends when the server
    // closes, after sending the notice text 200 ms later. The first part already holds both line
    // feeds, so a check that parsed it on arrival would show an empty notice instead of the text.
    CheckRun run({TestHttpServer::Response(200, first, false), false, kNoticeText.toUtf8()});
    EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
    EXPECT_EQ(run.notice->notices, QStringList{kNoticeText});
}

TEST(UpdateCheck, BodyOverTheCapIsNoVersionFile)
{
    // A valid version file with 10 MiB behind it, so that only its size can make the check refuse
    // it.
    const QByteArray huge = VersionText("2.0").toUtf8() + QByteArray(10 * 1024 * 1024, 'x');
    // With the header the size is announced before the body; without it the excess shows only as
    // the bytes come in. Both ways have to end alike.
    for (bool length : {true, false}) {
        SCOPED_TRACE(length ? "with Content-Length" : "ended by closing");
        CheckRun run({TestHttpServer::Response(200, huge, length), false});
        // Twice the usual limit, so that moving the large body does not end as TimedOut.
        run.options.transferTimeout = std::chrono::seconds(20);
        EXPECT_EQ(run.Run(), Outcome::NoVersionFile);
        EXPECT_TRUE(run.notice->notices.isEmpty());
        EXPECT_EQ(run.data->writes, 1) << "the server did answer";
    }
    // A body of exactly the cap is still read, one byte more is not.
    QByteArray body = VersionText("2.0").toUtf8();
    // Fills up to the cap exactly: the padding is kMaxVersionFileBytes less what the text already
    // takes. It lengthens the notice, so the body stays a valid version file and the single x
    // added below is the only difference between the two runs.
    body += QByteArray(kMaxVersionFileBytes - body.size(), 'x');
    CheckRun atCap(Ok(body));
    EXPECT_EQ(atCap.Run(), Outcome::NoticeAnswered);
    CheckRun overCap(Ok(body + "x"));
    EXPECT_EQ(overCap.Run(), Outcome::NoVersionFile);
    EXPECT_EQ(overCap.data->writes, 1);
}

// In contrast to a finished transfer, a check that ends in TimedOut or NoAnswer shows nothing and
// leaves the stored time alone.
TEST(UpdateCheck, NoAnswerLeavesEverythingAsItWas)
{
    struct Case
    {
        const char* name;
        // A function and not a fixed address, because the port is known only once the server of
        // that run is up.
        std::function<QUrl(CheckRun&)> url;
        Outcome expectOutcome;
        bool reachesVersionFile;
    };
    const Case cases[] = {
        {"server never answers",
         [](CheckRun& run) {
             run.server.SetReply("/reelmorph.txt", Silent());
             return QUrl(run.server.Url("/reelmorph.txt"));
         },
         Outcome::TimedOut, true},
        {"server keeps sending a byte at a time",
         [](CheckRun& run) {
             // A byte comes every 100 ms, so the connection is never quiet for the 500 ms set
             // below. Only a limit on the whole transfer ends this case; one that started again
             // with each byte would not.
             run.server.SetReply("/reelmorph.txt",
                                 {TestHttpServer::Response(200, VersionText("2.0").toUtf8(), false),
                                  false,
                                  {},
                                  true});
             return QUrl(run.server.Url("/reelmorph.txt"));
         },
         Outcome::TimedOut, true},
        {"connection refused",
         [](CheckRun&) {
             // Listening for a moment obtains a free port from the system; once it is closed, a
             // connection to that port is refused.
             QTcpServer closed;
             closed.listen(QHostAddress::LocalHost, 0);
             const quint16 port = closed.serverPort();
             closed.close();
             return QUrl(QStringLiteral("http://127.0.0.1:%1/reelmorph.txt").arg(port));
         },
         Outcome::NoAnswer, false},
        {"redirect to another host",
         [](CheckRun& run) {
             // The same server and port under another host name. A redirect that was followed
             // would find a good version file there, so RequestReached being false shows that the
             // check stopped at the redirect.
             const QByteArray target = QStringLiteral("http://localhost:%1/reelmorph.txt")
                                           .arg(run.server.Port())
                                           .toUtf8();
             run.server.SetReply(
                 "/old.txt",
                 {TestHttpServer::Response(302, "", true, "Location: " + target + "\r\n"), false});
             return QUrl(run.server.Url("/old.txt"));
         },
         Outcome::NoAnswer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default reply is a good, newer version file, so a check that wrongly got through
        // would show itself by a notice and a write.
        CheckRun run(Ok(VersionText("2.0").toUtf8()));
        run.options.versionFileUrl = c.url(run);
        run.options.transferTimeout = std::chrono::milliseconds(500);
        EXPECT_EQ(run.Run(), c.expectOutcome);
        EXPECT_TRUE(run.notice->notices.isEmpty());
        EXPECT_EQ(run.data->writes, 0);
        // The value that CheckRun's constructor stored.
        EXPECT_EQ(run.data->lastCheck, "2010/10/04 09:00:00");
        EXPECT_EQ(run.RequestReached(), c.reachesVersionFile);
    }
}

TEST(UpdateCheck, FollowsRedirectOnTheSameHost)
{
    CheckRun run(Ok(VersionText("2.0").toUtf8()));
    // The Location is a bare path, which resolves to the same host and port; the reply that the
    // constructor set for /reelmorph.txt is waiting there.
    run.server.SetReply(
        "/old.txt",
        {TestHttpServer::Response(301, "", true, "Location: /reelmorph.txt\r\n"), false});
    run.options.versionFileUrl = QUrl(run.server.Url("/old.txt"));
    EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
    EXPECT_EQ(run.notice->notices, QStringList{kNoticeText});
}

TEST(UpdateCheck, SendsPlainGetWithTheProgramsNameAndNoCache)
{
    CheckRun run(Ok(VersionText("1.0").toUtf8()));
    EXPECT_EQ(run.Run(), Outcome::NotNewer);
    const QStringList requests = run.server.Requests();
    // ASSERT, because the lines below index the list; exactly one request also shows that nothing
    // was asked twice.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].startsWith("GET /reelmorph.txt HTTP/1.1\r\n"));
    // Header names are matched in any case, as HTTP does not distinguish them. The \r\n at the end
    // pins down the whole value; for Accept-Language only the presence of the header is tested.
    EXPECT_TRUE(requests[0].contains("User-Agent: test_update\r\n", Qt::CaseInsensitive));
    EXPECT_TRUE(requests[0].contains("Cache-Control: no-cache\r\n", Qt::CaseInsensitive));
    EXPECT_TRUE(requests[0].contains("\r\nAccept-Language: ", Qt::CaseInsensitive));
}

// The notice is shown and answered whatever the address is, so the outcome is the same in all
// cases and only `opened` tells them apart. With Yes, the https page is opened, but a file or
// javascript address, one with a user name in it, and a bare path are not.
TEST(UpdateCheck, OpensOnlyASafeWebAddressAndOnlyOnYes)
{
    struct Case
    {
        const char* address;
        Answer answer;
        QStringList expectOpened;
    };
    const Case cases[] = {
        {"https://reelmorph.example.org/download/",
         Answer::Yes,
         {"https://reelmorph.example.org/download/"}},
        {"https://reelmorph.example.org/download/", Answer::No, {}},
        {"file:///etc/passwd", Answer::Yes, {}},
        {"javascript:alert(document.cookie)", Answer::Yes, {}},
        {"http://user@reelmorph.example.org/", Answer::Yes, {}},
        {"/usr/bin/xterm", Answer::Yes, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CheckRun run(Ok(QByteArray("2.0\n") + c.address + "\nA newer version is out."), c.answer);
        EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
        EXPECT_EQ(run.notice->notices, QStringList{"A newer version is out."});
        EXPECT_EQ(run.notice->opened, c.expectOpened);
    }
}

TEST(UpdateCheck, MarkupInTheNoticeReachesTheWindowAsText)
{
    const QByteArray text = "<b>New!</b> <a href=\"file:///etc/passwd\">here</a> &amp; <img src=x>";
    CheckRun run(Ok("2.0\n" + kPage.toUtf8() + "\n" + text));
    EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
    // Tags and the &amp; entity have to arrive unchanged, neither stripped nor decoded.
    EXPECT_EQ(run.notice->notices, QStringList{QString::fromUtf8(text)});
}

TEST(UpdateCheckIfDue, RunsTheCheckWhenDue)
{
    CheckRun run(Ok(VersionText("2.0").toUtf8()));
    run.data->lastCheck = "2010/11/04 23:59:59";
    EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
    EXPECT_EQ(run.notice->notices, QStringList{kNoticeText});
    EXPECT_EQ(run.data->lastCheck, "2010/11/05 10:20:30");
    EXPECT_EQ(run.server.Requests().size(), 1);
    // At most once per check object, as once per start of the program.
    EXPECT_FALSE(run.check->StartIfDue());
}

// A stored time that cannot be read is no reason to stop: the check runs, shows nothing but
// its notice, and writes a good time over the bad one.
TEST(UpdateCheckIfDue, UnreadableStoredTimeRunsTheCheckAndIsReplaced)
{
    // Month 13, a date without a time of day, and second 61.
    for (const char* stored : {"2010/13/04 09:00:00", "1899/01/01", "2010/10/05 10:00:61"}) {
        SCOPED_TRACE(stored);
        CheckRun run(Ok(VersionText("2.0").toUtf8()));
        run.data->lastCheck = stored;
        EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
        EXPECT_EQ(run.notice->notices, QStringList{kNoticeText});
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
        CheckRun run(Ok(VersionText("2.0").toUtf8()));
        run.data->checkUpdate = c.checkUpdate;
        run.data->lastCheck = c.stored;
        // Start keeps the check in run.check even when it did not start, so IsRunning can be asked
        // of it next.
        EXPECT_FALSE(run.Start());
        EXPECT_FALSE(run.check->IsRunning());
        EXPECT_EQ(run.data->lastCheck, c.stored);
        // The program's form gives nothing to own either.
        QObject window;
        // Uses the same stored data through a second settings object. Null comes back, and the
        // window must have no child left over from the attempt.
        EXPECT_EQ(StartUpdateCheckIfDue(std::make_unique<FakeUpdateNotice>(run.notice, Answer::No),
                                        &window, FakeSettings(run.data), run.options),
                  nullptr);
        EXPECT_TRUE(window.children().isEmpty());
    }
}

TEST(UpdateCheckIfDue, ProgramsCheckBelongsToTheWindowAndGoesWhenItEnds)
{
    // run.Start is not called here; the run only supplies the server, the stored data and the
    // options.
    CheckRun run(Ok(VersionText("1.0").toUtf8()));
    QObject window;
    QPointer<UpdateCheck> check =
        StartUpdateCheckIfDue(std::make_unique<FakeUpdateNotice>(run.notice, Answer::No), &window,
                              FakeSettings(run.data), run.options);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->parent(), &window);
    // Nothing is connected to finished, so the end is seen through the QPointer, which turns null
    // when the check is deleted. The window is still alive then, so the check must have gone by
    // itself and not with its parent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return check.isNull(); }, 30000));
    EXPECT_EQ(run.data->writes, 1);
    // The check owns the notice, so the notice has to go with it.
    EXPECT_TRUE(run.notice->destroyed);
}

} // namespace
