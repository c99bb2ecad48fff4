/*
 * Answers HTTP requests from a table of canned replies, inside an event loop of its own, so that a
 * test can wait on its own loop while the server works. The constructor starts the thread and
 * blocks until run() has a port; the destructor ends the loop and joins the thread. The socket
 * handlers in run() log a request and look up its reply, while the test's thread sets replies and
 * reads the log and the close count, all under m_mutex. A connection serves one request.
 */
#include "http_test_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

QByteArray TestHttpServer::Response(int status, const QByteArray& body, bool length,
                                    const QByteArray& extraHeaders)
{
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    raw += "Content-Type: text/plain\r\nConnection: close\r\n";
    if (length)
        raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Extra headers have to bring their own \r\n, since only the blank line that ends the head is
    // added after them.
    raw += extraHeaders;
    raw += "\r\n";
    return raw + body;
}

TestHttpServer::TestHttpServer()
{
    std::future<quint16> port = m_started.get_future();
    start();
    // Waiting here makes Url and Port usable as soon as the constructor returns; m_port is not
    // written again, so reading it takes no lock.
    m_port = port.get();
}

TestHttpServer::~TestHttpServer()
{
    quit();
    wait();
    // wait() returns through Qt's own wait condition; taking the lock once more hands the
    // requests and replies the server thread wrote over to this thread in a way a race
    // checker sees as well.
    QMutexLocker lock(&m_mutex);
}

void TestHttpServer::SetReply(const QByteArray& path, const Reply& reply)
{
    QMutexLocker lock(&m_mutex);
    m_replies.insert(path, reply);
}

QString TestHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QStringList TestHttpServer::Requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int TestHttpServer::ClosedByClient() const
{
    QMutexLocker lock(&m_mutex);
    return m_closedByClient;
}

TestHttpServer::Reply TestHttpServer::ReplyFor(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_replies.value(path, Reply{Response(404, "not here"), false});
}

void TestHttpServer::RecordRequest(const QByteArray& head)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(QString::fromLatin1(head));
}

void TestHttpServer::run()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            auto head = std::make_shared<QByteArray>();
            // Counts the connections the client ends; the server marks those it ends itself.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                // The mark is set before disconnectFromHost, which may emit disconnected before it
                // returns.
                if (socket->property("closing").toBool())
                    return;
                QMutexLocker lock(&m_mutex);
                ++m_closedByClient;
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                // The buffer ends with the blank line only after the truncate below, so this holds
                // once a request has been handled.
                if (head->endsWith("\r\n\r\n"))
                    return; // answered or silent already
                *head += socket->readAll();
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                head->truncate(end + 4);
                RecordRequest(*head);
                // "GET /old.txt HTTP/1.1" splits into "GET", "/old.txt" and the rest; a head
                // without a space gives an empty path and so the 404.
                const QByteArray path = head->split(' ').value(1);
                const Reply reply = ReplyFor(path);
                if (reply.silent)
                    return;
                socket->write(reply.raw);
                if (reply.drip) {
                    auto* drip = new QTimer(socket);
                    QObject::connect(drip, &QTimer::timeout, socket,
                                     [socket] { socket->write("x"); });
                    drip->start(100);
                    return;
                }
                if (reply.rawLater.isEmpty()) {
                    socket->setProperty("closing", true);
                    socket->disconnectFromHost();
                    return;
                }
                // Pushes the first part out now, so that it travels apart from the later one.
                socket->flush();
                QTimer::singleShot(200, socket, [socket, later = reply.rawLater] {
                    socket->write(later);
                    socket->setProperty("closing", true);
                    socket->disconnectFromHost();
                });
            });
        }
    });
    m_started.set_value(server.serverPort());
    exec();
}
