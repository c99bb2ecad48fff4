#pragma once
// A sleep inhibitor from logind: while the descriptor it hands out stays open, the machine
// does not suspend. Without a system bus, logind or its permission, nothing is held.
#include <QString>

class CSleepInhibitor
{
public:
    CSleepInhibitor() = default;
    ~CSleepInhibitor() { Release(); }
    Q_DISABLE_COPY_MOVE(CSleepInhibitor)

    // Asks logind to block sleep for `strWhy`; waits at most nTimeoutMsec. False when nothing
    // is held. An inhibitor held already is kept.
    bool Acquire(const QString& strWhy, int nTimeoutMsec);
    // Closes the descriptor, which ends the inhibitor.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
