/*
 * Ties the update check to the settings store through closures that read and write it on each
 * call.
 */
#include "app/settings_store.h"
#include "update/update_check.h"

UpdateSettings StoreUpdateSettings(SettingsStore& store)
{
    SettingsStore* settings = &store;
    return {
        [settings] { return settings->GetSettingInt(QStringLiteral("CheckUpdate")); },
        [settings] {
            // With no stored time, the scan keeps its starting date, 2010/10/01, so the check is
            // due except on the 1st.
            return settings->GetSetting(QStringLiteral("LastCheckUpdateTime")).value_or(QString());
        },
        [settings](const QString& value) {
            (void)settings->SetSetting(QStringLiteral("LastCheckUpdateTime"), value);
        },
    };
}

UpdateCheck* StartUpdateCheckIfDue(std::unique_ptr<UpdateNotice> notice, QObject* window)
{
    // Null when no check starts; the notice is then already destroyed.
    return StartUpdateCheckIfDue(std::move(notice), window,
                                 StoreUpdateSettings(SettingsStore::Instance()),
                                 UpdateCheckOptions());
}
