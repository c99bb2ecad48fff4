// One window per user: the message a second start sends, the private folder of the socket,
// a hand-over between two channels, and peers that hoard the window's time or descriptors.
#include "app/instance_channel.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A raw connection to the window's socket, for a peer that does not keep to the protocol;
// -1 when the window's queue is full (EAGAIN: try again once the window has run).
int ConnectRaw(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The window closed its end of the connection.
bool ClosedByWindow(int fd)
{
    pollfd p = {fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

long long PeakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

double ProcessCpuSeconds()
{
    timespec t = {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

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

    // The window reads a message as it arrives: cut anywhere, even inside the header or
    // between a path and its NUL, it reads the same.
    for (const qsizetype piece : {1, 2, 7, 19}) {
        FileMessageReader reader;
        FileMessage::State state = FileMessage::State::Partial;
        for (qsizetype at = 0; at < message.size(); at += piece) {
            EXPECT_EQ(state, FileMessage::State::Partial) << piece;
            state =
                reader.Feed(QByteArrayView(message).sliced(at, qMin(piece, message.size() - at)));
        }
        EXPECT_EQ(state, FileMessage::State::Whole) << piece;
        EXPECT_EQ(reader.TakeFiles(), files) << piece;
        EXPECT_EQ(reader.Feed("x"), FileMessage::State::Bad) << piece;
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

// A peer that sends a message far larger than any start's, with no end, costs the window
// one pass over its bytes and about their size in memory, then is cut off.
TEST(InstanceChannel, AHugeMessageWithoutItsEndCostsBoundedTimeAndMemory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sock");
    InstanceChannel window(path);
    ASSERT_EQ(window.Claim({}), InstanceChannel::Start::Listening);

    const long long peakBefore = PeakMemoryKiB();
    const double cpuBefore = ProcessCpuSeconds();
    std::atomic<bool> cutOff = false;
    std::atomic<qint64> sent = 0;
    std::thread greedy([&] {
        int fd = -1;
        for (int i = 0; i < 1000 && fd < 0; ++i) {
            fd = ConnectRaw(path);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0)
            return;
        const int blocking = ::fcntl(fd, F_GETFL) & ~O_NONBLOCK;
        ::fcntl(fd, F_SETFL, blocking);
        const QByteArray header = EncodeFileMessage({}).chopped(1); // no closing NUL
        ::send(fd, header.constData(), size_t(header.size()), MSG_NOSIGNAL);
        // Small pieces: many reads on the window's side. More than the window accepts.
        const QByteArray piece(4096, 'x');
        while (sent < 32LL * 1024 * 1024) {
            const ssize_t n = ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        cutOff = sent < 32LL * 1024 * 1024;
        ::close(fd);
    });
    // Bounded even when the window never cuts the peer off: then the peer stops at 32 MiB.
    const bool ended =
        testsupport::WaitFor([&] { return sent >= 32LL * 1024 * 1024 || cutOff; }, 60000);
    greedy.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(cutOff) << "the window read " << sent << " bytes of a message that never ends";
    EXPECT_GE(sent, 16LL * 1024 * 1024 - 4096 * 64);
    // Parsed once, linearly: a fraction of a second of CPU (it was tens of seconds), and
    // memory near the message's 16 MiB (it was half a gigabyte).
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 5.0);
    EXPECT_LT(PeakMemoryKiB() - peakBefore, 200 * 1024);
}

// Connections that send nothing are closed after a while, and no more than a bounded number
// are served at once; a start with files that the window refuses opens its own window with
// them, and once the hoarders are gone, a start hands its files over again.
TEST(InstanceChannel, IdleAndSurplusConnectionsAreClosedAndAStartKeepsItsFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sock");
    InstanceChannel window(path);
    ASSERT_EQ(window.Claim({}), InstanceChannel::Start::Listening);
    QList<QByteArray> arrived;
    QObject::connect(&window, &InstanceChannel::FilesArrived,
                     [&](const QList<QByteArray>& files) { arrived += files; });
    const int descriptorsBefore = OpenDescriptors();

    // More idle peers than the window serves at once.
    constexpr int kPeers = 100;
    QList<int> peers;
    while (peers.size() < kPeers) {
        const int fd = ConnectRaw(path);
        if (fd >= 0)
            peers.append(fd);
        else
            QTest::qWait(5); // the window's queue is full: let it accept
    }
    const auto closed = [&] {
        return int(std::count_if(peers.cbegin(), peers.cend(), ClosedByWindow));
    };
    // The surplus is refused at once; the others stay open, idle, for now.
    ASSERT_TRUE(testsupport::WaitFor([&] { return closed() >= kPeers - 64; }, 30000)) << closed();
    const auto claim = [&](const QList<QByteArray>& files) {
        auto start =
            std::async(std::launch::async, [&] { return InstanceChannel(path).Claim(files); });
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                return start.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            60000));
        return start.get();
    };
    // With every place taken, the start opens its own window with its files (main.cpp hands
    // them to it), and the window here never takes them.
    EXPECT_EQ(claim({"/m/refused.mp4"}), InstanceChannel::Start::Alone);
    EXPECT_TRUE(arrived.isEmpty());

    // The idle ones are closed within bounds, and their descriptors with them.
    EXPECT_TRUE(testsupport::WaitFor([&] { return closed() == kPeers; }, 30000)) << closed();
    for (const int fd : peers)
        ::close(fd);
    EXPECT_TRUE(testsupport::WaitFor([&] { return OpenDescriptors() <= descriptorsBefore; }, 30000))
        << OpenDescriptors() << " descriptors, " << descriptorsBefore << " before";

    EXPECT_EQ(claim({"/m/later.mp4"}), InstanceChannel::Start::HandedOver);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !arrived.isEmpty(); }));
    EXPECT_EQ(arrived, (QList<QByteArray>{"/m/later.mp4"}));
}

} // namespace
