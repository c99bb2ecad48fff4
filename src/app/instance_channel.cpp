#include "app/instance_channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kHeader = QByteArrayLiteral("reelmorph-files 1\n");
const QByteArray kTaken = QByteArrayLiteral("taken\n");
const QByteArray kConfirm = QByteArrayLiteral("yours\n");
// Far more than any command line holds; a caller that sends more is cut off.
constexpr qsizetype kMaxMessage = 16 * 1024 * 1024;
constexpr int kWaitMs = 5000;
// A window that has only just started answers once its event loop runs, which on a loaded
// machine can take a while.
constexpr int kAnswerWaitMs = 15000;
// A start that is refused (too many connections at once) or not answered in time tries again,
// within the one wait above, before it opens a window of its own.
constexpr int kHandOverAttempts = 3;
constexpr int kRetryPauseMs = 300;
// A start sends its message at once and confirms as soon as it is answered. A connection that
// sends nothing for this long, or is still open after the second bound, is a peer that hangs
// or hoards: it is closed. At most so many connections are served at once; more are refused.
constexpr int kIdleMs = 10000;
constexpr int kLifetimeMs = 30000;
constexpr int kMaxConnections = 64;

// A folder that only this user may enter: ours, a real folder (not a link), no access for the
// group or others.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat st = {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

QString PrivateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime))
        return QString::fromLocal8Bit(runtime);
    // No session folder: one of our own in /tmp. Another user may have made that name first;
    // it is then refused, never used.
    const QByteArray tmp = "/tmp/reelmorph-" + QByteArray::number(::geteuid());
    if (::mkdir(tmp.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return IsPrivateFolder(tmp) ? QString::fromLocal8Bit(tmp) : QString();
}

// The connection's other end is a process of this user (the folder already keeps others out;
// this holds even when it is reached some other way).
bool PeerIsThisUser(QLocalSocket& socket)
{
    struct ucred cred = {};
    socklen_t len = sizeof cred;
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == ::geteuid();
}

} // namespace

QString InstanceSocketPath()
{
    const QString folder = PrivateFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/reelmorph-window");
}

QByteArray EncodeFileMessage(const QList<QByteArray>& files)
{
    QByteArray message = kHeader;
    for (const QByteArray& file : files) {
        // A NUL cannot be in a path; an empty path would end the list early.
        if (file.isEmpty() || file.contains('\0'))
            continue;
        message += file;
        message += '\0';
    }
    message += '\0';
    return message;
}

FileMessage DecodeFileMessage(const QByteArray& data)
{
    FileMessageReader reader;
    const FileMessage::State state = reader.Feed(data);
    if (state != FileMessage::State::Whole)
        return {state, {}};
    return {state, reader.TakeFiles()};
}

FileMessage::State FileMessageReader::Feed(QByteArrayView bytes)
{
    using State = FileMessage::State;
    if (m_state != State::Partial) {
        // Nothing may follow the closing NUL.
        if (!bytes.isEmpty())
            m_state = State::Bad;
        return m_state;
    }
    qsizetype i = 0;
    for (; m_received < kHeader.size() && i < bytes.size(); ++i, ++m_received) {
        if (bytes[i] != kHeader[m_received])
            return m_state = State::Bad;
    }
    while (i < bytes.size()) {
        const void* found = std::memchr(bytes.data() + i, '\0', size_t(bytes.size() - i));
        const qsizetype end = found ? static_cast<const char*>(found) - bytes.data() : bytes.size();
        m_received += end - i + (found ? 1 : 0);
        if (!found) {
            m_path.append(bytes.sliced(i));
            break;
        }
        if (m_path.isEmpty() && end == i) {
            // The closing NUL; nothing may follow it.
            m_state = end + 1 == bytes.size() ? State::Whole : State::Bad;
            return m_state;
        }
        m_path.append(bytes.sliced(i, end - i));
        m_files.append(std::move(m_path));
        m_path = QByteArray();
        i = end + 1;
    }
    if (m_received > kMaxMessage)
        m_state = State::Bad;
    return m_state;
}

InstanceChannel::InstanceChannel(const QString& socketPath) : m_socketPath(socketPath)
{
    // The socket file itself is this user's only, on top of the private folder.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::OnNewConnection);
}

