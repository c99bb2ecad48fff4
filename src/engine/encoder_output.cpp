#include "engine/encoder_output.h"

#include <QString>

#include <algorithm>

namespace {

// Enough of the output's end to hold a "Duration:" report cut between two pieces.
constexpr qsizetype kCarryBytes = 256;
// The newest part of the output kept for the next progress report: many reports, even with
// a flood of warnings written between two of them.
constexpr qsizetype kPendingBytes = 16384;

// The number of bytes that the first `units` UTF-16 units of `text` were decoded from.
qsizetype BytesOf(const QString& text, qsizetype units, qsizetype limit)
{
    return std::min(text.left(units).toLocal8Bit().size(), limit);
}

void KeepLast(QByteArray& bytes, qsizetype n)
{
    if (bytes.size() > n)
        bytes.remove(0, bytes.size() - n);
}

} // namespace

EncoderOutput::EncoderOutput()
{
    m_matcher.SetIgnoreCase(false);
}

void EncoderOutput::Feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (bytes.size() >= kTailBytes) {
        m_tail = bytes.last(kTailBytes).toByteArray();
        m_tailCut = true;
    } else {
        m_tail.append(bytes);
        m_tailCut = m_tailCut || m_tail.size() > kTailBytes;
        KeepLast(m_tail, kTailBytes);
    }

    if (m_parser.D == 0.0) {
        // The duration may come after any amount of other output, and a read may cut it in
        // two, so every piece is searched together with the end of the one before.
        m_carry.append(bytes);
        for (;;) {
            const QString text = QString::fromLocal8Bit(m_carry);
            if (!m_parser.FindDuration(m_matcher, text, false)) {
                KeepLast(m_carry, kCarryBytes);
                break;
            }
            QByteArray rest = m_carry.mid(BytesOf(text, m_matcher.SearchPos(), m_carry.size()));
            m_carry.clear();
            if (m_parser.D != 0.0) {
                // Reports come after the duration; what came before it holds none to show.
                m_pending = std::move(rest);
                KeepLast(m_pending, kPendingBytes);
                m_reportSeen = m_pending.contains("time=");
                return;
            }
            m_carry = std::move(rest); // a zero duration: look again in what follows
        }
    }

    const qsizetype from = std::max<qsizetype>(0, m_pending.size() - 4);
    m_pending.append(bytes);
    m_reportSeen = m_reportSeen || m_pending.indexOf("time=", from) >= 0;
    KeepLast(m_pending, kPendingBytes);
}

double ReadSpeed(QStringView rest)
{
    qsizetype end = rest.size();
    for (const QChar stop : {u'\r', u'\n'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0)
            end = std::min(end, at);
    }
    rest = rest.first(end);
    qsizetype i = rest.indexOf(u"speed=");
    if (i < 0)
        return -1.0;
    i += 6;
    while (i < rest.size() && rest.at(i) == u' ')
        ++i;
    qsizetype j = i;
    while (j < rest.size() && (rest.at(j).isDigit() || rest.at(j) == u'.'))
        ++j;
    if (j == i || j >= rest.size() || rest.at(j) != u'x')
        return -1.0;
    bool ok = false;
    const double speed = rest.sliced(i, j - i).toDouble(&ok);
    return ok ? speed : -1.0;
}

bool EncoderOutput::TakeReport(int& percent)
{
    EncoderReport report;
    const bool found = TakeReport(report);
    if (found)
        percent = report.percent;
    return found;
}

bool EncoderOutput::TakeReport(EncoderReport& report)
{
    int percent = 0;
    double speed = -1.0;
    if (!m_reportSeen)
        return false;
    // The newest line that holds a complete report; within a line of reports separated by
    // carriage returns the pattern takes the last complete one.
    bool found = false;
    qsizetype consumed = 0;
    qsizetype end = m_pending.size(); // one past the line, its '\n' included
    while (end > 0 && !found) {
        const qsizetype start = end >= 2 ? m_pending.lastIndexOf('\n', end - 2) + 1 : 0;
        const QByteArrayView line = QByteArrayView(m_pending).sliced(start, end - start);
        if (line.contains(QByteArrayView("time="))) {
            const QString text = QString::fromLocal8Bit(line);
            found = m_parser.FindPosition(m_matcher, text, percent);
            if (found) {
                consumed = start + BytesOf(text, m_matcher.SearchPos(), line.size());
                speed = ReadSpeed(QStringView(text).sliced(m_matcher.SearchPos()));
            }
        }
        end = start;
    }
    // Without a complete report, what follows the last line end may be one still being
    // written: it stays for next time, and the lines before it are done with.
    if (!found)
        consumed = std::max(m_pending.lastIndexOf('\r'), m_pending.lastIndexOf('\n')) + 1;
    m_pending.remove(0, consumed);
    m_reportSeen = m_pending.contains("time=");
    if (found) {
        report.percent = percent;
        report.speed = speed;
        report.mediaLeft = m_parser.D > 0.0 ? std::max(0.0, m_parser.D - m_parser.T) : -1.0;
    }
    return found;
}

QByteArray EncoderOutput::Tail() const
{
    // A final line end does not start another line.
    qsizetype pos = m_tail.size() - (m_tail.endsWith('\n') ? 1 : 0);
    qsizetype start = 0;
    for (int lines = 0; pos > 0;) {
        const qsizetype nl = m_tail.lastIndexOf('\n', pos - 1);
        if (nl < 0)
            break;
        if (++lines == kTailLines) {
            start = nl + 1;
            break;
        }
        pos = nl;
    }
    // Cut inside the output: begin on a whole UTF-8 character.
    if (start == 0 && m_tailCut)
        while (start < m_tail.size() && (uchar(m_tail.at(start)) & 0xC0) == 0x80)
            ++start;
    return m_tail.mid(start);
}
