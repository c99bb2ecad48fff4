#pragma once
// What a failed or cancelled step leaves half-written, and only that.
#include <QByteArray>
#include <QList>

// Taken just before a step starts, from the step's own expanded arguments. A candidate is an
// argument that contains the output base path and names nothing yet. After the step failed or
// was cancelled, RemoveCreated() removes the candidates that are regular files now: a file that
// existed before the step (an output that -n refused to overwrite), the source, a file that
// merely shares the output base's prefix and anything the arguments do not name stay untouched.
// A name the step's error output says already existed is left too: another program (a second
// reelmorph, say) made it after the step started, and the encoder refused to touch it.
class PartialOutputs
{
public:
    PartialOutputs() = default;
    PartialOutputs(const QList<QByteArray>& args, const QByteArray& outputBase,
                   const QByteArray& source);

    const QList<QByteArray>& Candidates() const { return m_candidates; }
    // Returns the paths it removed. errTail is the end of the step's error output.
    QList<QByteArray> RemoveCreated(const QByteArray& errTail = QByteArray()) const;

private:
    QList<QByteArray> m_candidates;
};
