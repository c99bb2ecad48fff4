#pragma once
// Where the tests find the tree, their fixtures, the programs they run and the program under
// test. Functions, not string macros: a test file that names none of these paths compiles to
// the same object wherever the tree is, so a compile of another clone comes from the compiler
// cache (only paths.cpp differs).
#include <QString>

namespace testsupport {

QString SourceDir();      // the top of the tree
QString FixturesDir();    // tests/fixtures
QString HelpersDir();     // the programs built from tests/helpers
QString ProgramPath();    // the reelmorph program
QString CliProgramPath(); // the reelmorph-cli program
QString ProbePath();      // the preloaded probe of the install and start-up tests

// A program of HelpersDir() by name.
QString HelperPath(const char* name);

} // namespace testsupport
