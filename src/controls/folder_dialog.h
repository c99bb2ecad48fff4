#pragma once
// The folder picker: the desktop's own folder chooser where the platform theme offers one,
// otherwise Qt's directory-only file dialog; either shows the instruction text and opens on
// the initial folder. Made for one browse and dropped afterwards.
#include <QString>

class QWidget;

class CFolderDialog
{
public:
    CFolderDialog(const QString& strPrompt, const QString& strInitialFolder, QWidget* pParent);
    virtual ~CFolderDialog() = default;

    // Runs the picker modally. True when the user chose a folder that exists on disk;
    // GetFolderPath then returns it. False on cancel; the previous path is kept.
    bool DoModal();
    QString GetFolderPath() const { return m_strFolderPath; }

    // Title of Qt's dialog, which shows the prompt as a label inside it.
    static QString Title();
    // Title of the desktop's chooser, which has no room for the prompt: both texts.
    static QString NativeTitle(const QString& strPrompt);

private:
    QString m_strPrompt;
    QWidget* m_pOwner = nullptr;
    QString m_strFolderPath;
    QString m_strInitialFolder;
};
