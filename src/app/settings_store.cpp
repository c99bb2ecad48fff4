#include "app/settings_store.h"

#include "platform/file_io.h"
#include "platform/ini_profile.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/platform_texts.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("DEFAULT");
// What the program has always read for a missing key, so a stored "###" reads as missing too.
const QString kMissing = QStringLiteral("###");
constexpr int kValueBufferChars = 4096;
// Keys beyond the six that are never written back with a default, but that 設定保存 writes
// when the user chose them in the window.
const QStringList kSavedOptionalKeys = {QStringLiteral("Jobs")};

// The stored value of `key`; nothing when the file lacks it or holds the missing marker.
std::optional<QString> ReadStored(const QString& key, const QString& file)
{
    std::optional<QString> value =
        platform::ReadProfileValue(kSection, key, kValueBufferChars, file);
    if (value == kMissing)
        return std::nullopt;
    return value;
}

// Makes the folder of `file` when it is missing. The folder is made at start, but a home that
// was read-only then (or a folder removed since) must fail a save with the folder that cannot
// be made and why, not with the file that is therefore missing.
platform::Expected<void> MakeFolderOf(const QString& file)
{
    const auto made = platform::MakeFolderWithParents(QFileInfo(file).path());
    if (made)
        return {};
    return platform::Unexpected(QStringLiteral("%1: %2 (%3)")
                                    .arg(made.error().folder,
                                         QString::fromUtf8(platform::kTextFolderNotCreated),
                                         platform::ErrorText(made.error().error)));
}

} // namespace

SettingsStore::SettingsStore()
{
    const std::pair<const char*, const char*> table[] = {
        {"SelectItemNo", "0"},  {"SaveFolderType", "0"},
        {"SaveFolderPath", ""}, {"SaveFolderCreate", "Converted"},
        {"CheckUpdate", "1"},   {"LastCheckUpdateTime", ""},
    };
    for (const auto& [key, value] : table) {
        m_keys.append(QString::fromLatin1(key));
        m_defaults.insert(QString::fromLatin1(key), QString::fromLatin1(value));
    }
}

SettingsStore& SettingsStore::Instance()
{
    static SettingsStore store;
    return store;
}

QString SettingsStore::FilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file;
}

void SettingsStore::SetFilePath(const QString& path)
{
    SetFiles(path, QString(), QString());
}

void SettingsStore::SetFiles(const QString& path, const QString& seedFile,
                             const QString& fallbackFile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = path;
    m_seedFile = seedFile;
    m_fallbackFile = fallbackFile;
}

QString SettingsStore::ReadPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Until the user's own file exists, the one it will start from is read.
    if (!m_seedFile.isEmpty() && !QFileInfo::exists(m_file))
        return m_seedFile;
    return m_file;
}

std::optional<QString> SettingsStore::GetSetting(const QString& key)
{
    const auto def = m_defaults.constFind(key);
    if (def == m_defaults.cend())
        return std::nullopt;
    if (std::optional<QString> stored = ReadStored(key, ReadPath()))
        return stored;
    // Only if still missing: another instance may have written the key since the read. A
    // failed write shows later, when the user saves.
    (void)Write({{key, *def}}, true);
    return *def;
}

int SettingsStore::GetSettingInt(const QString& key)
{
    const std::optional<QString> text = GetSetting(key);
    return text ? SettingToInt(*text) : 0;
}

platform::Expected<void> SettingsStore::SetSetting(const QString& key, const QString& value)
{
    return SetSettings({{key, value}});
}

platform::Expected<void>
SettingsStore::SetSettings(const QList<std::pair<QString, QString>>& values)
{
    for (const auto& [key, value] : values) {
        if (!m_defaults.contains(key) && !kSavedOptionalKeys.contains(key))
            return platform::Unexpected(key + QStringLiteral(": unknown setting"));
    }
    return Write(values, false);
}

