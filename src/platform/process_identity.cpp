#include "platform/process_identity.h"

#include "platform/number.h"

#include <QFile>

#include <climits>
#include <unistd.h>

namespace platform {

namespace {

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096);
}

} // namespace

std::optional<quint64> ProcessStartTime(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray stat = ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so the fields
    // are counted from the last ')'. The state is field 3, the start time field 22.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    constexpr int kState = 0;      // field 3
    constexpr int kStartTime = 19; // field 22
    if (fields.size() <= kStartTime || fields.at(kState) == "Z" || fields.at(kState) == "X")
        return std::nullopt;
    return ParseUInt64(fields.at(kStartTime));
}

QByteArray BootId()
{
    return ReadSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
}

QByteArray HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return QByteArrayLiteral("localhost");
    return QByteArray(name);
}

} // namespace platform
