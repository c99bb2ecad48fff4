#pragma once
// The one way a test waits for something to happen. The calling thread's events run all the
// while (queued calls from a worker thread are served at once, timers fire, deferred deletes
// happen), and the condition is checked after every event and at least every 2 ms. A wait ends
// as soon as the condition holds, so its bound is generous: on a loaded machine a child or a
// worker thread can take seconds to get going, and only a test about to fail waits it out.
//
// Something that must NOT happen is never checked by sleeping first: wait for a positive event
// that comes after it would have happened, then check.
#include <functional>

namespace testsupport {

inline constexpr int kWaitMsec = 30000;

// True when `done()` held within `msec`. Needs a QCoreApplication on the calling thread.
[[nodiscard]] bool WaitFor(const std::function<bool()>& done, int msec = kWaitMsec);

} // namespace testsupport
