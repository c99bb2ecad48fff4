#include "cli/batch_choice.h"

#include "app/settings_store.h"
#include "cli/cli_texts.h"
#include "engine/batch_worker.h"
#include "platform/ini_profile.h"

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
    if (file.isEmpty())
        return defaultValue;
    const QString value = platform::GetProfileString(kSection, QString::fromLatin1(key), kMissing,
                                                     kValueBufferChars, file);
    return value == kMissing ? defaultValue : value;
}

bool IsAllDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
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

CSavedChoices ReadSavedChoices(const QString& strSettingsFile)
{
    CSavedChoices saved;
    saved.nSelectItemNo = WtoI(ReadKey(strSettingsFile, "SelectItemNo", QStringLiteral("0")));
    saved.nSaveFolderType = WtoI(ReadKey(strSettingsFile, "SaveFolderType", QStringLiteral("0")));
    saved.strSaveFolderPath = ReadKey(strSettingsFile, "SaveFolderPath", QString());
    saved.strSaveFolderCreate =
        ReadKey(strSettingsFile, "SaveFolderCreate", QStringLiteral("Converted"));
    return saved;
}

bool ChooseFormat(const QList<CCatalogueTitle>& titles, const QString& strFormat, int nSaved,
                  CCatalogueTitle& chosen, QString& strError)
{
    if (strFormat.isEmpty() || IsAllDigits(strFormat)) {
        bool ok = true;
        const int nItemNo = strFormat.isEmpty() ? nSaved : strFormat.toInt(&ok);
        for (const CCatalogueTitle& entry : titles) {
            if (ok && entry.m_nItemNo == nItemNo) {
                chosen = entry;
                return true;
            }
        }
        strError = strFormat.isEmpty() ? cli_texts::ErrorSavedFormat(nSaved)
                                       : cli_texts::ErrorUnknownFormat(strFormat);
        return false;
    }

    QList<int> matches;
    for (const CCatalogueTitle& entry : titles) {
        if (entry.m_strTitle == strFormat) {
            matches.append(entry.m_nItemNo);
            chosen = entry;
        }
    }
    if (matches.size() == 1)
        return true;
    strError = matches.isEmpty() ? cli_texts::ErrorUnknownFormat(strFormat)
                                 : cli_texts::ErrorSharedTitle(strFormat, matches);
    return false;
}

QByteArray AbsolutePathBytes(const QByteArray& path, const QByteArray& currentFolder)
{
    const QByteArray joined = path.startsWith('/') ? path : currentFolder + '/' + path;
    QList<QByteArray> kept;
    for (const QByteArray& part : joined.split('/'))
        if (!part.isEmpty() && part != ".")
            kept.append(part);
    QByteArray out = '/' + kept.join('/');
    return out;
}

bool ChooseBatch(const CCliOptions& options, const QList<CCatalogueTitle>& titles,
                 const CSavedChoices& saved, const QByteArray& currentFolder, CBatchChoice& choice,
                 QString& strError)
{
    if (!ChooseFormat(titles, options.strFormat, saved.nSelectItemNo, choice.format, strError))
        return false;

    if (options.nSaveFolderMode != kModeUnset) {
        choice.nSaveFolderMode = options.nSaveFolderMode;
        QByteArray folder = options.saveFolder;
        if (choice.nSaveFolderMode == 1) {
            folder = AbsolutePathBytes(folder, currentFolder);
            // The window never creates this folder and every file would fail to be written
            // there; better to say so before anything runs.
            if (!QFileInfo(QString::fromUtf8(folder)).isDir()) {
                strError = cli_texts::ErrorNoSuchFolder(QString::fromUtf8(folder));
                return false;
            }
        }
        choice.strSaveFolder = QString::fromUtf8(folder);
        return true;
    }

    choice.nSaveFolderMode = saved.nSaveFolderType;
    switch (saved.nSaveFolderType) {
    case 0:
    case 2:
        choice.strSaveFolder = saved.strSaveFolderCreate;
        return true;
    case 1:
        choice.strSaveFolder = saved.strSaveFolderPath;
        if (!IsUsableSaveFolder(1, choice.strSaveFolder)) {
            strError = cli_texts::ErrorSavedFolder(choice.strSaveFolder);
            return false;
        }
        return true;
    default:
        strError = cli_texts::ErrorSavedMode();
        return false;
    }
}

QByteArray CurrentFolderBytes()
{
    QByteArray buffer(4096, '\0');
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE)
            return QByteArray("/");
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.constData());
}

bool IsUriArgument(const QByteArray& argument)
{
    const qsizetype colon = argument.indexOf(':');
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