InstanceChannel::Start InstanceChannel::Claim(const QList<QByteArray>& files)
{
    if (m_socketPath.isEmpty())
        return Start::Alone;
    // Two starts at once (a file manager opening several files one start each) must not both
    // find no window and both listen.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    (void)lock.tryLock(kWaitMs); // a lock that cannot be had only loses that ordering
    if (!files.isEmpty()) {
        QElapsedTimer spent;
        spent.start();
        for (int attempt = 0; attempt < kHandOverAttempts; ++attempt) {
            const qint64 left = kAnswerWaitMs - spent.elapsed();
            if (left <= 0)
                break;
            const HandOverResult result =
                HandOver(files, int(left / (kHandOverAttempts - attempt)));
            if (result == HandOverResult::Taken)
                return Start::HandedOver;
            if (result == HandOverResult::NoWindow)
                break;
            if (attempt + 1 < kHandOverAttempts)
                QThread::msleep(kRetryPauseMs);
        }
    }
    // A live window already listens (and took no files, or there were none, or it would not
    // take them): this window runs on its own, with the files. listen() itself cannot tell:
    // with access options it replaces the socket file whether or not a server is behind it.
    QLocalSocket probe;
    probe.connectToServer(m_socketPath);
    if (probe.waitForConnected(kWaitMs))
        return Start::Alone;
    // A socket file left by a window that died is taken over.
    QLocalServer::removeServer(m_socketPath);
    return m_server.listen(m_socketPath) ? Start::Listening : Start::Alone;
}

InstanceChannel::HandOverResult InstanceChannel::HandOver(const QList<QByteArray>& files,
                                                          int answerWaitMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kWaitMs))
        return HandOverResult::NoWindow;
    socket.write(EncodeFileMessage(files));
    if (!socket.waitForBytesWritten(kWaitMs))
        return HandOverResult::TryAgain;
    // The window answers that it would take the files, and takes them only when this start
    // confirms it is still waiting: a window that answers after this start gave up (and tried
    // again, or opened its own window with the files) must not convert them a second time.
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    while (answer.size() < kTaken.size()) {
        const qint64 left = answerWaitMs - waited.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(left)))
            break;
        answer += socket.readAll();
    }
    if (!answer.startsWith(kTaken))
        return HandOverResult::TryAgain;
    socket.write(kConfirm);
    // Not tried again even when this fails: the confirmation may have reached the window, and
    // a second hand-over would convert the files twice.
    return socket.waitForBytesWritten(kWaitMs) ? HandOverResult::Taken : HandOverResult::NoWindow;
}

void InstanceChannel::OnNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        const auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        if (!PeerIsThisUser(*socket) || m_connections >= kMaxConnections) {
            // Too many at once: that start tries again, or opens its own window.
            drop();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, drop);
        idle->start(kIdleMs);
        QTimer::singleShot(kLifetimeMs, socket, drop);

        struct Incoming
        {
            FileMessageReader reader;
            QList<QByteArray> files;
            bool answered = false;
            QByteArray confirm;
        };
        auto in = std::make_shared<Incoming>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, in, idle, drop] {
            idle->start(kIdleMs);
            // Read as it comes and looked at once: a peer that sends a huge message a little
            // at a time costs no more than one that sends it whole.
            const QByteArray bytes = socket->readAll();
            if (!in->answered) {
                switch (in->reader.Feed(bytes)) {
                case FileMessage::State::Whole:
                    in->answered = true;
                    in->files = in->reader.TakeFiles();
                    socket->write(kTaken);
                    socket->flush();
                    break;
                case FileMessage::State::Bad:
                    drop();
                    break;
                case FileMessage::State::Partial:
                    break;
                }
                return;
            }
            if (in->confirm.size() >= kConfirm.size())
                return; // decided already
            in->confirm += bytes.left(kConfirm.size() - in->confirm.size());
            if (in->confirm.size() < kConfirm.size())
                return;
            if (in->confirm == kConfirm)
                Q_EMIT FilesArrived(in->files);
            socket->disconnectFromServer();
        });
    }
}
