#pragma once
// Catalogue command lines: splitting into arguments and expanding the six markers.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Splits `command` as a POSIX shell splits words, with no expansion: blanks separate
// arguments; '...' is literal; "..." honours \" \\ \$ \` as escapes; outside quotes a
// backslash keeps the next character. False on an unterminated quote.
bool SplitCommandLine(const QString& command, QStringList& args);

// What the markers stand for, as bytes: file names are put in exactly as the kernel has them.
struct PlaceholderValues
{
    QByteArray appPath;    // <%AppPath%>
    QByteArray inputFile;  // <%InputFile%>
    QByteArray outputBase; // <%OutputFile%> and <%TemporaryFile%>
    QByteArray timeStamp;  // <%TimeStamp%>
    QByteArray title;      // <%Title%>
};

// The values for one file: the title is the input's last component, the time stamp is `now`
// as "yyyy-MM-dd HH:mm:ss" (empty when `now` is invalid).
PlaceholderValues MakePlaceholderValues(const QByteArray& inputFile, const QByteArray& outputBase,
                                        const QString& appPath, const QDateTime& now);

// Replaces the markers <%AppPath%>, <%InputFile%>, <%OutputFile%>, <%TemporaryFile%>,
// <%TimeStamp%> and <%Title%> (case-sensitive, every occurrence) in one pass from left to
// right. Only the template's own text is searched: a value put in is never searched again, so
// a file named "x<%Title%>.avi" stays as it is. The result is the template in UTF-8 with the
// values' bytes in place of the markers.
QByteArray ExpandPlaceholders(const QString& pattern, const PlaceholderValues& values);

// A catalogue command made ready to run for one file. The command is split first and the
// markers are expanded inside each argument, so a file name can never add, split or join
// arguments. `text` is the whole expanded line, which decides the step kind; a file name
// that is not valid UTF-8 shows in it with U+FFFD, while `args` keep its bytes.
struct ExpandedCommand
{
    QString text;
    QList<QByteArray> args;
    bool splitOk = false; // false: unterminated quote, the step cannot start
};
ExpandedCommand ExpandCommand(const QString& command, const QByteArray& inputFile,
                              const QByteArray& outputBase);
ExpandedCommand ExpandCommandAt(const QString& command, const QByteArray& inputFile,
                                const QByteArray& outputBase, const QString& appPath,
                                const QDateTime& now);
ExpandedCommand ExpandCommandWith(const QString& command, const PlaceholderValues& values);
