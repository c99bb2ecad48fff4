#pragma once
// One HTTP GET of the version file, carried out by the calling thread's event loop without
// ever blocking it: the transfer is asynchronous, one timer bounds the whole fetch, and the
// only step that can block, the system's proxy lookup, runs on a pool thread.
#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyQuery>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkReply;

// Why a fetch brought no version file.
enum class FetchError {
    NoAnswer,       // refused, unreachable, or the connection broke
    TimedOut,       // the fetch's time ran out (in the proxy lookup or the transfer)
    RedirectedAway, // sent to another host or to something other than http or https
    TooLarge,       // the server answered with more than the cap
};

// The body the server answered with, whatever its status code, or why there is none.
using FetchResult = std::variant<QByteArray, FetchError>;

// The proxies for one address. May block (a PAC script, WPAD), so it is never called on the
// fetch's own thread.
using ProxyLookup = std::function<QList<QNetworkProxy>(const QNetworkProxyQuery&)>;

// The system's proxy settings, except for the loopback address, which no proxy can reach.
QList<QNetworkProxy> SystemProxiesFor(const QNetworkProxyQuery& query);

class VersionFetch : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QUrl url;
        // The whole fetch, proxy lookup included, ends after this long, silence or not.
        std::chrono::milliseconds timeout{30000};
        // A body of more bytes than this is not kept.
        qint64 maxBytes = 0;
        ProxyLookup proxyLookup = &SystemProxiesFor;
    };

    explicit VersionFetch(Request request, QObject* parent = nullptr);
    // Aborts a transfer still running; a proxy lookup still running finishes on its pool
    // thread and is thrown away.
    ~VersionFetch() override;
    Q_DISABLE_COPY_MOVE(VersionFetch)

    // GET with the looked-up proxies, never from or into a cache; redirects are followed only
    // on the same host. Returns at once; `finished` follows from the event loop.
    void Start();

Q_SIGNALS:
    // Once per Start, from the event loop (never from inside Start or a network signal), so
    // a receiver may schedule the fetch's deletion; it must use deleteLater for that.
    void finished(const FetchResult& result);

private:
    struct ProxyLookupState;

    void OnProxiesFound();
    void Get(const QList<QNetworkProxy>& proxies);
    void TakeBytes();
    void OnMetaDataChanged();
    void OnRedirected(const QUrl& target);
    void OnReplyFinished();
    void OnDeadline();
    void FinishLater(FetchResult result);
    void Finish(const FetchResult& result);

    Request m_request;
    QNetworkAccessManager m_manager;
    QTimer m_deadline;
    std::shared_ptr<ProxyLookupState> m_lookup;
    QFutureWatcher<void> m_lookupWatcher;
    // Declared after the manager, so it goes first.
    std::unique_ptr<QNetworkReply> m_reply;
    QByteArray m_body;
    // Why the transfer was ended before the server had finished.
    std::optional<FetchError> m_stopped;
    bool m_finishing = false;
};
