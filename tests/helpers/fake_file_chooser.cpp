// A stand-in for the desktop's file chooser portal on a private session bus: it owns
// org.freedesktop.portal.Desktop, answers FileChooser.OpenFile as the real portal does (a
// request handle at once, the user's answer later as the handle's Response signal) and writes
// each call it got as one JSON line, so that a test can check what the program asked for.
//
// Usage: fake_file_chooser LOG ANSWER
//   LOG     file that gets one line per OpenFile call
//   ANSWER  read at each call: "cancel", or the URIs the chooser hands back, one a line
// Prints "ready" once the portal's name is owned.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The answer comes well after the request handle: the caller subscribes to the handle's
// Response signal only once it has the handle, as it must with a person choosing.
constexpr int kAnswerDelayMs = 400;

QJsonObject OptionsToJson(const QVariantMap& options)
{
    QJsonObject json;
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const QVariant& value = it.value();
        if (value.typeId() == QMetaType::QByteArray) {
            // Paths travel as byte strings with a terminating zero.
            QByteArray bytes = value.toByteArray();
            if (bytes.endsWith('\0'))
                bytes.chop(1);
            json.insert(it.key(), QString::fromLocal8Bit(bytes));
        } else if (value.typeId() == QMetaType::Bool) {
            json.insert(it.key(), value.toBool());
        } else if (it.key() == QLatin1String("filters")) {
            // a(sa(us)): each filter's name and its patterns, as "name: p1 p2".
            QJsonArray filters;
            const QDBusArgument arg = value.value<QDBusArgument>();
            arg.beginArray();
            while (!arg.atEnd()) {
                QString name;
                QStringList patterns;
                arg.beginStructure();
                arg >> name;
                arg.beginArray();
                while (!arg.atEnd()) {
                    uint type = 0;
                    QString pattern;
                    arg.beginStructure();
                    arg >> type >> pattern;
                    arg.endStructure();
                    patterns << pattern;
                }
                arg.endArray();
                arg.endStructure();
                filters.append(name + QStringLiteral(": ") + patterns.join(QLatin1Char(' ')));
            }
            arg.endArray();
            json.insert(it.key(), filters);
        } else if (value.canConvert<QString>()) {
            json.insert(it.key(), value.toString());
        } else {
            json.insert(it.key(),
                        QStringLiteral("<%1>").arg(QString::fromLatin1(value.typeName())));
        }
    }
    return json;
}

class Portal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    // Version 3 and later choose folders themselves.
    Q_PROPERTY(uint version READ version)
public:
    Portal(QString log, QString answer) : m_log(std::move(log)), m_answer(std::move(answer)) {}
    uint version() const { return 3; }

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString& parent, const QString& title,
                             const QVariantMap& options)
    {
        // The handle is built from the caller's unique name and its token, as the portal
        // documents it.
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        const QString handle =
            QStringLiteral("%1/request/%2/%3")
                .arg(kPortalPath, sender, token.isEmpty() ? QStringLiteral("t") : token);

        QJsonObject call;
        call.insert(QStringLiteral("parent_window"), parent);
        call.insert(QStringLiteral("title"), title);
        call.insert(QStringLiteral("options"), OptionsToJson(options));
        QFile log(m_log);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        log.close();

        QFile answerFile(m_answer);
        QString answer;
        if (answerFile.open(QIODevice::ReadOnly))
            answer = QString::fromUtf8(answerFile.readAll()).trimmed();

        QTimer::singleShot(kAnswerDelayMs, this, [handle, answer] {
            QDBusMessage signal =
                QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                           QStringLiteral("Response"));
            QVariantMap results;
            uint response = 1; // cancelled by the user
            if (answer != QLatin1String("cancel") && !answer.isEmpty()) {
                response = 0;
                results.insert(QStringLiteral("uris"),
                               answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
            }
            signal << response << results;
            QDBusConnection::sessionBus().send(signal);
        });
        return QDBusObjectPath(handle);
    }

private:
    QString m_log;
    QString m_answer;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fake_file_chooser LOG ANSWER\n");
        return 2;
    }
    Portal portal(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(kPortalPath, &portal,
                            QDBusConnection::ExportAllSlots |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(kPortalService)) {
        std::fprintf(stderr, "fake_file_chooser: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_file_chooser.moc"
