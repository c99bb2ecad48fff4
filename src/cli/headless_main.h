#pragma once
// The program's modes that need no window: --help, --version, --list-formats, --convert,
// --edit-catalogue. They make up reelmorph-cli, which links Qt Core and the core library only.
#include "cli/cli_options.h"

// The whole command line program: parses argv, refuses a usage error and a command line that
// asks for the window, and runs the mode. Returns the process's exit status.
int RunCommandLine(int& argc, char** argv);

// Runs the mode and returns the process's exit status. Creates only a QCoreApplication, so it
// works without any display.
int RunHeadless(int& argc, char** argv, const CliOptions& options);

// Prints a usage error and the hint to standard error; returns 2, the usage-error status.
int ReportUsageError(const QString& error);
