#include "app/settings_store.h"
#include "update/update_checker.h"

UpdateSettings StoreUpdateSettings(SettingsStore& store)
{
    SettingsStore* settings = &store;
    return {
        [settings] { return settings->GetSettingInt(QStringLiteral("CheckUpdate")); },
        [settings] {
            return settings->GetSetting(QStringLiteral("LastCheckUpdateTime")).value_or(QString());
        },
        [settings](const QString& value) {
            (void)settings->SetSetting(QStringLiteral("LastCheckUpdateTime"), value);
        },
    };
}

void CheckUpdateIfDue(std::shared_ptr<UpdateNotice> notice)
{
    CheckUpdateIfDue(std::move(notice), StoreUpdateSettings(SettingsStore::Instance()),
                     UpdateCheckOptions());
}
