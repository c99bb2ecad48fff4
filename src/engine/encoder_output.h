#pragma once
// Everything one encoder run writes to its error output, taken in pieces cut anywhere (as the
// reads happen to get them): the duration, the newest position report, and the end of the
// output for the failure reason.
#include "engine/progress_parser.h"
#include "regex/reg_exp_matcher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// One progress report of the encoder, as far as it can be read.
struct EncoderReport
{
    int percent = 0;         // of the duration, 0 to 100 (0 while no duration is known)
    double speed = -1.0;     // "speed=1.5x"; < 0 when the report has none (or "N/A")
    double mediaLeft = -1.0; // duration minus position, seconds; < 0 without a duration
};

// The encoder's own speed in one report ("... time=00:00:01.00 bitrate=... speed=1.23x"),
// read from `rest`, the report's text after its position, up to the end of that report.
double ReadSpeed(QStringView rest);

class EncoderOutput
{
public:
    // What is kept of the output's end: at most this many lines and bytes.
    static constexpr int kTailLines = 20;
    static constexpr qsizetype kTailBytes = 4096;

    EncoderOutput();
    Q_DISABLE_COPY_MOVE(EncoderOutput)

    // The next piece of the output.
    void Feed(QByteArrayView bytes);
    // True when a position report may have come since the last TakeReport.
    bool HasReport() const { return m_reportSeen; }
    // The newest complete position report since the last call, as a percentage of the
    // duration (0 to 100; 0 while no duration is known). False when none came.
    bool TakeReport(int& percent);
    // The same, with the speed and the media time left of that report.
    bool TakeReport(EncoderReport& report);
    // The end of the output: its last kTailLines lines, at most kTailBytes, starting on a whole
    // character. Bytes as the child wrote them.
    QByteArray Tail() const;
    double Duration() const { return m_parser.D; }

private:
    RegExpMatcher m_matcher;
    ProgressParser m_parser;
    QByteArray m_carry;     // the end of the output while the duration is not known yet
    QByteArray m_pending;   // the output since the last report taken, its newest part only
    QByteArray m_tail;      // the last kTailBytes of the output
    bool m_tailCut = false; // the output was longer than m_tail
    bool m_reportSeen = false;
};
