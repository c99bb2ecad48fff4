#include "ui/drop_target.h"

#include "platform/uri_list.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

DropTarget::DropTarget(std::function<bool()> batchRunning, QObject* parent)
    : QObject(parent), m_batchRunning(std::move(batchRunning))
{
}

namespace {
const QString kUriListFormat = QStringLiteral("text/uri-list");
}

bool DropTarget::IsLocalFileList(const QMimeData* data)
{
    // A file manager offers text/uri-list (often with text/plain beside it). Every entry must
    // be a local file: web addresses, or a mix of files and web addresses, are not taken.
    if (data == nullptr || !data->hasFormat(kUriListFormat))
        return false;
    return platform::LocalPathsFromUriList(data->data(kUriListFormat)).has_value();
}

QList<QByteArray> DropTarget::LocalPaths(const QMimeData* data)
{
    // The list's own bytes, not QMimeData::urls(): QUrl::toLocalFile would turn a file name
    // that is not UTF-8 into U+FFFD, and that file could then never be found.
    if (data == nullptr)
        return {};
    return platform::LocalPathsFromUriList(data->data(kUriListFormat))
        .value_or(QList<QByteArray>());
}

bool DropTarget::Accepts(const QMimeData* data) const
{
    // A cancelled batch may still be finishing its step after the window has turned idle; no
    // drop is taken until it has ended.
    if (m_busy || (m_batchRunning && m_batchRunning()))
        return false;
    return IsLocalFileList(data);
}

void DropTarget::OnDragEnter(QDragEnterEvent* event)
{
    OnDragOver(event);
}

void DropTarget::OnDragOver(QDragMoveEvent* event)
{
    if (Accepts(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropTarget::OnDrop(QDropEvent* event)
{
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    const QList<QByteArray> files = LocalPaths(event->mimeData());
    // Tell the source that nothing was copied or moved, so a move drag never makes a file
    // manager delete the files it thinks it has handed over.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    Q_EMIT filesDropped(files);
}

void DropTarget::OnDragLeave(QDragLeaveEvent* event)
{
    event->accept();
}
