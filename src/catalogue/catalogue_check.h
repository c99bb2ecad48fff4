#pragma once
// What is wrong with a catalogue file, for the person who edits it by hand: why it gives no
// format at all, which section headers the reader passes over, and a command too long for the
// reader. The reader itself stays lenient (it takes what it can); these say what it left.
#include <QList>
#include <QString>

#include <optional>

enum class CatalogueFault {
    Unreadable, // missing, not a regular file, no permission
    Empty,      // nothing but blanks
    NotText,    // no text encoding reads it whole (a binary file)
    NoFormat,   // text, but no section Item0 .. Item99 with a Title
};

struct CatalogueUnusable
{
    CatalogueFault fault = CatalogueFault::NoFormat;
    QString detail; // Unreadable: the system's reason
};

enum class SkippedSectionKind {
    Repeated,   // a second header of a section: only the first one is read
    NotAFormat, // a name other than Item0 .. Item99 (in any case)
};

struct SkippedSection
{
    SkippedSectionKind kind = SkippedSectionKind::NotAFormat;
    int line = 0;      // 1 = the file's first line
    QString name;      // as written between the brackets
    int firstLine = 0; // Repeated: the line of the header that is read
};

struct CatalogueCheck
{
    std::optional<CatalogueUnusable> unusable; // set when the file gives no format
    QList<SkippedSection> skipped;             // in the file's order
};

CatalogueCheck CheckCatalogue(const QString& catalogPath);

struct OverlongCommand
{
    int commandNo = 0; // N of CommandN
    qsizetype length = 0;
};
// The first command of section ItemN that the reader cuts, when there is one.
std::optional<OverlongCommand> FindOverlongCommand(const QString& catalogPath, int itemNo);
