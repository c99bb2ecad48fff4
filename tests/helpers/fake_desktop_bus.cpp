// A stand-in for the desktop services the program talks to, on a private bus of a test:
//
//   fake_desktop_bus notifications RECORD   org.freedesktop.Notifications; records every Notify
//   fake_desktop_bus logind RECORD          org.freedesktop.login1; every Inhibit gets the write
//                                           end of a pipe, and the read end tells when every
//                                           copy of it has been closed
//
// Connects to DBUS_SESSION_BUS_ADDRESS, prints "ready" once it owns its name, and runs until
// killed. RECORD gets one line per event, its fields separated by tabs:
//   notify <app> <replaces> <icon> <summary> <body> <desktop-entry hint> <expire>
//   inhibit <n> <what> <who> <why> <mode>
//   released <n>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

void Record(const QString& path, const QStringList& fields)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write((fields.join(u'\t') + u'\n').toUtf8());
}

} // namespace

class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotifications(QString record) : m_record(std::move(record)) {}

public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire)
    {
        Q_UNUSED(actions);
        Record(m_record, {"notify", app, QString::number(replaces), icon, summary, body,
                          hints.value("desktop-entry").toString(), QString::number(expire)});
        return ++m_last;
    }

private:
    QString m_record;
    uint m_last = 0;
};

class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit FakeLogind(QString record) : m_record(std::move(record)) {}

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        const int n = ++m_last;
        Record(m_record, {"inhibit", QString::number(n), what, who, why, mode});
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return QDBusUnixFileDescriptor();
        // The read end sees end-of-file once no process holds the write end any more.
        auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier, n, fd = fds[0]] {
            char buffer[64];
            if (::read(fd, buffer, sizeof buffer) > 0)
                return;
            notifier->setEnabled(false);
            ::close(fd);
            Record(m_record, {"released", QString::number(n)});
            notifier->deleteLater();
        });
        const QDBusUnixFileDescriptor descriptor(fds[1]); // a copy; ours closes now
        ::close(fds[1]);
        return descriptor;
    }

private:
    QString m_record;
    int m_last = 0;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString role = QString::fromLocal8Bit(argv[1]);
    const QString record = QString::fromLocal8Bit(argv[2]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QObject* service = nullptr;
    QString name, path;
    if (role == "notifications") {
        service = new FakeNotifications(record);
        name = "org.freedesktop.Notifications";
        path = "/org/freedesktop/Notifications";
    } else if (role == "logind") {
        service = new FakeLogind(record);
        name = "org.freedesktop.login1";
        path = "/org/freedesktop/login1";
    } else {
        return 2;
    }
    if (!bus.registerObject(path, service, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(name)) {
        std::fprintf(stderr, "fake_desktop_bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_desktop_bus.moc"
