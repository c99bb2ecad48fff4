#pragma once
// The folder picker: a directory-only file dialog with an instruction text and a folder
// selected when it opens. Made for one browse and dropped afterwards.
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

    static QString Title();

private:
    QString m_strPrompt;
    QWidget* m_pOwner = nullptr;
    QString m_strFolderPath;
    QString m_strInitialFolder;
};
