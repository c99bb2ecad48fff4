#pragma once
// Files for the window from outside a drop: its own command line and the files later starts
// hand over. They are checked (what is not an existing local path is named in one box and left
// out) and wait until the window is shown and idle, then start a batch exactly as a drop of
// them would; files that arrive during a batch wait for it to end and start the next one
// together, the window showing 「待機中 N件」 beside the counter meanwhile. The user's cancel of
// that batch drops them with it: its record names them as not started.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

class ReelmorphDialog;
class QLabel;

class FileQueue : public QObject
{
    Q_OBJECT

public:
    explicit FileQueue(ReelmorphDialog& dlg);
    Q_DISABLE_COPY_MOVE(FileQueue)

    // Full paths (or file: URIs), as bytes, in the order given.
    void Add(const QList<QByteArray>& arguments);
    // The files waiting for the next batch.
    int Waiting() const { return int(m_waiting.size()); }
    const QList<QByteArray>& WaitingFiles() const { return m_waiting; }

private:
    void OnTick();
    bool WindowIsIdle() const;
    void ShowWaiting();
    // The user cancels the running batch: the waiting files go into its record, not into a
    // batch of their own.
    void ForgetWaiting();

    ReelmorphDialog& m_dlg;
    QLabel* m_label = nullptr;
    QList<QList<QByteArray>> m_arrived; // not checked yet: the window was not shown
    QList<QByteArray> m_waiting;        // checked, for the next batch
    QTimer m_timer;
    bool m_inTick = false;
};
