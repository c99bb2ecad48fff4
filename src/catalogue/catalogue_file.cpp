#include "catalogue/catalogue_file.h"

#include "platform/ini_profile.h"
#include "platform/paths.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// A value written as "NG" stands for no value, as a missing one does.
const QString kNoValue = QStringLiteral("NG");
// Buffer sizes of the reads, terminating NUL included.
constexpr int kTitleBufferChars = 8192;
constexpr int kCommandBufferChars = 8196;
constexpr int kLastItemNo = 99;

const QString kCatalogueFileName = QStringLiteral("Transcoding.ini");

QString ItemSection(int itemNo)
{
    return QStringLiteral("Item%1").arg(itemNo);
}

// The value of `key` in section ItemN; nothing when it is missing, empty or "NG" (compared
// exactly, so "ng" is an ordinary value).
std::optional<QString> ReadItemValue(const QString& catalogPath, int itemNo, const QString& key,
                                     int bufferChars)
{
    std::optional<QString> value =
        platform::ReadProfileValue(ItemSection(itemNo), key, bufferChars, catalogPath);
    if (!value || value->isEmpty() || *value == kNoValue)
        return std::nullopt;
    return value;
}

// What "\\s" takes in the title pattern: ASCII white space only (no Unicode properties), so an
// ideographic space is part of a name.
bool IsPatternBlank(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

QString ResolveCatalogPathIn(const QString& programFolder)
{
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString besideProgram = folder + kCatalogueFileName;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    // The parent folder is taken without checking it: a missing file only gives an empty
    // catalogue later on.
    return folder + QStringLiteral("../") + kCatalogueFileName;
}

QString UserCataloguePath(const QString& configFolder)
{
    if (configFolder.isEmpty())
        return QString();
    return configFolder + QStringLiteral("/Reelmorph/") + kCatalogueFileName;
}

QString ResolveCatalogPathFor(const QString& configFolder, const QString& programFolder)
{
    // The user's copy wins: the one beside the program belongs to root and an upgrade
    // replaces it.
    const QString user = UserCataloguePath(configFolder);
    if (!user.isEmpty() && QFileInfo(user).isFile())
        return user;
    return ResolveCatalogPathIn(programFolder);
}

QString ResolveCatalogPath()
{
    return ResolveCatalogPathFor(platform::XdgConfigFolder(), platform::ExecutableFolder());
}

CatalogueTitleParts SplitCatalogueTitleByPattern(RegExpMatcher& matcher, const QString& title)
{
    matcher.SetPattern(QStringLiteral("(.+)[\\s]*>>[\\s]*(.+)"));
    matcher.SetSubject(title);
    if (matcher.FindNext())
        return {matcher.GetSubMatch(0), matcher.GetSubMatch(1)};
    return {QString::fromUtf8(kNoCategory), title};
}

CatalogueTitleParts SplitCatalogueTitle(const QString& title)
{
    // A line break ends what the pattern's "." takes; a value read from the catalogue never
    // holds one, so this is for completeness only.
    if (title.contains(QLatin1Char('\n'))) {
        RegExpMatcher matcher;
        return SplitCatalogueTitleByPattern(matcher, title);
    }
    // Within one line the pattern's greedy first group puts the split at the last ">>" with
    // something before it and something after it. The blanks before that arrow stay with the
    // category; those after it go, unless nothing else follows, when the last one is left for
    // the format's title.
    const QLatin1String arrow(">>");
    for (qsizetype at = title.lastIndexOf(arrow); at >= 1; at = title.lastIndexOf(arrow, at - 1)) {
        qsizetype start = at + arrow.size();
        if (start == title.size())
            continue;
        while (start < title.size() && IsPatternBlank(title[start]))
            ++start;
        return {title.left(at), title.mid(std::min(start, title.size() - 1))};
    }
    return {QString::fromUtf8(kNoCategory), title};
}

TranscodingGroupList LoadCatalogue(const QString& catalogPath)
{
    TranscodingGroupList groupList;
    for (const CatalogueTitle& entry : ReadCatalogueTitles(catalogPath)) {
        const CatalogueTitleParts parts = SplitCatalogueTitle(entry.title);
        AddCatalogueItem(groupList, entry.itemNo, parts.format, parts.category);
    }
    return groupList;
}

QStringList ReadFormatCommands(const QString& catalogPath, int itemNo)
{
    // Only Item0 .. Item99 can be listed, so no other section can be chosen; -1 means that no
    // format is selected.
    if (itemNo < 0 || itemNo > kLastItemNo)
        return {};
    QStringList commands;
    for (int k = 0;; ++k) {
        std::optional<QString> command = ReadItemValue(
            catalogPath, itemNo, QStringLiteral("Command%1").arg(k), kCommandBufferChars);
        if (!command)
            break;
        commands.append(std::move(*command));
    }
    return commands;
}

int MaxCommandChars()
{
    return kCommandBufferChars - 1;
}

std::optional<QString> ReadFormatTitle(const QString& catalogPath, int itemNo)
{
    if (itemNo < 0 || itemNo > kLastItemNo)
        return std::nullopt;
    return ReadItemValue(catalogPath, itemNo, QStringLiteral("Title"), kTitleBufferChars);
}

QList<CatalogueTitle> ReadCatalogueTitles(const QString& catalogPath)
{
    QList<CatalogueTitle> titles;
    for (int n = 0; n <= kLastItemNo; ++n) {
        if (std::optional<QString> title = ReadFormatTitle(catalogPath, n))
            titles.append({n, std::move(*title)});
    }
    return titles;
}
