// reelmorph-cli: the modes that need no window (--convert, --list-formats, --edit-catalogue,
// --help, --version), on Qt Core and the core library alone, so that it starts on a machine
// with no display and no desktop libraries at all. The window program hands these modes to it.
#include "cli/headless_main.h"

#include <clocale>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    return RunCommandLine(argc, argv);
}
