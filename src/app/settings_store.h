#pragma once
// The user's settings (section DEFAULT of setting.ini) with their defaults.
#include "platform/expected.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <utility>

class SettingsStore
{
public:
    SettingsStore();

    // The one store of the program.
    static SettingsStore& Instance();

    // The value of a known setting, or its default when the file lacks it (the default is then
    // written back). Nothing for an unknown key.
    std::optional<QString> GetSetting(const QString& key);
    // The value read as SettingToInt reads it; 0 for an unknown key.
    int GetSettingInt(const QString& key);
    // Writes one setting; fails, with the reason, for an unknown key or a failed write.
    platform::Expected<void> SetSetting(const QString& key, const QString& value);
    platform::Expected<void> SetSettingInt(const QString& key, int value);
    // Writes all `values` (key, value) in one go: all of them, or, for an unknown key or a
    // failed write, none, and the reason. The keys beyond the six that the window saves
    // (Jobs) may be among them.
    platform::Expected<void> SetSettings(const QList<std::pair<QString, QString>>& values);
    // A key beyond the six, read as SettingToInt reads it, with `defaultValue` when the file
    // lacks it. Never written back, so a file that older copies of the program read stays as
    // it was.
    int GetOptionalSettingInt(const QString& key, int defaultValue) const;
    // The stored text of such a key, nothing when the file lacks it.
    std::optional<QString> GetOptionalSetting(const QString& key) const;

    // The settings file in use; empty until LocateSettingsFile has run.
    QString FilePath() const;
    // Uses `path` alone: no file to read from before it exists, no file to move to.
    void SetFilePath(const QString& path);
    // Uses `path`. Until it exists, reads come from `seedFile` and the first write starts it
    // as a copy of what can be read there. When `path` turns out to be a file this user cannot
    // write, writes move to `fallbackFile` (seeded from `path`), which is used from then on.
    void SetFiles(const QString& path, const QString& seedFile, const QString& fallbackFile);

    // Keys in table order.
    QStringList Keys() const { return m_keys; }

private:
    // The file reads come from: the settings file, or its seed while it does not exist.
    QString ReadPath() const;
    platform::Expected<void> Write(const QList<std::pair<QString, QString>>& values,
                                   bool onlyIfMissing);

    QHash<QString, QString> m_defaults;
    QStringList m_keys;
    mutable std::mutex m_mutex; // guards the file names only; file writes are serialised below
    QString m_file;
    QString m_seedFile;
    QString m_fallbackFile;
};

// Chooses setting.ini beside the executable when this user can write it there (an existing
// file, or a new empty one), else <XDG config>/Reelmorph/setting.ini (folder created), which
// starts as a copy of what can be read of a setting.ini beside the executable that this user
// cannot write. Sets the store's files. Returns false when no config folder can be found and
// nothing stands beside the executable (the store then keeps its previous file).
bool LocateSettingsFile(SettingsStore& store);
// The same, with the executable's folder and the config folder given (for tests).
bool LocateSettingsFile(SettingsStore& store, const QString& exeFolder,
                        const QString& configFolder);

// The number a stored value holds, read as the program has always read it: blanks (any
// Unicode space), an optional sign, decimal digits up to the first other character; 0 when no
// digit comes there, the nearest limit beyond the range of int.
int SettingToInt(const QString& text);

// The files the window converts at once, as the Jobs key stores it: a plain number (0: one
// per CPU); anything else, a negative number included, reads as 1. Missing: 1.
int JobsSettingFromText(const std::optional<QString>& text);
