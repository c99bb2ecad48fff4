/*
 * Settles what a headless batch converts with, without writing to any file. ReadSavedChoices turns
 * the settings file found by ExistingSettingsFile into a SavedChoices value. ChooseBatch then
 * combines that value with the command-line options and the catalogue titles: ChooseFormat picks
 * the entry first, then the folder mode and folder follow. Failures come back as false plus a
 * message, so the caller must check the result before using the choice. The path helpers work on
 * bytes because a file name need not be UTF-8.
 */
#include "cli/batch_choice.h"

#include "app/settings_store.h"
#include "cli/cli_texts.h"
#include "engine/output_choice.h"
#include "platform/ini_profile.h"
#include "platform/number.h"

#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("DEFAULT");
// What the settings store reads for a missing key; a stored "###" counts as missing too.
const QString kMissing = QStringLiteral("###");
constexpr int kValueBufferChars = 4096;

QString ReadKey(const QString& file, const char* key, const QString& defaultValue)
{
    const std::optional<QString> value =
        platform::ReadProfileValue(kSection, QString::fromLatin1(key), kValueBufferChars, file);
    // Only an absent key or the marker gives the default; an empty string that was read is
    // returned as it is.
    return !value || value == kMissing ? defaultValue : *value;
}

} // namespace

QString ExistingSettingsFile(const QString& exeFolder, const QString& configFolder)
{
    // The same two places, in the same order, as the window looks; nothing is created.
    const QStringList candidates = {
        exeFolder.isEmpty() ? QString() : exeFolder + QStringLiteral("/setting.ini"),
        configFolder.isEmpty() ? QString()
                               : configFolder + QStringLiteral("/Reelmorph/setting.ini")};
    for (const QString& candidate : candidates)
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return candidate;
    return QString();
}

// The defaults here repeat those in the SettingsStore constructor; both must change together, or
// the batch and the window would differ on a file that lacks a key.
SavedChoices ReadSavedChoices(const QString& settingsFile)
{
    SavedChoices saved;
    saved.selectItemNo = SettingToInt(ReadKey(settingsFile, "SelectItemNo", QStringLiteral("0")));
    saved.saveFolderType =
        SettingToInt(ReadKey(settingsFile, "SaveFolderType", QStringLiteral("0")));
    saved.saveFolderPath = ReadKey(settingsFile, "SaveFolderPath", QString());
    saved.saveFolderCreate = ReadKey(settingsFile, "SaveFolderCreate", QStringLiteral("Converted"));
    return saved;
}

bool ChooseFormat(const QList<CatalogueTitle>& titles, const QString& format, int saved,
                  CatalogueTitle& chosen, QString& error)
{
    // Digits alone are always an [ItemN] number; one beyond int names no entry.
    constexpr platform::IntRules kDigitsOnly{platform::IntRules::Blanks::None, false,
                                             platform::IntRules::Overflow::Saturate};
    // Leading zeros do not matter: "007" selects Item7. A number too large for int saturates to
    // the largest int, which no entry has since catalogue numbers end at 99.
    const std::optional<int> number = platform::ParseInt(format, kDigitsOnly);
    if (format.isEmpty() || number) {
        const int itemNo = format.isEmpty() ? saved : *number;
        for (const CatalogueTitle& entry : titles) {
            if (entry.itemNo == itemNo) {
                chosen = entry;
                return true;
            }
        }
        error = format.isEmpty() ? cli_texts::ErrorSavedFormat(saved)
                                 : cli_texts::ErrorUnknownFormat(format);
        return false;
    }

    QList<int> matches;
    for (const CatalogueTitle& entry : titles) {
        // Each match overwrites `chosen`, so after a failure over a shared title it holds the last
        // one; it is meaningful only when true is returned.
        if (entry.title == format) {
            matches.append(entry.itemNo);
            chosen = entry;
        }
    }
    if (matches.size() == 1)
        return true;
    error = matches.isEmpty() ? cli_texts::ErrorUnknownFormat(format)
                              : cli_texts::ErrorSharedTitle(format, matches);
    return false;
}

QByteArray AbsolutePathBytes(const QByteArray& path, const QByteArray& currentFolder)
{
    // From "/home/u", "./a//b/../c" joins to "/home/u/./a//b/../c" and comes out as
    // "/home/u/a/b/../c". An empty path gives the current folder itself, and a trailing slash is
    // dropped.
    const QByteArray joined = path.startsWith('/') ? path : currentFolder + '/' + path;
    QList<QByteArray> kept;
    for (const QByteArray& part : joined.split('/'))
        if (!part.isEmpty() && part != ".")
            kept.append(part);
    QByteArray out = '/' + kept.join('/');
    return out;
}

bool ChooseBatch(const CliOptions& options, const QList<CatalogueTitle>& titles,
                 const SavedChoices& saved, const QByteArray& currentFolder, BatchChoice& choice,
                 QString& error)
{
    if (!ChooseFormat(titles, options.format, saved.selectItemNo, choice.format, error))
        return false;

    // A mode on the command line replaces the saved mode and folder together; the two sources are
    // never mixed.
    if (options.saveFolderMode) {
        choice.saveFolderMode = *options.saveFolderMode;
        QByteArray folder = options.saveFolder;
        if (choice.saveFolderMode == SaveFolderMode::ChosenFolder) {
            folder = AbsolutePathBytes(folder, currentFolder);
            // The window never creates this folder and every file would fail to be written
            // there; better to say so before anything runs.
            if (!QFileInfo(QString::fromUtf8(folder)).isDir()) {
                error = cli_texts::ErrorNoSuchFolder(QString::fromUtf8(folder));
                return false;
            }
        }
        choice.saveFolder = QString::fromUtf8(folder);
        return true;
    }

    const std::optional<SaveFolderMode> mode = SaveFolderModeFromIndex(saved.saveFolderType);
    if (!mode) {
        error = cli_texts::ErrorSavedMode();
        return false;
    }
    choice.saveFolderMode = *mode;
    // The settings keep two folder values: SaveFolderCreate serves the sub-folder modes,
    // SaveFolderPath only the chosen folder.
    if (*mode != SaveFolderMode::ChosenFolder) {
        choice.saveFolder = saved.saveFolderCreate;
        return true;
    }
    choice.saveFolder = saved.saveFolderPath;
    if (!IsUsableSaveFolder({mode, choice.saveFolder})) {
        error = cli_texts::ErrorSavedFolder(choice.saveFolder);
        return false;
    }
    return true;
}

QByteArray CurrentFolderBytes()
{
    QByteArray buffer(4096, '\0');
    // ERANGE means the buffer is too short, so it doubles (4096, 8192, ...) until the path fits;
    // any other error, such as a deleted current folder, ends the loop.
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE)
            return QByteArray("/");
        buffer.resize(buffer.size() * 2);
    }
    // Building from the char pointer stops at the first NUL, which leaves out the unused rest of
    // the buffer.
    return QByteArray(buffer.constData());
}

bool IsUriArgument(const QByteArray& argument)
{
    const qsizetype colon = argument.indexOf(':');
    // "a:b.mp4" counts as a URI, while "./a:b.mp4" is a path because a slash precedes the colon. A
    // leading colon leaves no scheme, so ":a" is a path too.
    return colon > 0 && !argument.left(colon).contains('/');
}

QList<QByteArray> WindowFileArguments(const QList<QByteArray>& files,
                                      const QByteArray& currentFolder)
{
    QList<QByteArray> out;
    for (const QByteArray& file : files)
        out.append(IsUriArgument(file) ? file : AbsolutePathBytes(file, currentFolder));
    return out;
}
