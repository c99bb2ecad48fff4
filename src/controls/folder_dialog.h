#pragma once
// The folder picker: the desktop's own folder chooser where the platform theme offers one,
// otherwise Qt's directory-only file dialog; either shows the instruction text and opens on
// the initial folder. Made for one browse and dropped afterwards.
#include <QString>

#include <optional>

class QWidget;

class FolderDialog
{
public:
    FolderDialog(const QString& prompt, const QString& initialFolder, QWidget* parent);

    // Runs the picker as a modal dialog: the folder the user chose, when it exists on disk;
    // nothing on cancel.
    std::optional<QString> Choose();

    // Title of Qt's dialog, which shows the prompt as a label inside it.
    static QString Title();
    // Title of the desktop's chooser, which has no room for the prompt: both texts.
    static QString NativeTitle(const QString& prompt);

private:
    QString m_prompt;
    QWidget* m_owner = nullptr;
    QString m_initialFolder;
};
