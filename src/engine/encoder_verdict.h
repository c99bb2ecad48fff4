#pragma once
// Failures that ffmpeg survives with exit status 0, read from its error output, and the check
// that an encoder step left an output at all.
#include <QByteArray>
#include <QByteArrayView>

// Fed with the error output as it arrives, in chunks of any size. Lines end at '\n' or '\r'
// (ffmpeg ends its progress reports with '\r'); a line split between two chunks is joined
// before it is looked at. The first line that reports a write failure is kept.
class EncoderErrorScan
{
public:
    // `outputBase`: an "Input/output error" line that names it is an error on the output.
    explicit EncoderErrorScan(const QByteArray& outputBase = QByteArray());

    void Feed(QByteArrayView chunk);
    // Looks at a last line that had no line end.
    void Finish();

    bool Failed() const { return !m_errorLine.isEmpty(); }
    // The first line that reported the failure, without its line end.
    const QByteArray& ErrorLine() const { return m_errorLine; }

private:
    void ScanLine(QByteArrayView line);

    QByteArray m_outputBase;
    QByteArray m_partial;
    QByteArray m_errorLine;
};

// True when a regular file, or a folder that is not empty, exists under `outputBase`: its path
// is the output base followed by anything (".mp4", "_small.mp4", "/part1.ts"). Always true for
// an empty output base, which names no place to look.
bool OutputExistsUnder(const QByteArray& outputBase);
