#pragma once
// Shared pieces of the window tests: a private settings file and catalogue, controls found by
// their numeric identifier, and a watcher that answers modal boxes in place of a user.
#include "app/settings_store.h"
#include "ui/reelmorph_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>

namespace uitest {

// The control of `root` with numeric identifier `id` (controls with -1 are found by name).
template <typename T = QWidget> T* Control(const QWidget& root, int id)
{
    const QList<T*> widgets = root.findChildren<T*>();
    for (T* pWidget : widgets) {
        const QVariant value = pWidget->property("controlId");
        if (value.isValid() && value.toInt() == id)
            return pWidget;
    }
    return nullptr;
}

// Drops local files on the window as the platform delivers a drop.
inline void DropFiles(QWidget& window, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    QMimeData data;
    data.setUrls(urls);
    const QPoint pos(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &drop);
}

inline void WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text.toUtf8());
}

inline QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// key -> value of section [DEFAULT] of an INI text, read plainly (no defaults, no write-back).
inline std::map<QString, QString> ReadDefaultSection(const QString& path)
{
    std::map<QString, QString> values;
    bool bInSection = false;
    const QStringList lines = ReadText(path).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            bInSection = line.compare(QStringLiteral("[DEFAULT]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int nEq = line.indexOf(QLatin1Char('='));
        if (bInSection && nEq > 0)
            values.emplace(line.left(nEq).trimmed(), line.mid(nEq + 1).trimmed());
    }
    return values;
}

// What a modal box showed.
struct ModalRecord
{
    QString className;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
};

// Polls for modal boxes while it lives; records each one and hands it to the handler, which
// must close it (the default closes message boxes with OK and other dialogs with reject).
class ModalWatcher
{
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalWatcher(Handler handler = {}) : m_handler(std::move(handler))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    QList<ModalRecord> records;

private:
    void Poll()
    {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || !pModal->isVisible())
            return;
        ModalRecord record;
        record.className = QString::fromLatin1(pModal->metaObject()->className());
        record.title = pModal->windowTitle();
        if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
            record.text = pBox->text();
            record.icon = pBox->icon();
            record.textFormat = pBox->textFormat();
            record.buttons = pBox->standardButtons();
        }
        records.append(record);
        if (m_handler) {
            m_handler(pModal);
        } else if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
            pBox->done(QMessageBox::Ok);
        } else if (auto* pDialog = qobject_cast<QDialog*>(pModal)) {
            pDialog->reject();
        }
    }

    Handler m_handler;
    QTimer m_timer;
};

// A private settings file and catalogue for one test.
class Sandbox
{
public:
    Sandbox()
    {
        SettingsStore::Instance().SetFilePath(SettingsPath());
        // No test window reaches for the network: the update check is only counted.
        CReelmorphDlg::SetUpdateCheckStarter([](CReelmorphDlg&) { ++s_nUpdateChecks; });
    }

    // Windows that have reached the last step of their initialisation.
    static inline int s_nUpdateChecks = 0;

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString SettingsPath() const { return Path(QStringLiteral("setting.ini")); }
    QString CatalogPath() const { return Path(QStringLiteral("Transcoding.ini")); }

    void WriteSettings(const QString& text) const { WriteText(SettingsPath(), text); }
    void WriteCatalogue(const QString& text) const { WriteText(CatalogPath(), text); }

private:
    QTemporaryDir m_dir;
};

} // namespace uitest
