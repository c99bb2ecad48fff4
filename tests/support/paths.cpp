/*
 * Returns paths fixed at compile time from macros, which must expand to string literals because
 * QStringLiteral accepts nothing else.
 */
#include "paths.h"

namespace testsupport {

QString SourceDir()
{
    return QStringLiteral(REELMORPH_SOURCE_DIR);
}

QString FixturesDir()
{
    return QStringLiteral(REELMORPH_FIXTURES_DIR);
}

QString HelpersDir()
{
    return QStringLiteral(REELMORPH_HELPERS_DIR);
}

QString ProgramPath()
{
    return QStringLiteral(REELMORPH_PROGRAM);
}

QString CliProgramPath()
{
    return QStringLiteral(REELMORPH_CLI_PROGRAM);
}

QString ProbePath()
{
    return QStringLiteral(REELMORPH_PROBE);
}

QString HelperPath(const char* name)
{
    // Decoded as Latin-1, so a name must be plain ASCII; whether the program exists is not
    // checked.
    return HelpersDir() + u'/' + QLatin1String(name);
}

} // namespace testsupport
