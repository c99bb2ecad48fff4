// Reads a key from arbitrary file contents, writes one key, reads it back: no crash, the value
// comes back, and every line the file had survives the write in its order. A file whose
// encoding cannot be told is refused and left byte for byte.
#include "platform/ini_document.h"
#include "platform/ini_profile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The lines of a file without their ends: a line feed, or a CR LF pair. A carriage return
// anywhere else (a lone one, or one at the very end of a file with no line feed after it) is
// part of the line.
QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith('\r'))
            lines[i].chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // after the last line feed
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

    (void)platform::ReadProfileValue(QStringLiteral("DEFAULT"), QStringLiteral("SelectItemNo"),
                                     4096, path);
    const QString value = QStringLiteral("v%1").arg(size);
    const platform::IniDocument doc = platform::IniDocument::FromBytes(input);
    if (!platform::WriteProfileValue(QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"),
                                     value, path)) {
        QFile f(path);
        if (doc.IsDecodable() || !f.open(QIODevice::ReadOnly) || f.readAll() != input)
            std::abort();
        return 0;
    }
    if (!doc.IsDecodable())
        std::abort(); // written into a file it could not read
    const std::optional<QString> back = platform::ReadProfileValue(
        QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"), 4096, path);
    if (back != value)
        std::abort();

    // The line check: a UTF-8 file (with or without its BOM) keeps every line byte for byte; a
    // UTF-16 file or one in a legacy encoding is rewritten as UTF-8, so its bytes change.
    // Lines that name the key being written may be edited.
    const QByteArray bom("\xEF\xBB\xBF");
    const bool hasBom = input.startsWith(bom);
    const QByteArray body = hasBom ? input.mid(bom.size()) : input;
    if (doc.Charset() != "UTF-8" ||
        QString::fromUtf8(input).toCaseFolded().contains(QStringLiteral("fuzzkey")))
        return 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray written = f.readAll();
    if (hasBom != written.startsWith(bom))
        std::abort(); // the mark was added or lost
    const QList<QByteArray> before = Lines(body);
    // A last line with no line feed gets the file's line end; a carriage return it ended with
    // may then read as part of a CR LF pair, so there trailing carriage returns do not count.
    const bool openLast = !body.isEmpty() && !body.endsWith('\n');
    auto stripCr = [](QByteArray line) {
        while (line.endsWith('\r'))
            line.chop(1);
        return line;
    };
    const QList<QByteArray> after = Lines(hasBom ? written.mid(bom.size()) : written);
    qsizetype j = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QByteArray& line = before[i];
        const bool loose = openLast && i + 1 == before.size();
        while (j < after.size() && (loose ? stripCr(after[j]) != stripCr(line) : after[j] != line))
            ++j;
        if (j == after.size()) {
            std::fprintf(stderr, "line lost or moved: %s\nfile after the write:\n%s\n",
                         line.toPercentEncoding().constData(),
                         written.toPercentEncoding(" =[]\n").constData());
            std::abort();
        }
        ++j;
    }
    return 0;
}
