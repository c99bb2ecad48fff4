#include "app/instance_channel.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>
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
    using State = FileMessage::State;
    if (!data.startsWith(kHeader.left(data.size())))
        return {State::Bad, {}};
    QList<QByteArray> files;
    qsizetype pos = kHeader.size();
    while (pos < data.size()) {
        const qsizetype end = data.indexOf('\0', pos);
        if (end < 0)
            break;
        if (end == pos) {
            // The closing NUL; nothing may follow it.
            if (end + 1 != data.size())
                return {State::Bad, {}};
            return {State::Whole, std::move(files)};
        }
        files.append(data.mid(pos, end - pos));
        pos = end + 1;
    }
    return {data.size() > kMaxMessage ? State::Bad : State::Partial, {}};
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
    if (!files.isEmpty() && HandOver(files))
        return Start::HandedOver;
    // A live window already listens (and took no files, or there were none): this window runs
    // on its own. listen() itself cannot tell: with access options it replaces the socket file
    // whether or not a server is behind it.
    QLocalSocket probe;
    probe.connectToServer(m_socketPath);
    if (probe.waitForConnected(kWaitMs))
        return Start::Alone;
    // A socket file left by a window that died is taken over.
    QLocalServer::removeServer(m_socketPath);
    return m_server.listen(m_socketPath) ? Start::Listening : Start::Alone;
}

bool InstanceChannel::HandOver(const QList<QByteArray>& files)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(EncodeFileMessage(files));
    if (!socket.waitForBytesWritten(kWaitMs))
        return false;
    // The window answers that it would take the files, and takes them only when this start
    // confirms it is still waiting: a window that answers after this start gave up (and opened
    // its own window with the files) must not convert them a second time.
    QByteArray answer;
    while (answer.size() < kTaken.size() && socket.waitForReadyRead(kAnswerWaitMs))
        answer += socket.readAll();
    if (!answer.startsWith(kTaken))
        return false;
    socket.write(kConfirm);
    return socket.waitForBytesWritten(kWaitMs);
}

void InstanceChannel::OnNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        struct Incoming
        {
            QByteArray data;
            QList<QByteArray> files;
            bool answered = false;
        };
        auto in = std::make_shared<Incoming>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, in] {
            in->data += socket->readAll();
            if (!in->answered) {
                FileMessage message = DecodeFileMessage(in->data);
                switch (message.state) {
                case FileMessage::State::Whole:
                    in->answered = true;
                    in->files = std::move(message.files);
                    in->data.clear();
                    socket->write(kTaken);
                    socket->flush();
                    break;
                case FileMessage::State::Bad:
                    socket->abort();
                    break;
                case FileMessage::State::Partial:
                    break;
                }
                return;
            }
            if (in->data.size() < kConfirm.size())
                return;
            if (in->data.startsWith(kConfirm))
                Q_EMIT FilesArrived(in->files);
            socket->disconnectFromServer();
        });
    }
}
