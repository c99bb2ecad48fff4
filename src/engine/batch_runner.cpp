#include "engine/batch_runner.h"

#include "engine/batch_journal.h"
#include "engine/file_steps.h"
#include "engine/log_texts.h"
#include "engine/step_child.h"
#include "platform/byte_path.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <exception>
#include <thread>

namespace {

// Two output bases name the same outputs when their folders are the same folder, whatever
// path leads there.
QString OutputBaseKey(const QByteArray& outputBase)
{
    // Compared as text: two names that differ only in bytes that are not UTF-8 may share a
    // key, which only makes them wait for each other.
    const QString base = QString::fromUtf8(outputBase);
    const QFileInfo info(base);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(base);
    return QDir::cleanPath(folder + u'/' + info.fileName());
}

QString RefusalText(FileRefusal refusal)
{
    switch (refusal) {
    case FileRefusal::Missing:
        return log_texts::MissingFile();
    case FileRefusal::NotRegular:
        return log_texts::NotRegularFile();
    case FileRefusal::NoSaveFolder:
        return log_texts::NoSaveFolder();
    }
    return QString();
}

QString WhatOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace

void BatchPlan::SetSources(const QList<SourceFile>& sources)
{
    files.clear();
    treeFolders.clear();
    for (const SourceFile& source : sources) {
        files.append(source.path);
        treeFolders.append(source.treeFolder);
    }
}

QByteArray BatchPlan::TreeFolderOf(int file) const
{
    return file < treeFolders.size() ? treeFolders.at(file) : QByteArray();
}

int EffectiveJobs(int jobsSetting)
{
    const int jobs = jobsSetting > 0 ? jobsSetting : QThread::idealThreadCount();
    return std::clamp(jobs, 1, kMaxJobs);
}

BatchRunner::BatchRunner(BatchPlan plan, BatchObserver& observer)
    : m_plan(std::move(plan)), m_observer(observer), m_output(m_plan.output)
{
    const int files = int(m_plan.files.size());
    const int threads = std::clamp(m_plan.jobs, 1, std::max(1, std::min(files, kMaxJobs)));
    for (int i = 0; i < threads; ++i)
        m_children.push_back(std::make_unique<StepChild>(m_cancelled));
    for (int i = 0; i < files; ++i)
        m_pending.push_back(i);
    m_results.assign(files, std::nullopt);
}

BatchRunner::~BatchRunner() = default;

void BatchRunner::Cancel()
{
    // The flag first: a step that records its child after this sees it and kills the child
    // itself; every child recorded before it is killed here.
    m_cancelled.store(true);
    for (const auto& child : m_children)
        child->Kill();
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

void BatchRunner::Redirect(const OutputChoice& output)
{
    std::lock_guard lock(m_mutex);
    m_output = output;
}

bool BatchRunner::AddForgotten(const QList<QByteArray>& files)
{
    std::lock_guard lock(m_mutex);
    if (m_recordMade)
        return false;
    m_forgotten.append(files);
    return true;
}

void BatchRunner::Stop(const QString& what, int file)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopped) {
            m_stopped = true;
            m_error = what;
        }
        if (file >= 0 && (!m_results[file] || m_results[file]->result == FileResult::Cancelled)) {
            FileRecord record = m_results[file].value_or(FileRecord{});
            record.source = m_plan.files.at(file);
            record.result = FileResult::Failed;
            record.reason = log_texts::InternalError(what);
            m_results[file] = record;
        }
    }
    Cancel();
}

QList<pid_t> BatchRunner::RunningSteps() const
{
    QList<pid_t> pids;
    for (const auto& child : m_children)
        if (const pid_t pid = child->Pid(); pid > 0)
            pids.append(pid);
    return pids;
}

std::optional<BatchRunner::Taken> BatchRunner::TakeNextLocked(bool& allTaken)
{
    allTaken = m_pending.empty();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        Taken taken;
        taken.file = *it;
        const QByteArray& path = m_plan.files.at(taken.file);
        switch (platform::KindOf(path)) {
        case platform::FileKind::Missing:
            taken.refusal = FileRefusal::Missing;
            break;
        case platform::FileKind::Other:
            // A FIFO, a socket or a device would block the step that opens it (or never
            // end). stat never opens what it looks at.
            taken.refusal = FileRefusal::NotRegular;
            break;
        case platform::FileKind::Regular:
        case platform::FileKind::Folder: {
            // Makes the sub-folder. A file held back below shares its base, so its folder is
            // one that a running file already has: no folder is made for a file that never
            // runs.
            const std::optional<QByteArray> base =
                OutputBasePath(m_output, path, m_plan.TreeFolderOf(taken.file));
            if (!base) {
                taken.refusal = FileRefusal::NoSaveFolder;
                break;
            }
            // No output base (no mode chosen): the steps name their own outputs, and there
            // is nothing to keep apart.
            taken.key = base->isEmpty() ? QString() : OutputBaseKey(*base);
            if (!taken.key.isEmpty()) {
                if (std::find(m_running.begin(), m_running.end(), taken.key) != m_running.end())
                    continue;
                m_running.push_back(taken.key);
            }
            taken.outputBase = *base;
            break;
        }
        }
        m_pending.erase(it);
        taken.fileNo = ++m_started;
        return taken;
    }
    return std::nullopt;
}

