#include "update/update_check.h"

#include "platform/charset.h"
#include "update/update_interval.h"
#include "update/version_file.h"

void ConvertDetectedCharset(const QByteArray& bytes, QString& text)
{
    if (std::optional<QString> decoded = platform::DecodeDetectedCharset(bytes))
        text = std::move(*decoded);
}

UpdateCheck::UpdateCheck(std::unique_ptr<UpdateNotice> notice, UpdateSettings settings,
                         UpdateCheckOptions options, QObject* parent)
    : QObject(parent), m_notice(std::move(notice)), m_settings(std::move(settings)),
      m_options(std::move(options))
{
}

// The members do the work: the fetch aborts its transfer, the notice closes its box.
UpdateCheck::~UpdateCheck() = default;

bool UpdateCheck::IsDue() const
{
    return IsUpdateCheckDue(m_settings.lastCheckTime(), m_options.now());
}

bool UpdateCheck::StartIfDue()
{
    if (m_started)
        return false;
    if (m_settings.checkUpdate() == 0 || !IsDue())
        return false;
    m_started = true;
    m_running = true;
    m_fetch = std::make_unique<VersionFetch>(VersionFetch::Request{
        m_options.versionFileUrl,
        m_options.transferTimeout,
        m_options.maxBodyBytes,
        m_options.proxyLookup,
    });
    connect(m_fetch.get(), &VersionFetch::finished, this, &UpdateCheck::OnFetched);
    m_fetch->Start();
    return true;
}

void UpdateCheck::OnFetched(const FetchResult& result)
{
    const QByteArray* body = std::get_if<QByteArray>(&result);
    if (const FetchError* error = std::get_if<FetchError>(&result)) {
        // No answer: the next start on this day tries again.
        if (*error == FetchError::TimedOut)
            return Finish(Outcome::TimedOut);
        if (*error != FetchError::TooLarge)
            return Finish(Outcome::NoAnswer);
    }

    // The server answered: even a body that is no version file counts as a check made, so
    // the next start on this day of the month does not ask again. A body over the cap is
    // treated as no version file.
    QString text;
    if (body)
        ConvertDetectedCharset(*body, text);
    m_settings.setLastCheckTime(FormatLastCheckTime(m_options.now()));

    const std::optional<VersionFile> file = ParseVersionFile(text);
    if (!file)
        return Finish(Outcome::NoVersionFile);
    if (!IsNewerVersion(file->version, m_options.currentVersion))
        return Finish(Outcome::NotNewer);
    // Only a web page: the address comes from the network and must not name a local file, a
    // script or a program to run.
    m_notice->ShowUpdateNotice(file->text, [this, address = SafeUpdateAddress(file->address)](
                                               bool yes) { OnAnswered(yes, address); });
}

void UpdateCheck::OnAnswered(bool yes, const std::optional<QUrl>& address)
{
    if (yes && address)
        m_notice->OpenAddress(*address);
    Finish(Outcome::NoticeAnswered);
}

void UpdateCheck::Finish(Outcome outcome)
{
    m_running = false;
    Q_EMIT finished(outcome);
}

UpdateCheck* StartUpdateCheckIfDue(std::unique_ptr<UpdateNotice> notice, QObject* window,
                                   const UpdateSettings& settings,
                                   const UpdateCheckOptions& options)
{
    auto check = std::make_unique<UpdateCheck>(std::move(notice), settings, options, window);
    if (!check->StartIfDue())
        return nullptr;
    QObject::connect(check.get(), &UpdateCheck::finished, check.get(), &QObject::deleteLater);
    return check.release();
}
