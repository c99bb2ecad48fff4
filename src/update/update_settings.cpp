#include "app/settings_store.h"
#include "update/update_checker.h"

// Kept apart from the checker so that its tests link without the program's settings store.
UpdateSettings StoreUpdateSettings()
{
    return {
        [] { return SettingsStore::Instance().GetSettingInt(QStringLiteral("CheckUpdate")); },
        [] {
            QString value;
            SettingsStore::Instance().GetSetting(QStringLiteral("LastCheckUpdateTime"), value);
            return value;
        },
        [](const QString& value) {
            SettingsStore::Instance().SetSetting(QStringLiteral("LastCheckUpdateTime"), value);
        },
    };
}

void CheckUpdateIfDue(std::shared_ptr<IUpdateNotice> pNotice)
{
    CheckUpdateIfDue(std::move(pNotice), StoreUpdateSettings(), UpdateCheckOptions());
}