void BatchRunner::ConvertTaken(const Taken& taken, StepChild& child)
{
    const QByteArray& path = m_plan.files.at(taken.file);
    m_observer.FileStarted({taken.file, taken.fileNo, int(m_plan.files.size()), path});
    FileRecord record;
    if (taken.refusal) {
        record.source = path;
        record.started = QDateTime::currentDateTime();
        record.result = FileResult::Failed;
        record.reason = RefusalText(*taken.refusal);
    } else {
        record = RunFileSteps(m_plan.commands, {taken.file, path, taken.outputBase, m_plan.journal},
                              child, m_observer);
    }
    if (m_plan.journal != nullptr)
        m_plan.journal->FileEnded(taken.file, record);
    {
        std::lock_guard lock(m_mutex);
        m_results[taken.file] = record;
    }
    m_observer.FileEnded({taken.file, taken.fileNo, record, taken.refusal});
}

void BatchRunner::WorkerLoop(int slot)
{
    StepChild& child = *m_children.at(slot);
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_cancelled.load())
            return;
        bool allTaken = false;
        std::optional<Taken> taken;
        try {
            taken = TakeNextLocked(allTaken);
        } catch (...) {
            lock.unlock();
            Stop(WhatOf(std::current_exception()), -1);
            return;
        }
        if (!taken) {
            if (allTaken)
                return;
            m_changed.wait(lock); // a running file with the same output base must end first
            continue;
        }
        lock.unlock();
        try {
            ConvertTaken(*taken, child);
        } catch (...) {
            Stop(WhatOf(std::current_exception()), taken->file);
        }
        lock.lock();
        if (!taken->key.isEmpty())
            m_running.erase(std::find(m_running.begin(), m_running.end(), taken->key));
        m_changed.notify_all();
    }
}

BatchRecord BatchRunner::AssembleRecord(BatchSummary::End end)
{
    BatchRecord record;
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < int(m_results.size()); ++i) {
        FileRecord file;
        if (m_results[i]) {
            file = *m_results[i];
        } else {
            // A file a cancel kept from starting counts as cancelled.
            file.source = m_plan.files.at(i);
            file.result = FileResult::Cancelled;
        }
        // After a stop, nothing that was not converted went the user's way.
        if (end == BatchSummary::End::Stopped && file.result == FileResult::Cancelled) {
            file.result = FileResult::Failed;
            file.reason = log_texts::NotReachedAfterError();
        }
        record.files.append(file);
    }
    // Files that waited to follow the batch and went with its cancel: not started either.
    for (const QByteArray& source : m_forgotten) {
        FileRecord file;
        file.source = source;
        file.result = FileResult::Cancelled;
        record.files.append(file);
    }
    m_recordMade = true;
    return record;
}

BatchSummary BatchRunner::Run()
{
    const QDateTime started = QDateTime::currentDateTime();
    try {
        m_observer.BatchStarted({int(m_plan.files.size()), int(m_children.size())});
    } catch (...) {
        Stop(WhatOf(std::current_exception()), -1);
    }
    if (!m_cancelled.load()) {
        std::vector<std::thread> threads;
        try {
            for (int i = 1; i < int(m_children.size()); ++i)
                threads.emplace_back([this, i] { WorkerLoop(i); });
        } catch (...) {
            // No thread for the rest: the ones that started end what they have.
            Stop(WhatOf(std::current_exception()), -1);
        }
        WorkerLoop(0);
        for (std::thread& t : threads)
            t.join();
    }

    BatchSummary::End end = BatchSummary::End::Finished;
    QString error;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            end = BatchSummary::End::Stopped;
            error = m_error;
        }
    }
    if (end == BatchSummary::End::Finished && m_cancelled.load())
        end = BatchSummary::End::Cancelled;

    BatchEndedEvent ended;
    ended.record = AssembleRecord(end);
    ended.record.started = started;
    ended.record.formatTitle = m_plan.formatTitle;
    ended.summary.end = end;
    ended.summary.files = int(m_plan.files.size());
    ended.summary.converted = ended.record.Count(FileResult::Converted);
    ended.summary.failed = ended.record.Count(FileResult::Failed);
    ended.summary.cancelled = ended.record.Count(FileResult::Cancelled);
    ended.summary.forgotten = int(ended.record.files.size()) - int(m_plan.files.size());
    ended.error = error;
    if (m_plan.journal != nullptr && !m_plan.journal->Trouble().isEmpty())
        ended.record.notes.append(m_plan.journal->Trouble());
    // Every way out of a batch keeps its record; a log that cannot be written never stops
    // or fails a batch.
    ended.recordText = FormatBatchRecord(ended.record);
    ended.logPath = BatchLogPath();
    AppendBatchLog(ended.logPath, ended.recordText);
    // The record is kept: nothing is left for a recovery to do.
    if (m_plan.journal != nullptr)
        m_plan.journal->Finish();
    try {
        m_observer.BatchEnded(ended);
    } catch (...) {
        // Nothing is left to give back: the batch is over.
    }
    return ended.summary;
}
