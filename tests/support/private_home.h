#pragma once
// The session every test process runs in, set up before anything reads the environment: HOME,
// the XDG folders, the desktop folder and the runtime folder in a private temporary folder, and
// D-Bus addresses that lead nowhere, so that no test reads or writes the real user's
// configuration, log or desktop, talks to a running Reelmorph, notifies the real desktop or
// holds off the machine's sleep. Children started by the tests inherit all of it.
#include <QString>

namespace testsupport {

// Points the environment at a new private home whose folder name starts with `prefix` and
// returns the folder; it is removed when the process ends. Call once, from main(), before the
// QCoreApplication is made.
QString UsePrivateHome(const QString& prefix);

} // namespace testsupport
