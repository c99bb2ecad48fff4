#include "catalogue/catalogue_file.h"

#include "platform/ini_profile.h"
#include "platform/paths.h"

#include <QFileInfo>

namespace {

// Every read passes this as its default, so a missing file, section or key reads as "NG".
const QString kSentinel = QStringLiteral("NG");
// Buffer sizes of the reads, terminating NUL included.
constexpr int kTitleBufferChars = 8192;
constexpr int kCommandBufferChars = 8196;
constexpr int kLastItemNo = 99;

const QString kCatalogueFileName = QStringLiteral("Transcoding.ini");

QString ItemSection(int itemNo)
{
    return QStringLiteral("Item%1").arg(itemNo);
}

// A read that came back empty or as the sentinel means "no value"; the comparison is exact,
// so "ng" is an ordinary value.
bool IsAbsent(const QString& value)
{
    return value.isEmpty() || value == kSentinel;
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

void ResolveCatalogPath(QString& catalogPath)
{
    catalogPath = ResolveCatalogPathFor(platform::XdgConfigFolder(), platform::ExecutableFolder());
}

void SplitCatalogueTitle(RegExpMatcher& matcher, const QString& title, QString& category,
                         QString& formatTitle)
{
    matcher.SetPattern(QStringLiteral("(.+)[\\s]*>>[\\s]*(.+)"));
    matcher.SetSubject(title);
    if (matcher.FindNext()) {
        category = matcher.GetSubMatch(0);
        formatTitle = matcher.GetSubMatch(1);
    } else {
        category = QString::fromUtf8(kNoCategory);
        formatTitle = title;
    }
}

void SplitCatalogueTitle(const QString& title, QString& category, QString& formatTitle)
{
    RegExpMatcher matcher;
    SplitCatalogueTitle(matcher, title, category, formatTitle);
}

void LoadCatalogue(const QString& catalogPath, TranscodingGroupList& groupList)
{
    RegExpMatcher matcher;
    matcher.SetIgnoreCase(false);
    groupList.clear();
    for (const CatalogueTitle& entry : ReadCatalogueTitles(catalogPath)) {
        QString category;
        QString formatTitle;
        SplitCatalogueTitle(matcher, entry.m_title, category, formatTitle);
        AddCatalogueItem(groupList, entry.m_itemNo, formatTitle, category);
    }
}

void ReadFormatCommands(const QString& catalogPath, int itemNo, QStringList& commands)
{
    commands.clear();
    // Only Item0 .. Item99 can be listed, so no other section can be chosen; -1 means that no
    // format is selected.
    if (itemNo < 0 || itemNo > kLastItemNo)
        return;
    const QString section = ItemSection(itemNo);
    for (int k = 0;; ++k) {
        const QString command =
            platform::GetProfileString(section, QStringLiteral("Command%1").arg(k), kSentinel,
                                       kCommandBufferChars, catalogPath);
        if (IsAbsent(command))
            break;
        commands.append(command);
    }
}

QString ReadFormatTitle(const QString& catalogPath, int itemNo)
{
    if (itemNo < 0 || itemNo > kLastItemNo)
        return QString();
    const QString title = platform::GetProfileString(ItemSection(itemNo), QStringLiteral("Title"),
                                                     kSentinel, kTitleBufferChars, catalogPath);
    return IsAbsent(title) ? QString() : title;
}

QList<CatalogueTitle> ReadCatalogueTitles(const QString& catalogPath)
{
    QList<CatalogueTitle> titles;
    for (int n = 0; n <= kLastItemNo; ++n) {
        const QString title = ReadFormatTitle(catalogPath, n);
        if (!title.isEmpty())
            titles.append({n, title});
    }
    return titles;
}
