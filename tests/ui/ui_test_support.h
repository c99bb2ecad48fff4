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
    for (T* widget : widgets) {
        const QVariant value = widget->property("controlId");
        if (value.isValid() && value.toInt() == id)
            return widget;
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
    bool inSection = false;
    const QStringList lines = ReadText(path).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QStringLiteral("[DEFAULT]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0)
            values.emplace(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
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
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        ModalRecord record;
        record.className = QString::fromLatin1(modal->metaObject()->className());
        record.title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            record.text = box->text();
            record.icon = box->icon();
            record.textFormat = box->textFormat();
            record.buttons = box->standardButtons();
        }
        records.append(record);
        if (m_handler) {
            m_handler(modal);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->done(QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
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
        ReelmorphDialog::SetUpdateCheckStarter([](ReelmorphDialog&) { ++s_nUpdateChecks; });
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
