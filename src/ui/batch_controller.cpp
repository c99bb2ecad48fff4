#include "ui/batch_controller.h"

#include "engine/log_texts.h"

#include <QMetaObject>

BatchController::BatchController(QObject* parent) : QObject(parent)
{
    connect(this, &BatchController::finished, this, &BatchController::OnFinished,
            Qt::QueuedConnection);
}

BatchController::~BatchController()
{
    // No signal of a batch that outlives the window may reach it.
    disconnect(this, nullptr, nullptr, nullptr);
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

bool BatchController::Start(BatchPlan plan)
{
    if (m_running.load())
        return false;
    m_running.store(true);
    {
        std::lock_guard lock(m_mutex);
        m_runner =
            std::make_unique<BatchRunner>(std::move(plan), static_cast<BatchObserver&>(*this));
    }
    m_thread = std::thread([this] { Run(); });
    return true;
}

void BatchController::Run()
{
    // The runner catches what goes wrong in its own threads; this is the last net, so that no
    // exception ends the process from here and the window always gets its controls back.
    try {
        m_runner->Run();
    } catch (...) {
        BatchEndedEvent ended;
        ended.summary.end = BatchSummary::End::Stopped;
        ended.error = log_texts::InternalError(QStringLiteral("unknown"));
        Q_EMIT batchEnded(ended);
    }
    Q_EMIT finished();
}

void BatchController::OnFinished()
{
    // Every event of the batch came before this: the worker has left Run, and the batch is
    // over for everyone who watches IsRunning.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard lock(m_mutex);
        m_runner.reset();
    }
    m_running.store(false);
}

void BatchController::Cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_runner)
        m_runner->Cancel();
}

void BatchController::Redirect(const OutputChoice& output)
{
    std::lock_guard lock(m_mutex);
    if (m_runner)
        m_runner->Redirect(output);
}

pid_t BatchController::RunningStepPid() const
{
    std::lock_guard lock(m_mutex);
    const QList<pid_t> pids = m_runner ? m_runner->RunningSteps() : QList<pid_t>();
    return pids.isEmpty() ? 0 : pids.first();
}

void BatchController::SetFileStartedHook(std::function<void(const FileStartedEvent&)> hook)
{
    m_fileStartedHook = std::move(hook);
}

void BatchController::BatchStarted(const BatchStartedEvent& event)
{
    Q_EMIT batchStarted(event);
}

void BatchController::FileStarted(const FileStartedEvent& event)
{
    if (m_fileStartedHook)
        m_fileStartedHook(event);
    Q_EMIT fileStarted(event);
}

void BatchController::StepStarted(const StepStartedEvent& event)
{
    Q_EMIT stepStarted(event);
}

void BatchController::Progress(const ProgressEvent& event)
{
    Q_EMIT progress(event);
}

void BatchController::StepEnded(const StepEndedEvent& event)
{
    Q_EMIT stepEnded(event);
}

void BatchController::FileEnded(const FileEndedEvent& event)
{
    Q_EMIT fileEnded(event);
}

void BatchController::BatchEnded(const BatchEndedEvent& event)
{
    Q_EMIT batchEnded(event);
}
