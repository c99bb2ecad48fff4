#pragma once
// The main window's drop target: takes lists of local files and hands them on, with
// filesDropped while the window is idle, with filesForLater while a batch runs (when someone
// keeps them for the next batch). Nothing is taken while a box of the window is open: the drag
// shows that it cannot be dropped there.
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
    // finishing its step) is still running: no drop starts a batch until it has ended.
    // `boxOpen` tells whether a modal box of the window is open.
    explicit DropTarget(std::function<bool()> batchRunning = {}, std::function<bool()> boxOpen = {},
                        QObject* parent = nullptr);

    void OnDragEnter(QDragEnterEvent* event);
    void OnDragOver(QDragMoveEvent* event);
    void OnDrop(QDropEvent* event);
    void OnDragLeave(QDragLeaveEvent* event);

    // Set while a batch runs (the window's busy state).
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsBusy() const { return m_busy; }
    // Set by whoever keeps files for the batch after the running one (filesForLater); without
    // it a drop during a batch is refused.
    void SetKeepsFilesForLater(bool keeps) { m_keepsForLater = keeps; }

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
    // A drop was taken while a batch runs: the files are for the batch after it.
    void filesForLater(const QList<QByteArray>& files);

private:
    bool BatchRuns() const;

    bool m_busy = false;
    bool m_keepsForLater = false;
    std::function<bool()> m_batchRunning;
    std::function<bool()> m_boxOpen;
};
