#include "update/version_fetch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>

#include <mutex>

namespace {

// The proxies found by the lookup, handed to the manager as they are: the manager picks
// the one that suits the request, as it would from the system's own list.
class FoundProxies : public QNetworkProxyFactory
{
public:
    explicit FoundProxies(QList<QNetworkProxy> proxies) : m_proxies(std::move(proxies)) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery&) override { return m_proxies; }

private:
    const QList<QNetworkProxy> m_proxies;
};

// Orders the hand-over of a lookup to the pool thread that runs it. The pool wakes its
// threads in ways a race checker does not see; this lock, taken once the task is made and
// again as it begins, shows it that the task was complete before the thread read it.
std::mutex& LookupHandOver()
{
    static std::mutex mutex;
    return mutex;
}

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

// What the pool thread hands back to the fetch. The thread outlives the fetch when the lookup
// blocks past the time-out or the window closes meanwhile, so it holds its own reference.
// The promise tells the fetch that the lookup is done; the mutex, which race checkers see
// through, orders the hand-over of the proxies.
struct VersionFetch::ProxyLookupState
{
    std::mutex mutex;
    std::optional<QList<QNetworkProxy>> proxies;
    QPromise<void> done;
};

QList<QNetworkProxy> SystemProxiesFor(const QNetworkProxyQuery& query)
{
    const QString host = query.peerHostName();
    if (QHostAddress(host).isLoopback() || host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    return QNetworkProxyFactory::systemProxyForQuery(query);
}

VersionFetch::VersionFetch(Request request, QObject* parent)
    : QObject(parent), m_request(std::move(request))
{
    m_manager.setAutoDeleteReplies(false);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &VersionFetch::OnDeadline);
    connect(&m_lookupWatcher, &QFutureWatcherBase::finished, this, &VersionFetch::OnProxiesFound);
}

VersionFetch::~VersionFetch()
{
    m_lookupWatcher.disconnect(this);
    if (m_reply) {
        // Aborting emits the reply's own signals at once; none of them may reach a fetch
        // that is half gone.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void VersionFetch::Start()
{
    m_deadline.start(m_request.timeout);
    m_lookup = std::make_shared<ProxyLookupState>();
    m_lookupWatcher.setFuture(m_lookup->done.future());
    std::function<void()> task = [state = m_lookup, query = QNetworkProxyQuery(m_request.url),
                                  lookup = m_request.proxyLookup] {
        {
            const std::lock_guard handOver(LookupHandOver());
        }
        state->done.start();
        QList<QNetworkProxy> proxies = lookup(query);
        {
            const std::lock_guard lock(state->mutex);
            state->proxies = std::move(proxies);
        }
        state->done.finish();
    };
    {
        const std::lock_guard handOver(LookupHandOver());
    }
    // The global pool, whose threads the application joins as it ends: a lookup that is
    // still running then is waited for, never left running.
    QThreadPool::globalInstance()->start(std::move(task));
}

void VersionFetch::OnProxiesFound()
{
    if (m_stopped || m_finishing)
        return;
    std::optional<QList<QNetworkProxy>> proxies;
    {
        std::lock_guard lock(m_lookup->mutex);
        proxies = std::move(m_lookup->proxies);
    }
    // No list at all only when the pool dropped the lookup unrun, as the program ends.
    Get(proxies && !proxies->isEmpty() ? *proxies : QList<QNetworkProxy>{QNetworkProxy::NoProxy});
}

void VersionFetch::Get(const QList<QNetworkProxy>& proxies)
{
    m_manager.setProxyFactory(new FoundProxies(proxies));

    QNetworkRequest request(m_request.url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // The agent is the program's file name, whatever name the application object was given.
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());

    m_reply.reset(m_manager.get(request));
    connect(m_reply.get(), &QNetworkReply::readyRead, this, &VersionFetch::TakeBytes);
    connect(m_reply.get(), &QNetworkReply::metaDataChanged, this, &VersionFetch::OnMetaDataChanged);
    connect(m_reply.get(), &QNetworkReply::redirected, this, &VersionFetch::OnRedirected);
    connect(m_reply.get(), &QNetworkReply::finished, this, &VersionFetch::OnReplyFinished);
    if (m_reply->isFinished())
        OnReplyFinished();
}

void VersionFetch::TakeBytes()
{
    if (m_stopped || !m_reply->isOpen())
        return;
    // The cap holds while the body comes in, not only once it is all there.
    m_body += m_reply->read(m_request.maxBytes + 1 - m_body.size());
    if (m_body.size() > m_request.maxBytes) {
        m_stopped = FetchError::TooLarge;
        m_body.clear();
        m_reply->abort();
    }
}

void VersionFetch::OnMetaDataChanged()
{
    // A declared length over the cap ends the transfer before the body comes.
    bool ok = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (ok && length > m_request.maxBytes && !m_stopped) {
        m_stopped = FetchError::TooLarge;
        m_reply->abort();
    }
}

void VersionFetch::OnRedirected(const QUrl& target)
{
    if (IsHttpScheme(target) &&
        target.host().compare(m_request.url.host(), Qt::CaseInsensitive) == 0) {
        Q_EMIT m_reply->redirectAllowed();
        return;
    }
    m_stopped = FetchError::RedirectedAway;
    m_reply->abort();
}

void VersionFetch::OnReplyFinished()
{
    if (m_finishing)
        return;
    TakeBytes();
    if (m_stopped) {
        FinishLater(*m_stopped);
        return;
    }
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool answered = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (error == QNetworkReply::NoError || (answered && IsAnsweredError(error)))
        FinishLater(m_body);
    else
        FinishLater(FetchError::NoAnswer);
}

void VersionFetch::OnDeadline()
{
    if (m_finishing)
        return;
    m_stopped = FetchError::TimedOut;
    if (m_reply) {
        m_reply->abort(); // finishes through OnReplyFinished
        return;
    }
    // Still in the proxy lookup: its answer, whenever it comes, is of no use any more.
    m_lookupWatcher.disconnect(this);
    FinishLater(FetchError::TimedOut);
}

void VersionFetch::FinishLater(FetchResult result)
{
    // The reply is still inside its own signal here; a receiver that ends the fetch must
    // not pull it away under it.
    m_finishing = true;
    m_deadline.stop();
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)] { Finish(result); }, Qt::QueuedConnection);
}

void VersionFetch::Finish(const FetchResult& result)
{
    Q_EMIT finished(result);
}
