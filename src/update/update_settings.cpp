#include "app/settings_store.h"
#include "update/update_checker.h"

UpdateSettings StoreUpdateSettings(SettingsStore& store)
{
    SettingsStore* pStore = &store;
    return {
        [pStore] { return pStore->GetSettingInt(QStringLiteral("CheckUpdate")); },
        [pStore] {
            QString value;
            pStore->GetSetting(QStringLiteral("LastCheckUpdateTime"), value);
            return value;
        },
        [pStore](const QString& value) {
            pStore->SetSetting(QStringLiteral("LastCheckUpdateTime"), value);
        },
    };
}

void CheckUpdateIfDue(std::shared_ptr<IUpdateNotice> pNotice)
{
    CheckUpdateIfDue(std::move(pNotice), StoreUpdateSettings(SettingsStore::Instance()),
                     UpdateCheckOptions());
}
