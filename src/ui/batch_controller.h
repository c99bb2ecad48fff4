#pragma once
// The window's side of a batch: owns the worker thread that runs it and hands the runner's
// events to the UI thread as queued signals carrying values. Nothing in the worker waits for
// the window.
#include "engine/batch_runner.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BatchController : public QObject, private BatchObserver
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
    // finished signal, after all of the batch's events, has been handled on the UI thread.
    bool IsRunning() const { return m_running.load(); }
    // Kills the running steps and starts nothing more; the batch ends (Cancelled) soon after.
    void Cancel();
    // The files of the running batch that have not started yet go to `output`.
    void Redirect(const OutputChoice& output);
    // The process of the step running now (the first, when several run); 0 with none.
    pid_t RunningStepPid() const;

    // Tests only: runs on the worker thread as each file starts (an exception there must end
    // the batch and give the window back).
    void SetFileStartedHook(std::function<void(const FileStartedEvent&)> hook);

Q_SIGNALS:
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
    // BatchObserver, on the worker thread.
    void BatchStarted(const BatchStartedEvent& event) override;
    void FileStarted(const FileStartedEvent& event) override;
    void StepStarted(const StepStartedEvent& event) override;
    void Progress(const ProgressEvent& event) override;
    void StepEnded(const StepEndedEvent& event) override;
    void FileEnded(const FileEndedEvent& event) override;
    void BatchEnded(const BatchEndedEvent& event) override;

    void Run();
    void OnFinished();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    mutable std::mutex
        m_mutex; // guards m_runner, which the UI thread reaches through Cancel/Redirect
    std::unique_ptr<BatchRunner> m_runner;
    std::function<void(const FileStartedEvent&)> m_fileStartedHook;
};
