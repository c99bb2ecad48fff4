#pragma once
// What tells one process, one boot and one machine apart from others, as a record written now
// can name them for a later start of the program (or another program on a shared home folder).
#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <sys/types.h>

namespace platform {

// When `pid` started, in clock ticks after boot (/proc/<pid>/stat). A pid is reused, a pid
// with its start time is not while the machine runs. None when no such process runs (a
// zombie counts as ended).
std::optional<quint64> ProcessStartTime(pid_t pid);

// This boot's id (/proc/sys/kernel/random/boot_id); empty when the kernel does not tell it.
// A pid and a start time recorded under another boot name no process of this one.
QByteArray BootId();

// The machine's host name; "localhost" when it has none.
QByteArray HostName();

} // namespace platform
