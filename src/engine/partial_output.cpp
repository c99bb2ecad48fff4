#include "engine/partial_output.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

PartialOutputs::PartialOutputs(const QList<QByteArray>& args, const QByteArray& outputBase,
                               const QByteArray& source)
{
    // Without an output base (no output-folder mode) every argument would "contain" it.
    if (outputBase.isEmpty())
        return;
    for (const QByteArray& arg : args) {
        if (!arg.contains(outputBase) || arg == source || m_candidates.contains(arg))
            continue;
        // Only a name that is certainly free now: anything lstat finds (a dangling link too),
        // or cannot tell about, belongs to someone else.
        struct stat st;
        if (::lstat(arg.constData(), &st) != 0 && errno == ENOENT)
            m_candidates.append(arg);
    }
}

QList<QByteArray> PartialOutputs::RemoveCreated(const QByteArray& errTail) const
{
    QList<QByteArray> removed;
    for (const QByteArray& path : m_candidates) {
        // ffmpeg's refusal: "File '<name>' already exists. Exiting." (or "... Overwrite?").
        if (errTail.contains("File '" + path + "' already exists"))
            continue;
        // lstat, not stat: a link the step made is not followed to a file it names.
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::unlink(path.constData()) == 0)
            removed.append(path);
    }
    return removed;
}
