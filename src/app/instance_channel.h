#pragma once
// One window per user: a start with files hands them to the window that already runs for this
// user, over a local socket in a folder only this user can enter. The window checks that each
// caller is this user before it takes anything.
#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>

// The socket's path: in $XDG_RUNTIME_DIR when that is a folder of this user's that nobody
// else may enter, else in /tmp/reelmorph-UID (made so, or refused when someone else's). Empty
// when neither is usable: the program then runs without handing files over.
QString InstanceSocketPath();

// The message a start sends: a header line, then each path followed by a NUL, then one more
// NUL. Paths are bytes: a file name need not be UTF-8. The window answers that it takes them,
// and takes them once the start confirms it still waits.
QByteArray EncodeFileMessage(const QList<QByteArray>& files);
// What the bytes of a message received so far hold.
struct FileMessage
{
    enum class State {
        Partial, // the start of a message: more must come
        Whole,   // a whole message: `files` holds its paths
        Bad,     // not such a message
    };
    State state = State::Partial;
    QList<QByteArray> files;
};
FileMessage DecodeFileMessage(const QByteArray& data);

// A message read as its bytes arrive: each byte is looked at once, whatever the size of the
// pieces, and nothing but the paths is kept.
class FileMessageReader
{
public:
    // Takes the next bytes; the state of the message so far. Once Whole or Bad, it stays so.
    FileMessage::State Feed(QByteArrayView bytes);
    // The paths of a whole message (empty before).
    QList<QByteArray> TakeFiles() { return std::move(m_files); }

private:
    FileMessage::State m_state = FileMessage::State::Partial;
    qsizetype m_received = 0;
    QByteArray m_path; // the path being received
    QList<QByteArray> m_files;
};

class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    explicit InstanceChannel(const QString& socketPath = InstanceSocketPath());
    Q_DISABLE_COPY_MOVE(InstanceChannel)

    enum class Start {
        HandedOver, // a running window took the files: this start ends here
        Listening,  // this window takes the files of later starts
        Alone,      // no socket could be made; this window runs on its own
    };
    // Hands `files` to a running window when there are files and one runs; otherwise listens
    // (unless a live window listens already). Two starts at once are ordered by a lock file.
    Start Claim(const QList<QByteArray>& files);

Q_SIGNALS:
    // Files another start of this user's handed over, in its order.
    void FilesArrived(const QList<QByteArray>& files);

private:
    enum class HandOverResult {
        Taken,    // the window took the files
        TryAgain, // refused (too many connections at once) or not answered in time
        NoWindow, // nothing listens, or trying again could hand the files over twice
    };
    HandOverResult HandOver(const QList<QByteArray>& files, int answerWaitMs);
    void OnNewConnection();

    QString m_socketPath;
    // Declared before the server, whose connections count themselves out as it destroys them.
    int m_connections = 0; // connections of other starts open now
    QLocalServer m_server;
};
