#include "wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace testsupport {

bool WaitFor(const std::function<bool()>& done, int msec)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(msec, Qt::PreciseTimer);
    // Wakes the wait for events below when nothing else happens, for a condition another thread
    // or process changes without telling this thread (a file appears, a child ends). A sleep in
    // its place would hold up a worker's call queued to this thread until it ended.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(2);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
    }
    return done();
}

} // namespace testsupport
