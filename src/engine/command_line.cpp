#include "engine/command_line.h"

#include "platform/byte_path.h"
#include "platform/paths.h"

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

bool SplitCommandLine(const QString& command, QStringList& args)
{
    args.clear();
    QString word;
    bool inWord = false; // a word has begun, even if it is still empty ('' or "")
    const qsizetype n = command.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = command.at(i);
        if (IsBlank(c)) {
            if (inWord) {
                args.append(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == u'\'') {
            const qsizetype end = command.indexOf(u'\'', i + 1);
            if (end < 0)
                return false;
            word += command.sliced(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            for (; j < n && command.at(j) != u'"'; ++j) {
                const QChar d = command.at(j);
                if (d == u'\\' && j + 1 < n) {
                    const QChar e = command.at(j + 1);
                    if (e == u'"' || e == u'\\' || e == u'$' || e == u'`') {
                        word += e;
                        ++j;
                        continue;
                    }
                }
                word += d;
            }
            if (j >= n)
                return false;
            i = j;
        } else if (c == u'\\') {
            // A backslash keeps the next character; a lone one at the end stays as it is.
            if (i + 1 < n)
                ++i;
            word += command.at(i);
        } else {
            word += c;
        }
    }
    if (inWord)
        args.append(word);
    return true;
}

PlaceholderValues MakePlaceholderValues(const QByteArray& inputFile, const QByteArray& outputBase,
                                        const QString& appPath, const QDateTime& now)
{
    PlaceholderValues values;
    values.appPath = platform::PathBytes(appPath);
    values.inputFile = inputFile;
    values.outputBase = outputBase;
    if (now.isValid())
        values.timeStamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    values.title = platform::LastComponent(inputFile);
    return values;
}

QByteArray ExpandPlaceholders(const QString& pattern, const PlaceholderValues& values)
{
    const struct
    {
        QByteArrayView marker;
        const QByteArray& value;
    } markers[] = {
        {"<%AppPath%>", values.appPath},       {"<%InputFile%>", values.inputFile},
        {"<%OutputFile%>", values.outputBase}, {"<%TemporaryFile%>", values.outputBase},
        {"<%TimeStamp%>", values.timeStamp},   {"<%Title%>", values.title},
    };
    // The markers are ASCII, and no byte of a multi-byte UTF-8 sequence is, so searching the
    // template's UTF-8 finds exactly the markers of its text.
    const QByteArray text = pattern.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (qsizetype at = text.indexOf("<%"); at >= 0; at = text.indexOf("<%", at)) {
        const QByteArrayView rest = QByteArrayView(text).sliced(at);
        bool found = false;
        for (const auto& m : markers) {
            if (rest.startsWith(m.marker)) {
                out += QByteArrayView(text).sliced(done, at - done);
                out += m.value;
                at += m.marker.size();
                done = at;
                found = true;
                break;
            }
        }
        if (!found)
            ++at;
    }
    out += QByteArrayView(text).sliced(done);
    return out;
}

ExpandedCommand ExpandCommandWith(const QString& command, const PlaceholderValues& values)
{
    ExpandedCommand result;
    // Only the step kind is decided on this text, so a lossy decode of the file names is fine.
    result.text = QString::fromUtf8(ExpandPlaceholders(command, values));

    // Split before expanding: the markers hold no blanks or quotes, so every marker stays
    // inside the one argument it was written in, whatever the inserted text contains.
    QStringList args;
    result.splitOk = SplitCommandLine(command, args);
    if (!result.splitOk)
        return result;
    result.args.reserve(args.size());
    for (const QString& arg : args)
        result.args.append(ExpandPlaceholders(arg, values));
    return result;
}

ExpandedCommand ExpandCommandAt(const QString& command, const QByteArray& inputFile,
                                const QByteArray& outputBase, const QString& appPath,
                                const QDateTime& now)
{
    return ExpandCommandWith(command, MakePlaceholderValues(inputFile, outputBase, appPath, now));
}

ExpandedCommand ExpandCommand(const QString& command, const QByteArray& inputFile,
                              const QByteArray& outputBase)
{
    // One time stamp for the whole command, so the text and the arguments agree.
    return ExpandCommandAt(command, inputFile, outputBase, platform::ExecutableFolder(),
                           QDateTime::currentDateTime());
}
