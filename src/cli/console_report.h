#pragma once
// What the headless batch prints on standard error. On a terminal: a line for each finished
// file, and below them a live block with one line per running file (name, %, speed, time left)
// and a total line, redrawn in place. Elsewhere (a pipe, a file): one plain line per file when
// it starts and when it ends, so a log stays readable.
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdio>
#include <mutex>

struct CFileRecord;

class CConsoleReport
{
public:
    // `nSlots` files may run at once; `nFiles` in all.
    CConsoleReport(std::FILE* pOut, bool bTerminal, int nSlots, int nFiles);
    Q_DISABLE_COPY_MOVE(CConsoleReport)

    // Every call may come from any worker thread.
    void FileStarted(int nSlot, int nFileNo, const QString& strFile);
    void FileProgress(int nSlot, int nPercent);
    // ffmpeg's own speed (1.0 = real time) and the media seconds still to go; < 0 unknown.
    void FileSpeed(int nSlot, double dSpeed, double dMediaLeft);
    void FileStatus(int nSlot, const QString& strStatus);
    // What came of the file; its reason, when it has one, wins over the last status shown.
    void FileEnded(int nSlot, const CFileRecord& record);
    // A message for the user (a start failure, ...); each text is shown once.
    void Warning(const QString& strText);
    // The closing summary line; files neither converted, failed nor cancelled were not
    // started.
    void Finish(int nConverted, int nFailed, int nCancelled);

    // The terminal's width in columns (80 when it cannot be read).
    static int TerminalColumns(std::FILE* pOut);
    // `text` cut to `nColumns` terminal columns (wide East Asian characters count two).
    static QString FitColumns(const QString& text, int nColumns);

private:
    struct CSlot
    {
        bool bRunning = false;
        int nFileNo = 0;
        QString strName; // the file's name, for the live line
        QString strPath; // the whole path, for the plain lines
        int nPercent = 0;
        double dSpeed = -1.0;
        double dMediaLeft = -1.0;
        QString strStatus;
        QElapsedTimer started;
    };

    QString LiveLine(const CSlot& slot) const;
    QString TotalLine() const;
    // Prints a finished line above the live block and redraws it (terminal), or prints it.
    void PrintLocked(const QString& text);
    void RedrawLocked(bool bForce);
    void EraseLiveLocked();

    std::FILE* m_pOut;
    bool m_bTerminal;
    int m_nFiles;
    int m_nDone = 0;
    int m_nFailed = 0;
    QList<CSlot> m_slots;
    QStringList m_warnings;
    int m_nLiveLines = 0;
    QElapsedTimer m_lastDraw;
    QElapsedTimer m_batch;
    std::mutex m_mutex;
};

// "1:05" or "1:02:03" for a number of seconds.
QString FormatDuration(double dSeconds);
