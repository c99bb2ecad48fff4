#include "ui/batch_controller.h"

#include "engine/log_texts.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// The longest the UI thread spends on the batch's events before it looks at its other work.
constexpr qint64 kSliceMsec = 20;
} // namespace

BatchController::BatchController(QObject* parent)
    : QObject(parent), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_wakeNotifier(m_wakeFd.get(), QSocketNotifier::Read)
{
    // Without it no event would ever reach the window; only a process out of descriptors
    // gets here, before any batch has started.
    if (m_wakeFd.get() < 0)
        qFatal("eventfd: %s", qPrintable(platform::ErrnoText(errno)));
    connect(&m_wakeNotifier, &QSocketNotifier::activated, this, &BatchController::OnWake);
}

BatchController::~BatchController()
{
    // No event of a batch that outlives the window may reach it.
    disconnect(this, nullptr, nullptr, nullptr);
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

bool BatchController::Start(BatchPlan plan)
{
    if (m_running.load())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running.store(true);
    {
        std::lock_guard lock(m_mutex);
        // The thread of the batch before has ended: nothing uses its journal any more.
        m_journal = std::make_unique<BatchJournal>(
            JournalFolder(), JournalHeader{plan.formatNo, plan.formatTitle, plan.commands,
                                           plan.output, plan.files, plan.treeFolders});
        plan.journal = m_journal.get();
        m_runner = std::make_unique<BatchRunner>(std::move(plan), *this);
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
        Post(ended);
    }
    Post(Finished{});
}

void BatchController::Post(Event event)
{
    bool wake = false;
    {
        std::lock_guard lock(m_queueMutex);
        // Only the newest position of a step is worth showing.
        if (auto* report = std::get_if<ProgressEvent>(&event); report && !m_queue.empty()) {
            auto* last = std::get_if<ProgressEvent>(&m_queue.back());
            if (last && last->file == report->file && last->step == report->step) {
                *last = *report;
                return;
            }
        }
        wake = m_queue.empty();
        m_queue.push_back(std::move(event));
    }
    if (wake)
        Wake();
}

void BatchController::Wake()
{
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is full, and then the descriptor is readable anyway.
    while (::write(m_wakeFd.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void BatchController::OnWake()
{
    std::uint64_t count = 0;
    while (::read(m_wakeFd.get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
    Deliver();
}

void BatchController::Deliver()
{
    // A slot that runs a local event loop (a modal box) must not have later events delivered
    // inside it, ahead of the ones still in this round: they wait for this round's end.
    if (m_delivering)
        return;
    m_delivering = true;
    // A flood (thousands of files refused at once) is shown in slices, so that input and
    // painting get their turn in between.
    QElapsedTimer slice;
    slice.start();
    bool more = false;
    for (;;) {
        std::optional<Event> event;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty())
                break;
            if (slice.elapsed() >= kSliceMsec) {
                more = true;
                break;
            }
            event = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Send(*event);
    }
    m_delivering = false;
    // The rest waits for the event loop's next turn, after input and painting.
    if (more)
        Wake();
}

void BatchController::Send(const Event& event)
{
    std::visit(
        [this](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, BatchStartedEvent>) {
                Q_EMIT batchStarted(e);
            } else if constexpr (std::is_same_v<T, FileStartedEvent>) {
                Q_EMIT fileStarted(e);
            } else if constexpr (std::is_same_v<T, StepStartedEvent>) {
                Q_EMIT stepStarted(e);
            } else if constexpr (std::is_same_v<T, ProgressEvent>) {
                Q_EMIT progress(e);
            } else if constexpr (std::is_same_v<T, StepEndedEvent>) {
                Q_EMIT stepEnded(e);
            } else if constexpr (std::is_same_v<T, FileEndedEvent>) {
                Q_EMIT fileEnded(e);
            } else if constexpr (std::is_same_v<T, BatchEndedEvent>) {
                Q_EMIT batchEnded(e);
            } else {
                // The worker has left Run: join it so that no thread outlives the batch.
                if (m_thread.joinable())
                    m_thread.join();
                {
                    std::lock_guard lock(m_mutex);
                    m_runner.reset();
                }
                m_running.store(false);
                Q_EMIT finished();
            }
        },
        event);
}

void BatchController::Cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_runner)
        m_runner->Cancel();
}

void BatchController::WaitForThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BatchController::Redirect(const OutputChoice& output)
{
    std::lock_guard lock(m_mutex);
    if (m_runner)
        m_runner->Redirect(output);
}

bool BatchController::AddForgotten(const QList<QByteArray>& files)
{
    std::lock_guard lock(m_mutex);
    return m_runner && m_runner->AddForgotten(files);
}

void BatchController::SetWaitingFiles(const QList<QByteArray>& files)
{
    std::lock_guard lock(m_mutex);
    if (m_journal && m_running.load())
        m_journal->SetWaiting(files);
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
    Post(event);
}

void BatchController::FileStarted(const FileStartedEvent& event)
{
    if (m_fileStartedHook)
        m_fileStartedHook(event);
    Post(event);
}

void BatchController::StepStarted(const StepStartedEvent& event)
{
    Post(event);
}

void BatchController::Progress(const ProgressEvent& event)
{
    Post(event);
}

void BatchController::StepEnded(const StepEndedEvent& event)
{
    Post(event);
}

void BatchController::FileEnded(const FileEndedEvent& event)
{
    Post(event);
}

void BatchController::BatchEnded(const BatchEndedEvent& event)
{
    Post(event);
}
