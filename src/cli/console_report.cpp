/*
 * Shows the progress of a batch while worker threads report it. Each reporting method takes
 * m_mutex, updates the file's slot or the counters and then calls the helpers ending in Locked,
 * which expect the mutex to be held and must not take it again. On a terminal the live block is
 * erased and drawn anew, with m_liveLines telling how far to go back up; elsewhere plain lines are
 * written. FileStarted has to come before the other calls for a file, as it resets the slot and
 * starts its clock.
 */
#include "cli/console_report.h"

#include "cli/cli_texts.h"
#include "engine/batch_log.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// Live lines are redrawn at most this often; starts and ends are drawn at once.
constexpr qint64 kRedrawMsec = 200;

// Expects a whole code point, so surrogate pairs must be joined first. The ranges are a fixed
// approximation: U+30D5 counts as wide, the half-width U+FF71 does not.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

QString LastComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is kept.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

QString FormatDuration(double seconds)
{
    // Rounding comes before the split into units, so 59.6 seconds become 60 and print as "1:00",
    // not "0:60". Negative input prints as "0:00".
    const long long total = std::llround(std::max(0.0, seconds));
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// There is at least one slot, even for a slotCount of 0. The batch clock starts here, so the total
// estimate and the summary time count from construction.
ConsoleReport::ConsoleReport(std::FILE* out, bool terminal, int slotCount, int files)
    : m_out(out), m_terminal(terminal), m_files(files), m_slots(std::max(1, slotCount))
{
    m_batch.start();
}

int ConsoleReport::TerminalColumns(std::FILE* out)
{
    // A terminal may answer with a width of 0, which is treated like a failed call.
    winsize size{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

QString ConsoleReport::FitColumns(const QString& text, int columns)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const int width = IsWide(c) ? 2 : 1;
        // The cut falls before a character that does not fit whole, so the result may be one
        // column short: 5 columns hold two narrow characters and one wide one, but not a second
        // wide one.
        if (used + width > columns)
            break;
        used += width;
        i += c > 0xFFFF ? 2 : 1;
    }
    return text.left(i);
}

QString ConsoleReport::LiveLine(const Slot& slot) const
{
    QString line = QStringLiteral("  %1  %2%").arg(slot.name).arg(slot.percent, 3);
    if (slot.speed > 0.0)
        line += QStringLiteral("  %1x").arg(slot.speed, 0, 'f', slot.speed < 10 ? 2 : 1);
    // A negative value means unknown and hides the estimate. With a speed, 120 media seconds at 2x
    // leave 60 seconds. Otherwise the elapsed time is extrapolated: 30 seconds at 25 percent leave
    // 30 * 75 / 25 = 90.
    double left = -1.0;
    if (slot.speed > 0.0 && slot.mediaLeft >= 0.0)
        left = slot.mediaLeft / slot.speed;
    else if (slot.percent > 0)
        left = slot.started.elapsed() / 1000.0 * (100 - slot.percent) / slot.percent;
    if (left >= 0.0)
        line += QStringLiteral("  ") + cli_texts::TimeLeft(FormatDuration(left));
    return line;
}

QString ConsoleReport::TotalLine() const
{
    int running = 0;
    // Ended files count as 100 and running ones by their own percentage, whatever their length.
    // With 4 files, one done and two running at 50 and 30, the total is 180 / 4 = 45.
    long long percentSum = 100LL * m_done;
    for (const Slot& slot : m_slots) {
        if (slot.running) {
            ++running;
            percentSum += std::clamp(slot.percent, 0, 100);
        }
    }
    const int percent = m_files > 0 ? int(percentSum / m_files) : 100;
    QString line = cli_texts::TotalLine(m_done, m_files, m_failed, running, percent);
    // At 0 percent the estimate would divide by zero. At 45 percent after 90 seconds it gives 90 *
    // 55 / 45 = 110 seconds, shown as "1:50".
    if (percent > 0 && percent < 100) {
        const double elapsed = m_batch.elapsed() / 1000.0;
        line += QStringLiteral("  ") +
                cli_texts::TimeLeft(FormatDuration(elapsed * (100 - percent) / percent));
    }
    return line;
}

void ConsoleReport::EraseLiveLocked()
{
    // The early return also matters for a count of 0, since terminals commonly treat "up 0 lines"
    // as up one, which would wipe a finished line.
    if (!m_terminal || m_liveLines == 0)
        return;
    // Up to the first live line, then clear to the end of the screen.
    std::fprintf(m_out, "\x1b[%dA\r\x1b[J", m_liveLines);
    // Resetting the count keeps a second erase from climbing into the finished lines above.
    m_liveLines = 0;
}

void ConsoleReport::RedrawLocked(bool force)
{
    if (!m_terminal)
        return;
    // Skipped draws lose nothing, as the slots already hold the new values and the next draw shows
    // them.
    if (!force && m_lastDraw.isValid() && m_lastDraw.elapsed() < kRedrawMsec)
        return;
    m_lastDraw.start();
    EraseLiveLocked();
    // A line wider than the terminal would wrap and break the count of lines to go back up.
    const int columns = std::max(10, TerminalColumns(m_out) - 1);
    QString block;
    int lines = 0;
    for (const Slot& slot : m_slots) {
        if (!slot.running)
            continue;
        block += FitColumns(LiveLine(slot), columns) + u'\n';
        ++lines;
    }
    block += FitColumns(TotalLine(), columns) + u'\n';
    ++lines;
    std::fputs(block.toUtf8().constData(), m_out);
    std::fflush(m_out);
    m_liveLines = lines;
}

// The text is not cut to the width: it stands above the live block and is not part of m_liveLines,
// so it may wrap. The redraw is forced, or the time limit could leave the block missing.
void ConsoleReport::PrintLocked(const QString& text)
{
    EraseLiveLocked();
    std::fputs((text + u'\n').toUtf8().constData(), m_out);
    if (m_terminal)
        RedrawLocked(true);
    else
        std::fflush(m_out);
}

void ConsoleReport::FileStarted(int slotNo, int fileNo, const QString& file)
{
    std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[slotNo];
    // Clears the percentage, speed and status of the file that used this slot before. slotNo must
    // be below the number of slots.
    slot = Slot();
    slot.running = true;
    slot.fileNo = fileNo;
    slot.name = LastComponent(file);
    slot.path = file;
    slot.started.start();
    if (m_terminal)
        RedrawLocked(true);
    else
        PrintLocked(cli_texts::FileStartLine(fileNo, m_files, file));
}

void ConsoleReport::FileProgress(int slotNo, int percent, double speed, double mediaLeft)
{
    std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[slotNo];
    slot.percent = std::clamp(percent, 0, 100);
    slot.speed = speed;
    slot.mediaLeft = mediaLeft;
    RedrawLocked(false);
}

// Stores the text without drawing. FileEnded falls back on it when a failed record has no reason.
void ConsoleReport::FileStatus(int slotNo, const QString& status)
{
    std::lock_guard lock(m_mutex);
    m_slots[slotNo].status = status;
}

void ConsoleReport::FileEnded(int slotNo, const FileRecord& record)
{
    std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[slotNo];
    // The slot and the counters change before anything is printed, because PrintLocked redraws the
    // block and must no longer show this file as running. The slot's name, path and clock stay
    // readable until the next FileStarted.
    slot.running = false;
    ++m_done;
    if (record.result != FileResult::Converted)
        ++m_failed;
    const QString timeText = FormatDuration(slot.started.elapsed() / 1000.0);
    // The live block already named the file; a plain log needs the whole path.
    const QString& file = m_terminal ? slot.name : slot.path;
    switch (record.result) {
    case FileResult::Converted:
        PrintLocked(cli_texts::FileConvertedLine(
            slot.fileNo, m_files, file, OutputsText(record, QStringLiteral(", ")), timeText));
        break;
    case FileResult::Failed:
        PrintLocked(cli_texts::FileFailedLine(slot.fileNo, m_files, file,
                                              record.reason.isEmpty() ? slot.status : record.reason,
                                              timeText));
        break;
    case FileResult::Cancelled:
    case FileResult::Interrupted: // only in a recovered record, never in a running batch
    case FileResult::NotStarted:
        PrintLocked(cli_texts::FileCancelledLine(slot.fileNo, m_files, file));
        break;
    }
}

void ConsoleReport::Warning(const QString& text)
{
    std::lock_guard lock(m_mutex);
    // The whole text is compared, so the same failure with another reason is shown again.
    if (m_warnings.contains(text))
        return;
    m_warnings.append(text);
    PrintLocked(cli_texts::WarningLine(text));
}

// Writes directly instead of through PrintLocked, which would draw the live block again below the
// summary. The counts come from the caller, not from m_done and m_failed; 5 files with 3 converted
// and 1 failed leave 1 not started.
void ConsoleReport::Finish(int converted, int failed, int cancelled)
{
    std::lock_guard lock(m_mutex);
    EraseLiveLocked();
    const int notStarted = m_files - converted - failed - cancelled;
    const QString line = cli_texts::SummaryLine(m_files, converted, failed, cancelled, notStarted,
                                                FormatDuration(m_batch.elapsed() / 1000.0));
    std::fputs((line + u'\n').toUtf8().constData(), m_out);
    std::fflush(m_out);
}
