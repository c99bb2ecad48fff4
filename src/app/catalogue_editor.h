#pragma once
// `reelmorph --edit-catalogue`: gives the user a catalogue of their own and opens it in the
// desktop's text editor.
#include "platform/expected.h"

#include <QString>
#include <QTextStream>

enum class CatalogueCopy {
    Copied,       // the default was copied to the user's place
    AlreadyThere, // the user already had one; it was left as it is
};

// Copies `defaultCatalogue` to `userCatalogue` (creating its folder) unless a file is already
// there; an existing file is never replaced, not even one created while the copy is written.
// Fails with the reason.
platform::Expected<CatalogueCopy> CopyDefaultCatalogue(const QString& defaultCatalogue,
                                                       const QString& userCatalogue);

// Copies the default when the user has no catalogue yet, then opens the user's catalogue with
// xdg-open (run directly, never through a shell) and waits for xdg-open to return. Progress
// goes to `out`, failures to `err`. Returns the exit status for the process: 0 when the
// editor was opened, 1 otherwise.
int EditCatalogue(const QString& userCatalogue, const QString& defaultCatalogue, QTextStream& out,
                  QTextStream& err);
// The same for this user and this program: <XDG config>/Reelmorph/Transcoding.ini and the
// catalogue shipped beside the program; messages to stdout and stderr. Needs a
// QCoreApplication.
int EditCatalogue();
