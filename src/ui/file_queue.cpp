#include "ui/file_queue.h"

#include "cli/batch_choice.h"
#include "platform/byte_path.h"
#include "platform/uri_list.h"
#include "ui/dialog_texts.h"
#include "ui/message_box.h"
#include "ui/reelmorph_dialog.h"

#include <QApplication>
#include <QLabel>

#include <utility>

namespace {

constexpr const char* kTextWaiting = "待機中 %1件";
constexpr const char* kTextNotFound = "次のファイルが見つからないため、変換しません：";
constexpr int kTickMs = 100;

// The local paths an argument names: itself, or the path of a file: URI. Empty for anything
// else (a web address).
QList<QByteArray> LocalPaths(const QByteArray& argument)
{
    if (!IsUriArgument(argument))
        return {argument};
    return platform::LocalPathsFromUriList(argument + "\r\n").value_or(QList<QByteArray>());
}

} // namespace

FileQueue::FileQueue(ReelmorphDialog& dlg) : m_dlg(dlg)
{
    m_label = new QLabel(&m_dlg);
    m_label->setObjectName(QStringLiteral("staticWaiting"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->hide();
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &FileQueue::OnTick);
    // Files dropped during a batch wait here like those of a second start.
    m_dlg.dropTarget().SetKeepsFilesForLater(true);
    connect(&m_dlg.dropTarget(), &DropTarget::filesForLater, this, &FileQueue::Add);
    // Direct: the files must reach the batch before the cancel lets it end.
    connect(&m_dlg, &ReelmorphDialog::cancellingBatch, this, &FileQueue::ForgetWaiting,
            Qt::DirectConnection);
}

void FileQueue::ForgetWaiting()
{
    // A batch that has already closed its record ended by itself: the files then start after
    // it, as they would have without the cancel.
    if (m_waiting.isEmpty() || !m_dlg.batchController().AddForgotten(m_waiting))
        return;
    m_waiting.clear();
    ShowWaiting();
}

void FileQueue::Add(const QList<QByteArray>& arguments)
{
    if (arguments.isEmpty())
        return;
    m_arrived.append(arguments);
    // Looked at as soon as the event loop comes back (files for an idle window start at once,
    // not a tick later); the tick then keeps looking while they wait.
    if (!m_timer.isActive())
        QMetaObject::invokeMethod(this, &FileQueue::OnTick, Qt::QueuedConnection);
    m_timer.start();
}

bool FileQueue::WindowIsIdle() const
{
    // No batch, no cancelled worker still ending its step, and no box of the window's open.
    return m_dlg.isVisible() && !m_dlg.IsBusy() && !m_dlg.IsBatchRunning() && !m_dlg.IsBoxOpen();
}

void FileQueue::OnTick()
{
    // A box below runs its own event loop, in which the timer fires again.
    if (m_inTick || !m_dlg.isVisible())
        return;
    m_inTick = true;
    while (!m_arrived.isEmpty()) {
        const QList<QByteArray> arguments = m_arrived.takeFirst();
        QStringList missing;
        for (const QByteArray& argument : arguments) {
            const QList<QByteArray> paths = LocalPaths(argument);
            for (const QByteArray& path : paths) {
                if (platform::KindOf(path) == platform::FileKind::Missing)
                    missing.append(QString::fromLocal8Bit(path));
                else if (!m_waiting.contains(path))
                    m_waiting.append(path);
            }
            if (paths.isEmpty())
                missing.append(QString::fromLocal8Bit(argument));
        }
        ShowWaiting();
        if (!missing.isEmpty())
            ui::ShowAppMessageBox(&m_dlg,
                                  QString::fromUtf8(kTextNotFound) + u'\n' + missing.join(u'\n'));
    }
    if (!m_waiting.isEmpty() && WindowIsIdle()) {
        // Exactly what a drop does.
        const QList<QByteArray> files = std::exchange(m_waiting, {});
        ShowWaiting();
        m_dlg.StartBatch(files);
    }
    if (m_arrived.isEmpty() && m_waiting.isEmpty())
        m_timer.stop();
    m_inTick = false;
}

void FileQueue::ShowWaiting()
{
    // Every change of the list passes here: the running batch's journal keeps it too.
    m_dlg.SetWaitingFiles(m_waiting);
    if (m_waiting.isEmpty()) {
        m_label->hide();
        return;
    }
    // On the counter's line, where the drop hint's column begins.
    const QWidget* counter =
        m_dlg.findChild<QWidget*>(QStringLiteral("ctl%1").arg(ui::kIdStaticCount));
    const QWidget* hint = m_dlg.findChild<QWidget*>(QStringLiteral("staticDropHere"));
    if (counter != nullptr && hint != nullptr)
        m_label->setGeometry(hint->x(), counter->y(), hint->width(), counter->height());
    m_label->setText(QString::fromUtf8(kTextWaiting).arg(m_waiting.size()));
    m_label->show();
}
