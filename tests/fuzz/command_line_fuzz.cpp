// Splits and expands a catalogue command for two different file names: the argument vector
// has the same length whatever the file name holds, and an argument written without a marker
// comes out exactly as split, whatever the file name holds.
#include "engine/command_line.h"

#include <QDateTime>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // First line: the command; the rest: a file name.
    const qsizetype nl = input.indexOf('\n');
    const QString command = QString::fromUtf8(nl < 0 ? input : input.left(nl));
    const QString file = nl < 0 ? QString() : QString::fromUtf8(input.mid(nl + 1));

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    const CExpandedCommand a = ExpandCommandAt(command, file, file + QStringLiteral("/out"),
                                               QStringLiteral("/opt/app"), now);
    const CExpandedCommand b = ExpandCommandAt(command, QStringLiteral("x"), QStringLiteral("y"),
                                               QStringLiteral("/opt/app"), now);
    if (a.bSplitOk != b.bSplitOk || a.args.size() != b.args.size())
        std::abort();

    QStringList args;
    if (SplitCommandLine(command, args) != a.bSplitOk)
        std::abort();
    if (a.bSplitOk && args.size() != a.args.size())
        std::abort();
    for (qsizetype i = 0; a.bSplitOk && i < args.size(); ++i) {
        if (!args[i].contains(QStringLiteral("<%")) &&
            (a.args[i] != args[i] || b.args[i] != args[i]))
            std::abort();
    }
    return 0;
}
