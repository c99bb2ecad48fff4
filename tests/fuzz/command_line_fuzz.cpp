// Splits and expands a catalogue command with file names made of any bytes (markers and
// bytes that are not UTF-8 included). Properties:
// - the argument vector has the length the split gives, whatever the values hold;
// - each value goes in byte for byte and is never searched again: expanding with sentinel
//   values (0xFF-framed, a byte UTF-8 text never holds) and then putting the real values in
//   place of the sentinels gives exactly the expansion with the real values.
#include "engine/command_line.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace {

// Each sentinel is 0xFF, a letter, 0xFF; the template's UTF-8 never holds 0xFF, so every
// 0xFF in an expansion with sentinels belongs to one.
QByteArray Sentinel(char letter)
{
    return QByteArray("\xff") + letter + '\xff';
}

// Replaces every sentinel in `text` by its value.
QByteArray PutValues(const QByteArray& text, const PlaceholderValues& values)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\xff') {
            out += text.at(i);
            continue;
        }
        if (i + 2 >= text.size() || text.at(i + 2) != '\xff')
            std::abort();
        switch (text.at(i + 1)) {
        case 'A':
            out += values.appPath;
            break;
        case 'I':
            out += values.inputFile;
            break;
        case 'O':
            out += values.outputBase;
            break;
        case 'S':
            out += values.timeStamp;
            break;
        case 'T':
            out += values.title;
            break;
        default:
            std::abort();
        }
        i += 2;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // First line: the command; the rest: the bytes of a file name.
    const qsizetype nl = input.indexOf('\n');
    const QString command = QString::fromUtf8(nl < 0 ? input : input.left(nl));
    const QByteArray file = nl < 0 ? QByteArray() : input.mid(nl + 1);

    PlaceholderValues real;
    real.appPath = "/opt/app";
    real.inputFile = file;
    real.outputBase = file + "/out";
    real.timeStamp = "2023-11-14 22:13:20";
    real.title = file.mid(file.lastIndexOf('/') + 1);
    PlaceholderValues sentinels;
    sentinels.appPath = Sentinel('A');
    sentinels.inputFile = Sentinel('I');
    sentinels.outputBase = Sentinel('O');
    sentinels.timeStamp = Sentinel('S');
    sentinels.title = Sentinel('T');

    const ExpandedCommand a = ExpandCommandWith(command, real);
    const ExpandedCommand b = ExpandCommandWith(command, sentinels);
    QStringList args;
    const bool splitOk = SplitCommandLine(command, args);
    if (a.splitOk != splitOk || b.splitOk != splitOk)
        std::abort();
    if (!splitOk)
        return 0;
    if (a.args.size() != args.size() || b.args.size() != args.size())
        std::abort();
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (PutValues(b.args[i], real) != a.args[i])
            std::abort();
        // An argument without a marker comes out exactly as split.
        if (!args[i].contains(QStringLiteral("<%")) && a.args[i] != args[i].toUtf8())
            std::abort();
    }
    if (QString::fromUtf8(PutValues(ExpandPlaceholders(command, sentinels), real)) != a.text)
        std::abort();
    return 0;
}
