#include "engine/command_line.h"

#include "platform/paths.h"

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The input's last path component, extension included.
QString LastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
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

void ExpandPlaceholdersAt(const QString& strInputFile, const QString& strOutputBase,
                          const QString& strAppPath, const QDateTime& now, QString& strCommand)
{
    // The order matters: text inserted by one marker is scanned by the later ones.
    strCommand.replace(QStringLiteral("<%AppPath%>"), strAppPath, Qt::CaseSensitive);
    strCommand.replace(QStringLiteral("<%InputFile%>"), strInputFile, Qt::CaseSensitive);
    strCommand.replace(QStringLiteral("<%OutputFile%>"), strOutputBase, Qt::CaseSensitive);
    strCommand.replace(QStringLiteral("<%TemporaryFile%>"), strOutputBase, Qt::CaseSensitive);
    const QString stamp =
        now.isValid() ? now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    strCommand.replace(QStringLiteral("<%TimeStamp%>"), stamp, Qt::CaseSensitive);
    strCommand.replace(QStringLiteral("<%Title%>"), LastComponent(strInputFile), Qt::CaseSensitive);
}

void ExpandPlaceholders(const QString& strInputFile, const QString& strOutputBase,
                        QString& strCommand)
{
    ExpandPlaceholdersAt(strInputFile, strOutputBase, platform::ExecutableFolder(),
                         QDateTime::currentDateTime(), strCommand);
}

CExpandedCommand ExpandCommandAt(const QString& strCommand, const QString& strInputFile,
                                 const QString& strOutputBase, const QString& strAppPath,
                                 const QDateTime& now)
{
    CExpandedCommand result;
    result.strText = strCommand;
    ExpandPlaceholdersAt(strInputFile, strOutputBase, strAppPath, now, result.strText);

    // Split before expanding: the markers hold no blanks or quotes, so every marker stays
    // inside the one argument it was written in, whatever the inserted text contains.
    QStringList args;
    result.bSplitOk = SplitCommandLine(strCommand, args);
    if (!result.bSplitOk)
        return result;
    for (QString& arg : args)
        ExpandPlaceholdersAt(strInputFile, strOutputBase, strAppPath, now, arg);
    result.args = args;
    return result;
}

CExpandedCommand ExpandCommand(const QString& strCommand, const QString& strInputFile,
                               const QString& strOutputBase)
{
    // One time stamp for the whole command, so the text and the arguments agree.
    return ExpandCommandAt(strCommand, strInputFile, strOutputBase, platform::ExecutableFolder(),
                           QDateTime::currentDateTime());
}
