#pragma once
// The main window's drop target: takes lists of local files while the window is idle and hands
// them on with filesDropped.
#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;
class QMimeData;

class DropTarget : public QObject
{
    Q_OBJECT

public:
    // `batchRunning` tells whether an earlier batch (possibly a cancelled one that is still
    // finishing its step) is still running: no drop is taken until it has ended.
    explicit DropTarget(std::function<bool()> batchRunning = {}, QObject* parent = nullptr);

    void OnDragEnter(QDragEnterEvent* event);
    void OnDragOver(QDragMoveEvent* event);
    void OnDrop(QDropEvent* event);
    void OnDragLeave(QDragLeaveEvent* event);

    // Set while a batch runs (the window's busy state).
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsBusy() const { return m_busy; }

    // True when a drop of `data` would be taken now.
    bool Accepts(const QMimeData* data) const;
    // True when `data` is a list of local files and nothing else.
    static bool IsLocalFileList(const QMimeData* data);
    // The full paths of a local file list, in the source's order, as the bytes of the file
    // names (see platform::LocalPathsFromUriList); empty when it is not such a list.
    static QList<QByteArray> LocalPaths(const QMimeData* data);

Q_SIGNALS:
    // A drop was taken: the paths, in the drop's order, as bytes.
    void filesDropped(const QList<QByteArray>& files);

private:
    bool m_busy = false;
    std::function<bool()> m_batchRunning;
};
