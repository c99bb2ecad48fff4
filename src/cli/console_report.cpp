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
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

QString FormatDuration(double dSeconds)
{
    const long long total = std::llround(std::max(0.0, dSeconds));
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

CConsoleReport::CConsoleReport(std::FILE* pOut, bool bTerminal, int nSlots, int nFiles)
    : m_pOut(pOut), m_bTerminal(bTerminal), m_nFiles(nFiles), m_slots(std::max(1, nSlots))
{
    m_batch.start();
}

int CConsoleReport::TerminalColumns(std::FILE* pOut)
{
    winsize size{};
    if (::ioctl(::fileno(pOut), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

QString CConsoleReport::FitColumns(const QString& text, int nColumns)
{
    int nUsed = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const int nWidth = IsWide(c) ? 2 : 1;
        if (nUsed + nWidth > nColumns)
            break;
        nUsed += nWidth;
        i += c > 0xFFFF ? 2 : 1;
    }
    return text.left(i);
}

QString CConsoleReport::LiveLine(const CSlot& slot) const
{
    QString line = QStringLiteral("  %1  %2%").arg(slot.strName).arg(slot.nPercent, 3);
    if (slot.dSpeed > 0.0)
        line += QStringLiteral("  %1x").arg(slot.dSpeed, 0, 'f', slot.dSpeed < 10 ? 2 : 1);
    double dLeft = -1.0;
    if (slot.dSpeed > 0.0 && slot.dMediaLeft >= 0.0)
        dLeft = slot.dMediaLeft / slot.dSpeed;
    else if (slot.nPercent > 0)
        dLeft = slot.started.elapsed() / 1000.0 * (100 - slot.nPercent) / slot.nPercent;
    if (dLeft >= 0.0)
        line += QStringLiteral("  ") + cli_texts::TimeLeft(FormatDuration(dLeft));
    return line;
}

QString CConsoleReport::TotalLine() const
{
    int nRunning = 0;
    long long nPercentSum = 100LL * m_nDone;
    for (const CSlot& slot : m_slots) {
        if (slot.bRunning) {
            ++nRunning;
            nPercentSum += std::clamp(slot.nPercent, 0, 100);
        }
    }
    const int nPercent = m_nFiles > 0 ? int(nPercentSum / m_nFiles) : 100;
    QString line = cli_texts::TotalLine(m_nDone, m_nFiles, m_nFailed, nRunning, nPercent);
    if (nPercent > 0 && nPercent < 100) {
        const double dElapsed = m_batch.elapsed() / 1000.0;
        line += QStringLiteral("  ") +
                cli_texts::TimeLeft(FormatDuration(dElapsed * (100 - nPercent) / nPercent));
    }
    return line;
}

void CConsoleReport::EraseLiveLocked()
{
    if (!m_bTerminal || m_nLiveLines == 0)
        return;
    // Up to the first live line, then clear to the end of the screen.
    std::fprintf(m_pOut, "\x1b[%dA\r\x1b[J", m_nLiveLines);
    m_nLiveLines = 0;
}

void CConsoleReport::RedrawLocked(bool bForce)
{
    if (!m_bTerminal)
        return;
    if (!bForce && m_lastDraw.isValid() && m_lastDraw.elapsed() < kRedrawMsec)
        return;
    m_lastDraw.start();
    EraseLiveLocked();
    // A line wider than the terminal would wrap and break the count of lines to go back up.
    const int nColumns = std::max(10, TerminalColumns(m_pOut) - 1);
    QString block;
    int nLines = 0;
    for (const CSlot& slot : m_slots) {
        if (!slot.bRunning)
            continue;
        block += FitColumns(LiveLine(slot), nColumns) + u'\n';
        ++nLines;
    }
    block += FitColumns(TotalLine(), nColumns) + u'\n';
    ++nLines;
    std::fputs(block.toUtf8().constData(), m_pOut);
    std::fflush(m_pOut);
    m_nLiveLines = nLines;
}

void CConsoleReport::PrintLocked(const QString& text)
{
    EraseLiveLocked();
    std::fputs((text + u'\n').toUtf8().constData(), m_pOut);
    if (m_bTerminal)
        RedrawLocked(true);
    else
        std::fflush(m_pOut);
}

void CConsoleReport::FileStarted(int nSlot, int nFileNo, const QString& strFile)
{
    std::lock_guard lock(m_mutex);
    CSlot& slot = m_slots[nSlot];
    slot = CSlot();
    slot.bRunning = true;
    slot.nFileNo = nFileNo;
    slot.strName = LastComponent(strFile);
    slot.strPath = strFile;
    slot.started.start();
    if (m_bTerminal)
        RedrawLocked(true);
    else
        PrintLocked(cli_texts::FileStartLine(nFileNo, m_nFiles, strFile));
}

void CConsoleReport::FileProgress(int nSlot, int nPercent)
{
    std::lock_guard lock(m_mutex);
    m_slots[nSlot].nPercent = std::clamp(nPercent, 0, 100);
    RedrawLocked(false);
}

void CConsoleReport::FileSpeed(int nSlot, double dSpeed, double dMediaLeft)
{
    std::lock_guard lock(m_mutex);
    m_slots[nSlot].dSpeed = dSpeed;
    m_slots[nSlot].dMediaLeft = dMediaLeft;
    RedrawLocked(false);
}

void CConsoleReport::FileStatus(int nSlot, const QString& strStatus)
{
    std::lock_guard lock(m_mutex);
    m_slots[nSlot].strStatus = strStatus;
}

void CConsoleReport::FileEnded(int nSlot, const CFileRecord& record)
{
    std::lock_guard lock(m_mutex);
    CSlot& slot = m_slots[nSlot];
    slot.bRunning = false;
    ++m_nDone;
    if (record.result != FileResult::Converted)
        ++m_nFailed;
    const QString strTime = FormatDuration(slot.started.elapsed() / 1000.0);
    // The live block already named the file; a plain log needs the whole path.
    const QString& strFile = m_bTerminal ? slot.strName : slot.strPath;
    switch (record.result) {
    case FileResult::Converted:
        PrintLocked(cli_texts::FileConvertedLine(slot.nFileNo, m_nFiles, strFile,
                                                 LogText(record.outputBase), strTime));
        break;
    case FileResult::Failed:
        PrintLocked(cli_texts::FileFailedLine(
            slot.nFileNo, m_nFiles, strFile,
            record.reason.isEmpty() ? slot.strStatus : record.reason, strTime));
        break;
    case FileResult::Cancelled:
        PrintLocked(cli_texts::FileCancelledLine(slot.nFileNo, m_nFiles, strFile));
        break;
    }
}

void CConsoleReport::Warning(const QString& strText)
{
    std::lock_guard lock(m_mutex);
    if (m_warnings.contains(strText))
        return;
    m_warnings.append(strText);
    PrintLocked(cli_texts::WarningLine(strText));
}

void CConsoleReport::Finish(int nConverted, int nFailed, int nCancelled)
{
    std::lock_guard lock(m_mutex);
    EraseLiveLocked();
    const int nNotStarted = m_nFiles - nConverted - nFailed - nCancelled;
    const QString line =
        cli_texts::SummaryLine(m_nFiles, nConverted, nFailed, nCancelled, nNotStarted,
                               FormatDuration(m_batch.elapsed() / 1000.0));
    std::fputs((line + u'\n').toUtf8().constData(), m_pOut);
    std::fflush(m_pOut);
}
