#pragma once
// The version file: published version, page address and notice text, one after another.
#include <QString>
#include <QUrl>

#include <optional>

// First line, second line, everything after the second line feed. The line feeds stand in
// the pattern as characters; "." never matches a line feed but does match a carriage
// return, so a file with CRLF line ends keeps the CR at the end of its first two parts.
// The third part is written "[\s\S]*" rather than the classic "(.|\n)*": both take every
// character to the end, but the alternation costs PCRE2's JIT one stack frame per character
// and gives up (no match) past about 16,000 of them, while the class runs flat.
inline const QString kVersionFilePattern = QStringLiteral("^(.*)\n(.*)\n([\\s\\S]*)$");

struct VersionFile
{
    QString version;
    QString address;
    QString text;
};

// The three parts, or nothing when the text holds fewer than two line feeds.
std::optional<VersionFile> ParseVersionFile(const QString& text);

// The number at the start of `text` as "%lf" reads it in the C locale: leading blanks
// skipped, the longest floating-point prefix taken, the rest ignored. Nothing when the text
// does not start with a number.
std::optional<double> ReadVersionNumber(const QString& text);

// True when `published` reads as a number greater than `current`.
bool IsNewerVersion(const QString& published, const QString& current);

// The address to open for a notice accepted by the user: only an http or https address with
// a host and no user name or password. Surrounding blanks, such as the CR of a CRLF file,
// are not part of it.
std::optional<QUrl> SafeUpdateAddress(const QString& address);
