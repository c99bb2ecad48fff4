#include "controls/media_files_dialog.h"

#include "engine/media_types.h"
#include "platform/uri_list.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

namespace {

// The file: addresses as the bytes of their paths: a name that is not UTF-8 keeps its bytes
// where the chooser handed it over percent-encoded (the portal does).
QList<QByteArray> LocalPaths(const QList<QUrl>& urls)
{
    QByteArray list;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            list += url.toEncoded() + "\r\n";
    return platform::LocalPathsFromUriList(list).value_or(QList<QByteArray>());
}

} // namespace

QString MediaFilesDialog::Title()
{
    return QStringLiteral("ファイルを選択して変換");
}

QStringList MediaFilesDialog::NameFilters()
{
    // Both cases: Qt's own chooser matches without regard to case, a desktop's may not.
    QStringList patterns;
    for (const QByteArray& ext : MediaExtensions()) {
        const QString lower = QString::fromLatin1(ext);
        patterns << QStringLiteral("*.") + lower;
        if (lower.toUpper() != lower)
            patterns << QStringLiteral("*.") + lower.toUpper();
    }
    // No space before the patterns: Qt hands a desktop's chooser everything before the
    // parenthesis as the type's name, a space included.
    return {QStringLiteral("動画・音声ファイル(%1)").arg(patterns.join(u' ')),
            QStringLiteral("すべてのファイル(*)")};
}

QFileDialog* MediaFilesDialog::Open(QWidget* parent, const QString& folder, Chosen chosen)
{
    const QString start =
        !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
    auto* dialog = new QFileDialog(parent, Title(), start);
    dialog->setObjectName(QStringLiteral("mediaFilesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(NameFilters());
    // Read when the chooser is accepted, while it still exists: Qt's own chooser announces no
    // urlsSelected (only a desktop's does), but both answer selectedUrls. Handed on once the
    // chooser has closed, so that what the files start (a batch, or a box saying why not)
    // never opens over a chooser on its way out.
    QObject* context =
        parent != nullptr ? static_cast<QObject*>(parent) : QCoreApplication::instance();
    QObject::connect(dialog, &QDialog::accepted, context,
                     [dialog, context, chosen = std::move(chosen)] {
                         const QList<QByteArray> files = LocalPaths(dialog->selectedUrls());
                         if (files.isEmpty() || !chosen)
                             return;
                         QMetaObject::invokeMethod(
                             context, [chosen, files] { chosen(files); }, Qt::QueuedConnection);
                     });
    // Window-modal, and no local event loop: the window's batch events go on arriving.
    dialog->open();
    // Qt's own chooser (its widgets exist only when no desktop chooser took over) would show
    // every pattern in its type box, far wider than the box: the names are enough there. A
    // desktop's chooser keeps the names and patterns apart itself.
    if (dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) != nullptr)
        dialog->setOption(QFileDialog::HideNameFilterDetails);
    return dialog;
}
