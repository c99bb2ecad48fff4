#pragma once
// The file chooser of the window's way in without dragging: several files, the desktop's own
// chooser where the platform theme offers one, otherwise Qt's (in Japanese through Qt's
// translation). It does not wait: the files come to a callback when the user accepts.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

class MediaFilesDialog
{
public:
    // The chosen local files, as bytes, in the chooser's order.
    using Chosen = std::function<void(const QList<QByteArray>& files)>;

    // Opens the chooser over `parent` in `folder` (the home folder when empty or gone) and
    // returns at once. `chosen` runs when the user accepts with at least one local file;
    // nothing runs on cancel. The chooser deletes itself when it closes.
    static QFileDialog* Open(QWidget* parent, const QString& folder, Chosen chosen);

    static QString Title();
    // The video and audio files of the program's list first, then every file: a file
    // dropped on the window is never refused for its name either.
    static QStringList NameFilters();
};
