// One window per user: the message a second start sends, the private folder of the socket,
// and a hand-over between two channels.
#include "app/instance_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(InstanceChannel, MessagesKeepEveryPathsBytesAndRefuseWhatIsNotOne)
{
    const QList<QByteArray> files = {"/m/a b.mp4", "/m/bad\xff.mkv", "/m/日本語.mov"};
    const QByteArray message = EncodeFileMessage(files);
    const FileMessage decoded = DecodeFileMessage(message);
    ASSERT_EQ(decoded.state, FileMessage::State::Whole);
    EXPECT_EQ(decoded.files, files);

    // Partial messages wait for more; anything else is refused.
    using State = FileMessage::State;
    struct
    {
        QByteArray data;
        State state;
    } const cases[] = {
        {message.left(5), State::Partial},     {message.left(message.size() - 1), State::Partial},
        {EncodeFileMessage({}), State::Whole}, {"GET / HTTP/1.0\r\n", State::Bad},
        {message + "/m/more", State::Bad},
    };
    for (const auto& c : cases) {
        const FileMessage got = DecodeFileMessage(c.data);
        EXPECT_EQ(got.state, c.state) << c.data.toStdString();
        EXPECT_TRUE(got.files.isEmpty()) << c.data.toStdString();
    }
}

TEST(InstanceChannel, TheSocketLivesOnlyInAFolderNobodyElseMayEnter)
{
    QTemporaryDir dir;
    const QByteArray runtime = QFile::encodeName(dir.path()) + "/run";
    ASSERT_EQ(::mkdir(runtime.constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(InstanceSocketPath(), QString::fromUtf8(runtime) + "/reelmorph-window");

    // A session folder others may enter is not used.
    ASSERT_EQ(::chmod(runtime.constData(), 0755), 0);
    EXPECT_FALSE(InstanceSocketPath().startsWith(QString::fromUtf8(runtime)));
}

TEST(InstanceChannel, ASecondStartHandsItsFilesToTheWindowThatListens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sock");
    InstanceChannel window(path);
    ASSERT_EQ(window.Claim({}), InstanceChannel::Start::Listening);
    QList<QByteArray> arrived;
    QObject::connect(&window, &InstanceChannel::FilesArrived,
                     [&](const QList<QByteArray>& files) { arrived = files; });

    // The second start blocks until answered; the window answers from its event loop.
    const QList<QByteArray> files = {"/m/one.mp4", "/m/two\xfe.mp4"};
    auto second =
        std::async(std::launch::async, [&] { return InstanceChannel(path).Claim(files); });
    QElapsedTimer t;
    t.start();
    while (second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(second.get(), InstanceChannel::Start::HandedOver);
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, files);

    // A start that gave up before the answer (and converts its files itself) never confirms:
    // the window must not take them too.
    arrived.clear();
    {
        QLocalSocket gaveUp;
        gaveUp.connectToServer(path);
        ASSERT_TRUE(gaveUp.waitForConnected(5000));
        gaveUp.write(EncodeFileMessage({"/m/late.mp4"}));
        ASSERT_TRUE(gaveUp.waitForBytesWritten(5000));
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(arrived.isEmpty());

    // Without files, a second start opens a window of its own and leaves the socket alone.
    EXPECT_EQ(InstanceChannel(path).Claim({}), InstanceChannel::Start::Alone);
}

TEST(InstanceChannel, ASocketLeftByAWindowThatDiedIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sock");
    {
        // A socket file that no process listens on any more, as a window that was killed
        // leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(path));
    InstanceChannel window(path);
    EXPECT_EQ(window.Claim({"/m/a.mp4"}), InstanceChannel::Start::Listening);
}

} // namespace
