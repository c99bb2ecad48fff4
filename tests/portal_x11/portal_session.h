#pragma once
// The fake file chooser portal of the portal tests (see portal_main.cpp): where it logs the
// calls it gets and where it reads the answer it gives.
#include <QString>

namespace portaltest {

QString LogPath();
QString AnswerPath();

} // namespace portaltest
