#pragma once
// A sleep inhibitor from logind: while the descriptor it hands out stays open, the machine
// does not suspend. Without a system bus, logind or its permission, nothing is held.
#include "ui/desktop_bus.h"

#include <QString>

class SleepInhibitor
{
public:
    SleepInhibitor() = default;
    ~SleepInhibitor() { Release(); }
    Q_DISABLE_COPY_MOVE(SleepInhibitor)

    // Asks logind to block sleep for `why`, waiting no longer than `limit`. False when nothing
    // is held. An inhibitor held already is kept.
    bool Acquire(const QString& why, const desktop::Limit& limit);
    // Closes the descriptor, which ends the inhibitor.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
