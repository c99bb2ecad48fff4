#pragma once
// Catalogue command lines: splitting into arguments and expanding the six markers.
#include <QDateTime>
#include <QString>
#include <QStringList>

// Splits `command` as a POSIX shell splits words, with no expansion: blanks separate
// arguments; '...' is literal; "..." honours \" \\ \$ \` as escapes; outside quotes a
// backslash keeps the next character. False on an unterminated quote.
bool SplitCommandLine(const QString& command, QStringList& args);

// Replaces, in this order and every occurrence (case-sensitive): <%AppPath%>, <%InputFile%>,
// <%OutputFile%>, <%TemporaryFile%>, <%TimeStamp%>, <%Title%>. `strCommand` is changed in place.
void ExpandPlaceholders(const QString& strInputFile, const QString& strOutputBase,
                        QString& strCommand);

// The same with the program folder and the time given, for tests and for ExpandCommand.
void ExpandPlaceholdersAt(const QString& strInputFile, const QString& strOutputBase,
                          const QString& strAppPath, const QDateTime& now, QString& strCommand);

// A catalogue command made ready to run for one file. The command is split first and the
// markers are expanded inside each argument, so a file name can never add, split or join
// arguments. `strText` is the whole expanded line, which decides the step kind.
struct CExpandedCommand
{
    QString strText;
    QStringList args;
    bool bSplitOk = false; // false: unterminated quote, the step cannot start
};
CExpandedCommand ExpandCommand(const QString& strCommand, const QString& strInputFile,
                               const QString& strOutputBase);
CExpandedCommand ExpandCommandAt(const QString& strCommand, const QString& strInputFile,
                                 const QString& strOutputBase, const QString& strAppPath,
                                 const QDateTime& now);
