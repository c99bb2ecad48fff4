#include "ui/drop_target.h"

#include "engine/batch_worker.h"
#include "ui/dialog_texts.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QUrl>

void COleDlgDropTarget::Register(QObject* pWindow, std::function<bool()> workerRunning)
{
    m_pWindow = pWindow;
    m_workerRunning = std::move(workerRunning);
}

bool COleDlgDropTarget::IsLocalFileList(const QMimeData* pData)
{
    // A file manager offers text/uri-list (often with text/plain beside it). Every entry must
    // be a local file: web addresses, or a mix of files and web addresses, are not taken.
    if (pData == nullptr || !pData->hasUrls())
        return false;
    const QList<QUrl> urls = pData->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return false;
    }
    return true;
}

QStringList COleDlgDropTarget::LocalPaths(const QMimeData* pData)
{
    QStringList paths;
    const QList<QUrl> urls = pData->urls();
    paths.reserve(urls.size());
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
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
