#include "update/version_fetcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <mutex>
#include <set>

namespace {

// The transfers in progress, so that the exit can abort them. Never destroyed: a detached
// check thread may still look at it while the program's statics go away.
struct FetchRegistry
{
    std::mutex mutex;
    std::set<QNetworkReply*> replies;
    bool closed = false;
};

FetchRegistry& Registry()
{
    static auto* registry = new FetchRegistry;
    return *registry;
}

class RegisteredReply
{
public:
    explicit RegisteredReply(QNetworkReply* reply) : m_reply(reply)
    {
        std::lock_guard lock(Registry().mutex);
        m_accepted = !Registry().closed;
        if (m_accepted)
            Registry().replies.insert(reply);
    }
    ~RegisteredReply()
    {
        std::lock_guard lock(Registry().mutex);
        Registry().replies.erase(m_reply);
    }
    Q_DISABLE_COPY_MOVE(RegisteredReply)
    bool Accepted() const { return m_accepted; }

private:
    QNetworkReply* m_reply;
    bool m_accepted = false;
};

// The system's proxy settings, except for the loopback address, which no proxy can reach.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QHostAddress address(query.peerHostName());
        if (address.isLoopback() ||
            query.peerHostName().compare(u"localhost", Qt::CaseInsensitive) == 0)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

bool IsHttpScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// An HTTP status came back with the error: the body is the server's answer all the same.
bool IsAnsweredError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

} // namespace

FetchResult FetchVersionFile(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes)
{
    QNetworkAccessManager manager;
    manager.setProxyFactory(new SystemProxyFactory);
    manager.setAutoDeleteReplies(false);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // No bytes for this long ends the transfer; the timer below bounds the whole of it.
    request.setTransferTimeout(int(timeout.count()));
    // The agent is the program's file name, whatever name the application object was given.
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());

    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    RegisteredReply registration(reply.get());
    if (!registration.Accepted())
        return {};

    QByteArray body;
    bool tooLarge = false;
    auto takeBytes = [&] {
        if (tooLarge || !reply->isOpen())
            return;
        body += reply->readAll();
        if (body.size() > maxBytes) {
            tooLarge = true;
            body.clear();
            reply->abort();
        }
    };

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(), [&](const QUrl& target) {
        if (IsHttpScheme(target) && target.host().compare(url.host(), Qt::CaseInsensitive) == 0)
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        // A declared length over the cap ends the transfer before the body comes.
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > maxBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), takeBytes);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        deadline.start(timeout);
        loop.exec();
    }
    takeBytes();

    if (tooLarge)
        return {FetchResult::Status::TooLarge, {}};
    const QNetworkReply::NetworkError error = reply->error();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (error == QNetworkReply::NoError || (answered && IsAnsweredError(error)))
        return {FetchResult::Status::Finished, body};
    return {};
}

void AbortVersionFetches()
{
    std::lock_guard lock(Registry().mutex);
    Registry().closed = true;
    for (QNetworkReply* reply : Registry().replies)
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}
