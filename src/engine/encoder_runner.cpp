#include "engine/encoder_runner.h"

#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/engine_texts.h"
#include "engine/step_outcome.h"
#include "platform/child_process.h"
#include "regex/reg_exp_matcher.h"

#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace {

const QString kDurationPattern = QStringLiteral("Duration:[\\s]*([0-9]*:[0-9]*:[0-9]*\\.[0-9]*)");
const QString kPositionPattern = QStringLiteral(".*size=.+time=([^\\s]+)[\\s]");
constexpr int kPollMsec = 500;
constexpr int kReadLimit = 8191;
constexpr qsizetype kTailBytes = 4096;

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a number as scanf's "%lf" would from the start of `text` (leading white space
// skipped), always with '.' as the decimal point whatever the locale says. False when no
// number starts there.
bool ScanDouble(QStringView text, qsizetype& pos, double& value)
{
    qsizetype i = pos;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && IsDigit(text.at(i))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        while (i < text.size() && IsDigit(text.at(i))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        if (j < text.size() && IsDigit(text.at(j))) {
            while (j < text.size() && IsDigit(text.at(j)))
                ++j;
            i = j;
        }
    }
    bool ok = false;
    value = text.sliced(start, i - start).toString().toDouble(&ok);
    if (!ok)
        return false;
    pos = i;
    return true;
}

// Reads an integer as scanf's "%d" would; values beyond the int range are clamped.
bool ScanInt(QStringView text, qsizetype& pos, int& value)
{
    qsizetype i = pos;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    long long v = 0;
    qsizetype digits = 0;
    while (i < text.size() && IsDigit(text.at(i))) {
        v = std::min<long long>(v * 10 + (text.at(i).unicode() - u'0'), 1LL << 40);
        ++i;
        ++digits;
    }
    if (digits == 0)
        return false;
    v = negative ? -v : v;
    value = static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    pos = i;
    return true;
}

// Reads a position: "h:m:s" as the duration is read (every ffmpeg writes that form), else a
// plain number of seconds. False for "N/A", an unreadable or a negative value (ffmpeg writes
// a large negative time before the first timestamp is known).
bool ReadPosition(const QString& text, double& seconds)
{
    double value = 0.0;
    if (text.contains(u':')) {
        qsizetype pos = 0;
        int hours = 0;
        if (!ScanInt(text, pos, hours))
            return false;
        value = ParseDuration(text);
    } else {
        qsizetype pos = 0;
        if (!ScanDouble(text, pos, value))
            return false;
    }
    if (!std::isfinite(value) || value < 0.0)
        return false;
    seconds = value;
    return true;
}

} // namespace

double ParseDuration(const QString& text)
{
    // "%d:%d:%lf": the scan stops at the first field it cannot read; unread fields count as 0.
    int hours = 0;
    int minutes = 0;
    double seconds = 0.0;
    qsizetype pos = 0;
    if (ScanInt(text, pos, hours) && pos < text.size() && text.at(pos) == u':') {
        ++pos;
        if (ScanInt(text, pos, minutes) && pos < text.size() && text.at(pos) == u':') {
            ++pos;
            if (!ScanDouble(text, pos, seconds))
                seconds = 0.0;
        }
    }
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

bool CProgressParser::ParseChunk(CRegExpMatcher& matcher, const QString& chunk, int& nPercent)
{
    if (D == 0.0) {
        matcher.SetPattern(kDurationPattern);
        matcher.SetSubject(chunk);
        if (matcher.FindNext()) {
            // A chunk that gave the duration is done, even if it also holds a position.
            D = ParseDuration(matcher.GetSubMatch(0));
            return false;
        }
    }
    matcher.SetPattern(kPositionPattern);
    matcher.SetSubject(chunk);
    if (!matcher.FindNext())
        return false;
    double t = 0.0;
    if (ReadPosition(matcher.GetSubMatch(0), t))
        T = t;
    if (D != 0.0)
        R = T / D;
    const double percent = std::trunc(R * 100.0);
    nPercent = static_cast<int>(std::clamp(percent, double(std::numeric_limits<int>::min()),
                                           double(std::numeric_limits<int>::max())));
    return true;
}

CStepOutcome RunEncoder(CBatchView& view, CBatchState& state, const CExpandedCommand& command)
{
    view.UpdateProgress(0);

    platform::CChildProcess child;
    // The batch shows the start failure's box, once, with the reason.
    if (!command.bSplitOk || !child.Start(command.args, platform::CChildProcess::Output::Pipes))
        return NotStarted(command.bSplitOk ? child.StartError() : 0);
    AdoptChild(state, child.Pid());

    CRegExpMatcher matcher;
    matcher.SetIgnoreCase(false);
    CProgressParser parser;
    // One decoder for the run, so a character split between two reads still decodes.
    QStringDecoder decoder(QStringDecoder::System);

    QByteArray tail;
    // The first wait comes before the first read; after the end each pipe is read once more.
    bool bEnded = child.WaitForEnd(kPollMsec);
    for (;;) {
        if (child.BytesAvailable(platform::CChildProcess::Stream::Out) > 0)
            child.Read(platform::CChildProcess::Stream::Out, kReadLimit); // not used
        if (child.BytesAvailable(platform::CChildProcess::Stream::Err) > 0) {
            QByteArray bytes = child.Read(platform::CChildProcess::Stream::Err, kReadLimit);
            const qsizetype zero = bytes.indexOf('\0');
            if (zero >= 0)
                bytes.truncate(zero);
            // The reason of a failure is at the end of the output.
            tail.append(bytes);
            if (tail.size() > kTailBytes)
                tail.remove(0, tail.size() - kTailBytes);
            const QString text = decoder.decode(bytes);
            int nPercent = 0;
            if (parser.ParseChunk(matcher, text, nPercent)) {
                view.SetTitleStatus(engine_texts::Percent(nPercent));
                view.UpdateProgress(nPercent);
            }
        }
        if (bEnded)
            break;
        EnforceCancel(state);
        bEnded = child.WaitForEnd(kPollMsec);
    }

    CStepOutcome outcome = FinishChild(state, child);
    outcome.errTail = tail;
    switch (outcome.result) {
    case StepResult::Ok:
        view.SetTitleStatus(engine_texts::EncoderDone());
        break;
    case StepResult::Failed:
        view.SetTitleStatus(engine_texts::EncoderFailed());
        break;
    case StepResult::Cancelled:
        view.SetTitleStatus(engine_texts::Cancelled());
        break;
    }
    view.UpdateProgress(100);
    return outcome;
}
