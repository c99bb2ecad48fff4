#include "ui/drop_target.h"

#include "engine/batch_worker.h"
#include "platform/uri_list.h"
#include "ui/dialog_texts.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>

void COleDlgDropTarget::Register(QObject* pWindow, std::function<bool()> workerRunning)
{
    m_pWindow = pWindow;
    m_workerRunning = std::move(workerRunning);
}

namespace {
const QString kUriListFormat = QStringLiteral("text/uri-list");
}

bool COleDlgDropTarget::IsLocalFileList(const QMimeData* pData)
{
    // A file manager offers text/uri-list (often with text/plain beside it). Every entry must
    // be a local file: web addresses, or a mix of files and web addresses, are not taken.
    if (pData == nullptr || !pData->hasFormat(kUriListFormat))
        return false;
    QList<QByteArray> paths;
    return platform::LocalPathsFromUriList(pData->data(kUriListFormat), paths);
}

QList<QByteArray> COleDlgDropTarget::LocalPaths(const QMimeData* pData)
{
    // The list's own bytes, not QMimeData::urls(): QUrl::toLocalFile would turn a file name
    // that is not UTF-8 into U+FFFD, and that file could then never be found.
    QList<QByteArray> paths;
    if (pData != nullptr)
        platform::LocalPathsFromUriList(pData->data(kUriListFormat), paths);
    return paths;
}

bool COleDlgDropTarget::Accepts(const QMimeData* pData) const
{
    // A cancelled worker may still be finishing its step after the window has turned idle; it
    // shares the file list and the cancel flag, so no drop is taken until it has ended.
    if (m_bBusy || (m_workerRunning && m_workerRunning()))
        return false;
    return IsLocalFileList(pData);
}

void COleDlgDropTarget::OnDragEnter(QDragEnterEvent* pEvent)
{
    OnDragOver(pEvent);
}

void COleDlgDropTarget::OnDragOver(QDragMoveEvent* pEvent)
{
    if (Accepts(pEvent->mimeData())) {
        pEvent->setDropAction(Qt::CopyAction);
        pEvent->accept();
    } else {
        pEvent->ignore();
    }
}

void COleDlgDropTarget::OnDrop(QDropEvent* pEvent)
{
    if (!Accepts(pEvent->mimeData())) {
        pEvent->ignore();
        return;
    }
    g_droppedFiles = LocalPaths(pEvent->mimeData());
    // Tell the source that nothing was copied or moved, so a move drag never makes a file
    // manager delete the files it thinks it has handed over.
    pEvent->setDropAction(Qt::IgnoreAction);
    pEvent->accept();
    if (m_pWindow != nullptr)
        QCoreApplication::postEvent(m_pWindow, new QEvent(QEvent::Type(ui::kWmStartBatch)));
}

void COleDlgDropTarget::OnDragLeave(QDragLeaveEvent* pEvent)
{
    pEvent->accept();
}
