#include "engine/encoder_verdict.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

// A line longer than this (no line end for megabytes) is looked at by its end only; every
// pattern is far shorter.
constexpr qsizetype kMaxLine = 64 * 1024;
constexpr qsizetype kKeptTail = 4 * 1024;

// Reported by ffmpeg where a write fails; it exits 0 after some of them (a stream copy whose
// trailer does not fit on the disk).
constexpr QByteArrayView kFailureTexts[] = {
    "No space left on device",
    "Error writing trailer",
    "Conversion failed!",
};
// The functions ffmpeg names when a write to an output fails.
constexpr QByteArrayView kWriteSites[] = {
    "av_interleaved_write_frame",
    "Error writing",
    "Error closing file",
    "Error muxing",
    "Error submitting a packet to the muxer",
};
constexpr QByteArrayView kIoError = "Input/output error";

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool IsFileOrFilledFolder(const QByteArray& path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode))
        return true;
    if (!S_ISDIR(st.st_mode))
        return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.constData()), &::closedir);
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..")
            return true;
    }
    return false;
}

} // namespace

EncoderErrorScan::EncoderErrorScan(const QByteArray& outputBase) : m_outputBase(outputBase) {}

void EncoderErrorScan::Feed(QByteArrayView chunk)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        if (!IsLineEnd(chunk.at(i)))
            continue;
        if (m_partial.isEmpty()) {
            ScanLine(chunk.sliced(start, i - start));
        } else {
            m_partial.append(chunk.sliced(start, i - start));
            ScanLine(m_partial);
            m_partial.clear();
        }
        start = i + 1;
    }
    m_partial.append(chunk.sliced(start));
    if (m_partial.size() > kMaxLine)
        m_partial = m_partial.right(kKeptTail);
}

void EncoderErrorScan::Finish()
{
    if (!m_partial.isEmpty())
        ScanLine(m_partial);
    m_partial.clear();
}

void EncoderErrorScan::ScanLine(QByteArrayView line)
{
    if (Failed() || line.isEmpty())
        return;
    bool failure = false;
    for (QByteArrayView text : kFailureTexts)
        failure = failure || line.contains(text);
    if (!failure && line.contains(kIoError)) {
        failure = !m_outputBase.isEmpty() && line.contains(m_outputBase);
        for (QByteArrayView site : kWriteSites)
            failure = failure || line.contains(site);
    }
    if (!failure)
        return;
    // A progress report can share the line with the error ("frame= ... speed=0x    Error
    // writing trailer ..."): the error is what follows the report's last field.
    const qsizetype speed = line.lastIndexOf("speed=");
    if (speed >= 0) {
        qsizetype i = speed + 6;
        while (i < line.size() && line.at(i) == ' ')
            ++i;
        while (i < line.size() && line.at(i) != ' ')
            ++i;
        if (!line.sliced(i).trimmed().isEmpty())
            line = line.sliced(i);
    }
    m_errorLine = line.trimmed().toByteArray();
}

bool OutputExistsUnder(const QByteArray& outputBase)
{
    if (outputBase.isEmpty())
        return true;
    if (IsFileOrFilledFolder(outputBase))
        return true;
    const qsizetype slash = outputBase.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : outputBase.left(slash);
    const QByteArray prefix = outputBase.mid(slash + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), &::closedir);
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(prefix) && name != "." && name != ".." &&
            IsFileOrFilledFolder(folder + '/' + name))
            return true;
    }
    return false;
}
