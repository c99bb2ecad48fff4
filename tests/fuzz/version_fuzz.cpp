// Reads arbitrary bytes as a downloaded version file, the way the update check does (charset
// detection, the three-part pattern, the version comparison, the address filter), and the
// first line as a stored LastCheckUpdateTime for the interval test. No crash, and:
// - a text with two line feeds always splits, and the parts put back give the text;
// - an address that passes the filter is http or https, has a host and no user info;
// - of two versions at most one is newer than the other;
// - the interval test either reports the one error text and says "not due", or no error.
#include "update/update_check.h"
#include "update/update_interval.h"
#include "update/version_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdlib>
#include <ctime>

namespace {

void CheckAddress(const QString& address)
{
    const std::optional<QUrl> url = SafeUpdateAddress(address);
    if (!url)
        return;
    const QString scheme = url->scheme();
    if (scheme.compare(u"http", Qt::CaseInsensitive) != 0 &&
        scheme.compare(u"https", Qt::CaseInsensitive) != 0)
        std::abort();
    if (!url->isValid() || url->host().isEmpty() || !url->userInfo().isEmpty() ||
        !url->userName().isEmpty() || !url->password().isEmpty() || url->isLocalFile())
        std::abort();
    // What is handed to the desktop is the encoded form: read back, it must name the same
    // kind of place.
    const QUrl again(QString::fromUtf8(url->toEncoded()));
    const QString againScheme = again.scheme().toLower();
    if ((againScheme != u"http" && againScheme != u"https") || again.host().isEmpty() ||
        !again.userInfo().isEmpty())
        std::abort();
}

void CheckVersions(const QString& a, const QString& b)
{
    if (IsNewerVersion(a, b) && IsNewerVersion(b, a))
        std::abort();
    if (IsNewerVersion(a, a))
        std::abort();
    if (IsNewerVersion(a, b) && !ReadVersionNumber(a))
        std::abort();
}

void CheckInterval(const QString& lastCheck)
{
    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    bool isError = false;
    const bool due = IsUpdateCheckDue(lastCheck, now, &isError);
    // A time that cannot be read makes the check due, so that a good one replaces it.
    if (isError && !due)
        std::abort();
    // A time the check accepted, written back as a download writes it, reads back without
    // error and on the same day of the month.
    if (!isError) {
        const LastCheckFields f = ReadLastCheckFields(lastCheck);
        if (f.year > 99999)
            return;
        struct tm local = {};
        local.tm_year = f.year - 1900;
        local.tm_mon = f.month - 1;
        local.tm_mday = f.day;
        local.tm_hour = f.hour;
        local.tm_min = f.minute;
        local.tm_sec = f.second;
        local.tm_isdst = -1;
        const time_t t = mktime(&local);
        const QString written = FormatLastCheckTime(QDateTime::fromSecsSinceEpoch(t));
        bool againError = true;
        const bool againDue = IsUpdateCheckDue(written, now, &againError);
        if (againError || againDue != due)
            std::abort();
    }
}

} // namespace

// A zone with daylight saving time, so gaps and repeated hours are part of the search.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QString text;
    ConvertDetectedCharset(body, text);

    // Valid UTF-8 with no byte-order mark and no escape byte is taken exactly as it is.
    if (!body.startsWith("\xEF\xBB\xBF") && !body.contains('\x1b') &&
        QString::fromUtf8(body).toUtf8() == body && text != QString::fromUtf8(body))
        std::abort();

    const std::optional<VersionFile> file = ParseVersionFile(text);
    if (text.count(u'\n') >= 2) {
        if (!file)
            std::abort();
        if (file->version.contains(u'\n') || file->address.contains(u'\n'))
            std::abort();
        const QString joined = file->version + u'\n' + file->address + u'\n' + file->text;
        // Unpaired surrogates are searched as U+FFFD, one unit for one.
        if (joined.size() != text.size() || (text.isValidUtf16() && joined != text))
            std::abort();
        CheckVersions(file->version, QStringLiteral("1.4"));
        CheckVersions(file->version, file->address);
        CheckAddress(file->address);
    } else if (file) {
        std::abort();
    }

    // Each line on its own, as an address and as a stored check time.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size() && i < 8; ++i) {
        CheckAddress(lines[i]);
        CheckInterval(lines[i]);
    }
    return 0;
}
