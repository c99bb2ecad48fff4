#pragma once
// The program's modes that need no window: --help, --version, --list-formats, --convert.
#include "cli/cli_options.h"

// Runs the mode and returns the process's exit status. Creates only a QCoreApplication, so it
// works without any display.
int RunHeadless(int& argc, char** argv, const CliOptions& options);

// Prints a usage error and the hint to standard error; returns 2, the usage-error status.
int ReportUsageError(const QString& error);
