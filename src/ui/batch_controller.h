#pragma once
// The window's side of a batch: owns the worker thread that runs it and hands the runner's
// events over to the UI thread, where they come out as signals carrying values. Nothing in the
// worker waits for the window.
#include "engine/batch_journal.h"
#include "engine/batch_runner.h"
#include "platform/file_io.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

class BatchController : public QObject, public BatchObserver
{
    Q_OBJECT

public:
    explicit BatchController(QObject* parent = nullptr);
    // Cancels a running batch (kills its children) and waits for its thread, which then ends
    // within a step's kill; no event reaches anyone after this.
    ~BatchController() override;
    Q_DISABLE_COPY_MOVE(BatchController)

    // Starts `plan` on a thread of its own. False while an earlier batch, cancelled or not, is
    // still running.
    bool Start(BatchPlan plan);
    // A batch runs, or a cancelled one is still ending its step: from Start until the
    // finished signal, after all of the batch's events, has been sent.
    bool IsRunning() const { return m_running.load(); }
    // Kills the running steps and starts nothing more; the batch ends (Cancelled) soon after.
    void Cancel();
    // Waits until the worker thread has ended, its batch's record written (after Cancel, a
    // step's end). For a program that ends without going back to its event loop.
    void WaitForThread();
    // The files of the running batch that have not started yet go to `output`.
    void Redirect(const OutputChoice& output);
    // Before a cancel: files that waited to follow the running batch, named in its record as
    // not started. False when no batch takes them any more (it has ended or is ending).
    bool AddForgotten(const QList<QByteArray>& files);
    // From the UI thread: the files waiting to follow the running batch, for its journal.
    void SetWaitingFiles(const QList<QByteArray>& files);
    // The process of the step running now (the first, when several run); 0 with none.
    pid_t RunningStepPid() const;

    // BatchObserver, called on the runner's threads: each event is queued for the UI thread.
    void BatchStarted(const BatchStartedEvent& event) override;
    void FileStarted(const FileStartedEvent& event) override;
    void StepStarted(const StepStartedEvent& event) override;
    void Progress(const ProgressEvent& event) override;
    void StepEnded(const StepEndedEvent& event) override;
    void FileEnded(const FileEndedEvent& event) override;
    void BatchEnded(const BatchEndedEvent& event) override;

    // Tests only: runs on the worker thread as each file starts (an exception there must end
    // the batch and give the window back).
    void SetFileStartedHook(std::function<void(const FileStartedEvent&)> hook);

Q_SIGNALS:
    // On the UI thread, in the order the runner told them.
    void batchStarted(const BatchStartedEvent& event);
    void fileStarted(const FileStartedEvent& event);
    void stepStarted(const StepStartedEvent& event);
    void progress(const ProgressEvent& event);
    void stepEnded(const StepEndedEvent& event);
    void fileEnded(const FileEndedEvent& event);
    void batchEnded(const BatchEndedEvent& event);
    // The worker thread has ended: a new batch may start.
    void finished();

private:
    struct Finished
    {
    };
    using Event = std::variant<BatchStartedEvent, FileStartedEvent, StepStartedEvent, ProgressEvent,
                               StepEndedEvent, FileEndedEvent, BatchEndedEvent, Finished>;

    void Run();
    // Worker side: queues `event` and wakes the UI thread when the queue was empty.
    void Post(Event event);
    // Makes the wake-up descriptor readable, so that the UI thread's notifier fires.
    void Wake();
    // UI side, from the notifier: takes the wake-up and sends the queued events.
    void OnWake();
    // UI side: sends the queued events as their signals, for one slice of time.
    void Deliver();
    void Send(const Event& event);

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex; // guards m_runner, which the UI thread reaches through Cancel
    std::unique_ptr<BatchRunner> m_runner;
    // The running batch's journal; replaced only between two batches' threads.
    std::unique_ptr<BatchJournal> m_journal;
    std::function<void(const FileStartedEvent&)> m_fileStartedHook;

    // The hand-over: a queue under a lock of our own, and an eventfd that the UI thread's
    // event loop watches, rather than Qt's queued calls. Qt's own hand-over happens in a
    // library ThreadSanitizer cannot see into, so it took the window's batch for a race;
    // this way every value's path from one thread to the other is in its sight. The queue
    // also lets a progress report the window has not shown yet give way to a newer one.
    std::mutex m_queueMutex;
    std::deque<Event> m_queue;
    // Close-on-exec: the batch's children must not inherit it.
    platform::FileDescriptor m_wakeFd;
    QSocketNotifier m_wakeNotifier;
    bool m_delivering = false; // UI thread only
};
