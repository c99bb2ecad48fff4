// Reads a key from arbitrary file contents, writes one key, reads it back: no crash, the value
// comes back, and every line the file had survives the write in its order.
#include "platform/ini_profile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/fuzz.ini");
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(input);
    }

    (void)platform::GetProfileString(QStringLiteral("DEFAULT"), QStringLiteral("SelectItemNo"),
                                     QStringLiteral("###"), 4096, path);
    const QString value = QStringLiteral("v%1").arg(size);
    if (!platform::WriteProfileString(QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"),
                                      value, path))
        std::abort();
    const QString back = platform::GetProfileString(
        QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"), QStringLiteral("###"), 4096, path);
    if (back != value)
        std::abort();

    // The line check holds for plain UTF-8 text the write had no reason to touch: no BOM, no
    // NUL, no lone carriage return, and nothing that already names the key being written.
    const bool plainText = QString::fromUtf8(input).toUtf8() == input && !input.contains('\0') &&
                           !input.startsWith("\xEF\xBB\xBF") &&
                           !input.toLower().contains("fuzz") &&
                           input.count('\r') == input.count("\r\n");
    if (!plainText)
        return 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const QList<QByteArray> before = Lines(input);
    const QList<QByteArray> after = Lines(f.readAll());
    qsizetype j = 0;
    for (const QByteArray& line : before) {
        while (j < after.size() && after[j] != line)
            ++j;
        if (j == after.size())
            std::abort(); // a line was lost or reordered
        ++j;
    }
    return 0;
}