platform::Expected<void> SettingsStore::Write(const QList<std::pair<QString, QString>>& values,
                                              bool onlyIfMissing)
{
    QString file;
    // A stored sentinel reads as missing, so a default may be written over it.
    platform::ProfileWrite write{kSection, values, onlyIfMissing, kMissing, {}};
    QString fallback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        file = m_file;
        write.seedFile = m_seedFile;
        fallback = m_fallbackFile;
    }
    if (platform::Expected<void> folder = MakeFolderOf(file); !folder)
        return folder;
    platform::ProfileWriteResult result = platform::WriteProfile(write, file);
    if (!result && result.error().fileUnwritable && !fallback.isEmpty() && fallback != file) {
        // This user cannot write the file (read-only, another user's, not a file, or in an
        // encoding that cannot be told): the user's own file takes over, starting as a copy
        // of what can be read of this one.
        if (platform::Expected<void> folder = MakeFolderOf(fallback); !folder)
            return folder;
        write.seedFile = file;
        result = platform::WriteProfile(write, fallback);
        if (result)
            SetFiles(fallback, file, QString());
    }
    if (!result)
        return platform::Unexpected(result.error().reason);
    return {};
}

platform::Expected<void> SettingsStore::SetSettingInt(const QString& key, int value)
{
    return SetSetting(key, QString::number(value));
}

int SettingsStore::GetOptionalSettingInt(const QString& key, int defaultValue) const
{
    const std::optional<QString> text = ReadStored(key, ReadPath());
    return text ? SettingToInt(*text) : defaultValue;
}

std::optional<QString> SettingsStore::GetOptionalSetting(const QString& key) const
{
    return ReadStored(key, ReadPath());
}

int JobsSettingFromText(const std::optional<QString>& text)
{
    if (!text)
        return 1;
    platform::IntRules rules;
    rules.blanks = platform::IntRules::Blanks::Unicode;
    rules.sign = false;
    rules.min = 0;
    return platform::ParseInt(*text, rules).value_or(1);
}

bool LocateSettingsFile(SettingsStore& store)
{
    return LocateSettingsFile(store, platform::ExecutableFolder(), platform::XdgConfigFolder());
}

bool LocateSettingsFile(SettingsStore& store, const QString& exeFolder, const QString& configFolder)
{
    const QString userFile = configFolder.isEmpty()
                                 ? QString()
                                 : configFolder + QStringLiteral("/Reelmorph/setting.ini");
    if (!exeFolder.isEmpty()) {
        const QString candidate = exeFolder + QStringLiteral("/setting.ini");
        platform::ProfileFileState state = platform::InspectProfileFile(candidate);
        if (state == platform::ProfileFileState::Missing) {
            // Create it, never truncating anything. A symbolic link is not followed: a
            // dangling one would otherwise create a file wherever it points.
            const int fd = ::open(QFile::encodeName(candidate).constData(),
                                  O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                state = platform::ProfileFileState::Writable;
            }
        }
        // A portable copy in a folder the user owns keeps its settings beside the program.
        if (state == platform::ProfileFileState::Writable) {
            store.SetFiles(candidate, QString(), userFile);
            return true;
        }
        // A file this user cannot write (another user's, read-only, not a regular file, or in
        // an encoding that cannot be told): the user's own file is used, starting as a copy of
        // what can be read of it. Without a config folder it is still read.
        if (state == platform::ProfileFileState::Unwritable) {
            if (userFile.isEmpty()) {
                store.SetFiles(candidate, QString(), QString());
                return true;
            }
            platform::CreateFolderWithParents(QFileInfo(userFile).path());
            store.SetFiles(userFile, candidate, QString());
            return true;
        }
    }

    if (userFile.isEmpty())
        return false;
    // A folder that cannot be made shows later as writes that fail and reads of the defaults.
    platform::CreateFolderWithParents(QFileInfo(userFile).path());
    store.SetFiles(userFile, QString(), QString());
    return true;
}

int SettingToInt(const QString& text)
{
    constexpr platform::IntRules kRules{platform::IntRules::Blanks::Unicode, true,
                                        platform::IntRules::Overflow::Saturate};
    const std::optional<platform::ScannedInt> number = platform::ScanInt(text, kRules);
    return number ? number->value : 0;
}
