#pragma once
// A small HTTP server on 127.0.0.1 running on its own thread, for the update check's tests.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <future>
#include <utility>

class TestHttpServer : public QThread
{
public:
    // What the server does with a request for one path.
    struct Reply
    {
        Reply() = default;
        // In the order the tests write them: {raw, silent}, {raw, silent, rawLater, drip}.
        Reply(QByteArray raw, bool silent, QByteArray rawLater = {}, bool drip = false)
            : raw(std::move(raw)), silent(silent), rawLater(std::move(rawLater)), drip(drip)
        {
        }

        QByteArray raw;      // the whole response: status line, headers, body
        bool silent = false; // accept the request and never answer
        QByteArray rawLater; // sent 200 ms after `raw`, before the connection closes
        bool drip = false;   // after `raw`, one more byte every 100 ms, never ending
    };
    // A complete response; with `length` false the body ends where the connection closes.
    static QByteArray Response(int status, const QByteArray& body, bool length = true,
                               const QByteArray& extraHeaders = {});

    TestHttpServer();
    ~TestHttpServer() override;
    Q_DISABLE_COPY_MOVE(TestHttpServer)

    void SetReply(const QByteArray& path, const Reply& reply);
    quint16 Port() const { return m_port; }
    QString Url(const QString& path) const;
    // The request heads received so far ("GET /path HTTP/1.1\r\n...").
    QStringList Requests() const;
    // How many connections the client has closed (or aborted) so far.
    int ClosedByClient() const;

protected:
    void run() override;

private:
    Reply ReplyFor(const QByteArray& path) const;
    void RecordRequest(const QByteArray& head);

    mutable QMutex m_mutex;
    QHash<QByteArray, Reply> m_replies;
    QStringList m_requests;
    int m_closedByClient = 0;
    std::promise<quint16> m_started;
    quint16 m_port = 0;
};
