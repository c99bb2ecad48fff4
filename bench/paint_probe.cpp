// Loaded with LD_PRELOAD into the program or the minimal dialog by bench_startup. It waits for
// the first paint of a top-level window, lets that paint finish (the children are painted and
// the backing store is flushed in the same pass), then writes the CLOCK_MONOTONIC time and the
// peak resident size (VmHWM) to the file named by BENCH_PAINT_OUT and ends the process at once:
// what comes after the first paint is not measured. With BENCH_PAINT_SMAPS set it also copies
// /proc/self/smaps beside that file.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void ReportAndExit()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    const long long hwm = PeakResidentKiB();
    const QByteArray outPath = qgetenv("BENCH_PAINT_OUT");
    if (FILE* out = std::fopen(outPath.constData(), "w")) {
        std::fprintf(out, "%lld %lld\n", ns, hwm);
        std::fclose(out);
    }
    // For finding out where a difference in memory comes from: the mappings at that moment.
    // (Read and written, not copied: a /proc file has no size.)
    if (!qEnvironmentVariableIsEmpty("BENCH_PAINT_SMAPS")) {
        QFile smaps(QStringLiteral("/proc/self/smaps"));
        QFile copy(QString::fromLocal8Bit(outPath + ".smaps"));
        if (smaps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
            copy.write(smaps.readAll());
    }
    std::_Exit(0);
}

class FirstPaintFilter : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow()) {
            m_seen = true;
            // Queued: runs once the whole repaint pass, flush included, has returned.
            QTimer::singleShot(0, &ReportAndExit);
        }
        return false;
    }

private:
    bool m_seen = false;
};

void InstallProbe()
{
    if (qEnvironmentVariableIsEmpty("BENCH_PAINT_OUT"))
        return;
    qApp->installEventFilter(new FirstPaintFilter);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
