#pragma once
// The user's settings (section DEFAULT of setting.ini) with their defaults.
#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

class SettingsStore
{
public:
    SettingsStore();

    // The one store of the program.
    static SettingsStore& Instance();

    // TRUE when `key` is a known setting; `out` then holds its value, or its default when the
    // file lacks it (the default is then written back). Unknown keys leave `out` unchanged.
    bool GetSetting(const QString& key, QString& out);
    // The value read by the rules of _wtoi; 0 for an unknown key.
    int GetSettingInt(const QString& key);
    // FALSE for an unknown key, else the result of the write.
    bool SetSetting(const QString& key, const QString& value);
    bool SetSettingInt(const QString& key, int value);
    // A key beyond the six, read by the rules of _wtoi with `nDefault` when the file lacks it.
    // Never written back, so a file that older copies of the program read stays as it was.
    int GetOptionalSettingInt(const QString& key, int nDefault) const;

    // The settings file in use; empty until LocateSettingsFile has run.
    QString FilePath() const;
    void SetFilePath(const QString& path);

    // Keys in table order.
    QStringList Keys() const { return m_keys; }

private:
    QHash<QString, QString> m_defaults;
    QStringList m_keys;
    mutable std::mutex m_mutex; // guards m_strFile only; file writes are serialised below us
    QString m_strFile;
};

// Chooses setting.ini beside the executable when it exists or can be created there, else
// <XDG config>/Reelmorph/setting.ini (folder created). Sets the store's file. Returns false
// when no config folder can be found (the store then keeps its previous file).
bool LocateSettingsFile(SettingsStore& store);
// The same, with the executable's folder and the config folder given (for tests).
bool LocateSettingsFile(SettingsStore& store, const QString& exeFolder,
                        const QString& configFolder);

// _wtoi: leading white space, optional sign, decimal digits up to the first other character.
int WtoI(const QString& text);
