#include "app/settings_store.h"
#include "update/update_checker.h"

UpdateSettings StoreUpdateSettings(SettingsStore& store)
{
    SettingsStore* settings = &store;
    return {
        [settings] { return settings->GetSettingInt(QStringLiteral("CheckUpdate")); },
        [settings] {
            QString value;
            settings->GetSetting(QStringLiteral("LastCheckUpdateTime"), value);
            return value;
        },
        [settings](const QString& value) {
            settings->SetSetting(QStringLiteral("LastCheckUpdateTime"), value);
        },
    };
}

void CheckUpdateIfDue(std::shared_ptr<UpdateNotice> notice)
{
    CheckUpdateIfDue(std::move(notice), StoreUpdateSettings(SettingsStore::Instance()),
                     UpdateCheckOptions());
}
