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

struct FileRecord;

class ConsoleReport
{
public:
    // `slotCount` files may run at once; `files` in all.
    ConsoleReport(std::FILE* out, bool terminal, int slotCount, int files);
    Q_DISABLE_COPY_MOVE(ConsoleReport)

    // Every call may come from any worker thread.
    void FileStarted(int slotNo, int fileNo, const QString& file);
    // The file's percentage, with ffmpeg's own speed (1.0 = real time) and the media seconds
    // still to go (< 0: unknown), all shown in one redraw.
    void FileProgress(int slotNo, int percent, double speed = -1.0, double mediaLeft = -1.0);
    void FileStatus(int slotNo, const QString& status);
    // What came of the file; its reason, when it has one, wins over the last status shown.
    void FileEnded(int slotNo, const FileRecord& record);
    // A message for the user (a start failure, ...); each text is shown once.
    void Warning(const QString& text);
    // The closing summary line; files neither converted, failed nor cancelled were not
    // started.
    void Finish(int converted, int failed, int cancelled);

    // The terminal's width in columns (80 when it cannot be read).
    static int TerminalColumns(std::FILE* out);
    // `text` cut to `columns` terminal columns (wide East Asian characters count two).
    static QString FitColumns(const QString& text, int columns);

private:
    struct Slot
    {
        bool running = false;
        int fileNo = 0;
        QString name; // the file's name, for the live line
        QString path; // the whole path, for the plain lines
        int percent = 0;
        double speed = -1.0;
        double mediaLeft = -1.0;
        QString status;
        QElapsedTimer started;
    };

    QString LiveLine(const Slot& slot) const;
    QString TotalLine() const;
    // Prints a finished line above the live block and redraws it (terminal), or prints it.
    void PrintLocked(const QString& text);
    void RedrawLocked(bool force);
    void EraseLiveLocked();

    std::FILE* m_out;
    bool m_terminal;
    int m_files;
    int m_done = 0;
    int m_failed = 0;
    QList<Slot> m_slots;
    QStringList m_warnings;
    int m_liveLines = 0;
    QElapsedTimer m_lastDraw;
    QElapsedTimer m_batch;
    std::mutex m_mutex;
};

// "1:05" or "1:02:03" for a number of seconds.
QString FormatDuration(double seconds);
