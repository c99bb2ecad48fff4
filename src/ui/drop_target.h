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

class DropTarget
{
public:
    DropTarget() = default;
    Q_DISABLE_COPY_MOVE(DropTarget)

    // The window that receives the start message, and the test whether an earlier worker
    // (possibly a cancelled one that is still finishing its step) is still running.
    void Register(QObject* window, std::function<bool()> workerRunning);
    bool IsRegistered() const { return m_window != nullptr; }

    void OnDragEnter(QDragEnterEvent* event);
    void OnDragOver(QDragMoveEvent* event);
    void OnDrop(QDropEvent* event);
    void OnDragLeave(QDragLeaveEvent* event);

    // True when a drop of `data` would be taken now.
    bool Accepts(const QMimeData* data) const;
    // True when `data` is a list of local files and nothing else.
    static bool IsLocalFileList(const QMimeData* data);
    // The full paths of a local file list, in the source's order, as the bytes of the file
    // names (see platform::LocalPathsFromUriList); empty when it is not such a list.
    static QList<QByteArray> LocalPaths(const QMimeData* data);

    bool m_busy = false; // set while a batch runs; switched by the window's EnableControls

private:
    QObject* m_window = nullptr;
    std::function<bool()> m_workerRunning;
};
