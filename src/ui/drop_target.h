#pragma once
// The main window's drop target: takes lists of local files while the window is idle and
// asks the window to start a batch with them.
#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;
class QMimeData;

class COleDlgDropTarget
{
public:
    COleDlgDropTarget() = default;
    Q_DISABLE_COPY_MOVE(COleDlgDropTarget)

    // The window that receives the start message, and the test whether an earlier worker
    // (possibly a cancelled one that is still finishing its step) is still running.
    void Register(QObject* pWindow, std::function<bool()> workerRunning);
    bool IsRegistered() const { return m_pWindow != nullptr; }

    void OnDragEnter(QDragEnterEvent* pEvent);
    void OnDragOver(QDragMoveEvent* pEvent);
    void OnDrop(QDropEvent* pEvent);
    void OnDragLeave(QDragLeaveEvent* pEvent);

    // True when a drop of `pData` would be taken now.
    bool Accepts(const QMimeData* pData) const;
    // True when `pData` is a list of local files and nothing else.
    static bool IsLocalFileList(const QMimeData* pData);
    // The full paths of a local file list, in the source's order, as the bytes of the file
    // names (see platform::LocalPathsFromUriList); empty when it is not such a list.
    static QList<QByteArray> LocalPaths(const QMimeData* pData);

    bool m_bBusy = false; // set while a batch runs; switched by the window's EnableControls

private:
    QObject* m_pWindow = nullptr;
    std::function<bool()> m_workerRunning;
};
