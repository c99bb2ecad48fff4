#include "app/settings_store.h"

#include "platform/ini_profile.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("DEFAULT");
// Returned by a read when the key is missing; a stored "###" therefore reads as missing too.
const QString kMissing = QStringLiteral("###");
constexpr int kValueBufferChars = 4096;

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
    return m_strFile;
}

void SettingsStore::SetFilePath(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strFile = path;
}

bool SettingsStore::GetSetting(const QString& key, QString& out)
{
    const auto def = m_defaults.constFind(key);
    if (def == m_defaults.cend())
        return false;
    out = platform::GetProfileString(kSection, key, kMissing, kValueBufferChars, FilePath());
    if (out == kMissing) {
        out = *def;
        SetSetting(key, *def);
    }
    return true;
}

int SettingsStore::GetSettingInt(const QString& key)
{
    QString text;
    if (!GetSetting(key, text))
        return 0;
    return WtoI(text);
}

bool SettingsStore::SetSetting(const QString& key, const QString& value)
{
    if (!m_defaults.contains(key))
        return false;
    return platform::WriteProfileString(kSection, key, value, FilePath());
}

bool SettingsStore::SetSettingInt(const QString& key, int value)
{
    return SetSetting(key, QString::number(value));
}

int SettingsStore::GetOptionalSettingInt(const QString& key, int nDefault) const
{
    const QString text =
        platform::GetProfileString(kSection, key, kMissing, kValueBufferChars, FilePath());
    return text == kMissing ? nDefault : WtoI(text);
}

bool LocateSettingsFile(SettingsStore& store)
{
    return LocateSettingsFile(store, platform::ExecutableFolder(), platform::XdgConfigFolder());
}

bool LocateSettingsFile(SettingsStore& store, const QString& exeFolder, const QString& configFolder)
{
    if (!exeFolder.isEmpty()) {
        const QString candidate = exeFolder + QStringLiteral("/setting.ini");
        // Create it when missing, never truncate it. A symbolic link is not followed here: a
        // dangling one would otherwise create a file wherever it points.
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
        // Whatever stands there now is used, even a read-only file or a folder: writes to it
        // then fail quietly, as they would for any unwritable settings file.
        if (QFileInfo::exists(candidate)) {
            store.SetFilePath(candidate);
            return true;
        }
    }

    if (configFolder.isEmpty())
        return false;
    const QString folder = configFolder + QStringLiteral("/Reelmorph");
    // A folder that cannot be made shows later as writes that fail and reads of the defaults.
    platform::CreateFolderWithParents(folder);
    store.SetFilePath(folder + QStringLiteral("/setting.ini"));
    return true;
}

int WtoI(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulated as a negative number so that INT_MIN fits; beyond the range of int the
    // result stays at the nearest limit.
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 - (text[i].unicode() - u'0');
        if (value < static_cast<long long>(INT_MIN) - 1)
            value = static_cast<long long>(INT_MIN) - 1;
    }
    if (negative)
        return value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return -value > INT_MAX ? INT_MAX : static_cast<int>(-value);
}
