// Loaded into the installed program with LD_PRELOAD by the install test. It runs inside the
// program's own QApplication, reports what the window shows to the file named by
// REELMORPH_PROBE_OUT, optionally drops one file on the window (REELMORPH_PROBE_DROP) and waits
// for the batch to end, optionally types REELMORPH_PROBE_SAVE into the folder box and presses
// the save button (the box that answers is reported), then closes the window.
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

namespace {

QWidget* FindControl(QWidget* window, int id)
{
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->property("controlId").toInt() == id)
            return w;
    }
    return nullptr;
}

QDialog* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dlg = qobject_cast<QDialog*>(w); dlg && dlg->isVisible())
            return dlg;
    }
    return nullptr;
}

// The box the save button brought up: "critical|warning|other <text>", line feeds written as "\n".
QString g_strSaveBox;

void Save(QDialog* dlg, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dlg, 1017));
    auto* button = qobject_cast<QPushButton*>(FindControl(dlg, 1008));
    if (!edit || !button)
        return;
    edit->setText(text);
    // The box runs its own event loop inside click(); a timer answers it from there.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const QString icon = box->icon() == QMessageBox::Critical  ? QStringLiteral("critical")
                             : box->icon() == QMessageBox::Warning ? QStringLiteral("warning")
                                                                   : QStringLiteral("other");
        g_strSaveBox = icon + u' ' + QString(box->text()).replace(u'\n', QStringLiteral("\\n"));
        box->done(QMessageBox::Ok);
        timer->stop();
        timer->deleteLater();
    });
    timer->start(20);
    button->click();
}

void Report(QDialog* dlg)
{
    QFile out(qEnvironmentVariable("REELMORPH_PROBE_OUT"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream s(&out);
    s << "title: " << dlg->windowTitle() << '\n';
    if (auto* edit = qobject_cast<QLineEdit*>(FindControl(dlg, 1017)))
        s << "folder: " << edit->text() << '\n';
    if (!g_strSaveBox.isNull())
        s << "box: " << g_strSaveBox << '\n';
    for (int id : {1006, 1007}) {
        if (auto* list = qobject_cast<QListWidget*>(FindControl(dlg, id))) {
            for (int row = 0; row < list->count(); ++row)
                s << id << ": " << list->item(row)->text() << '\n';
        }
    }
}

void Drop(QDialog* dlg, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF pos(dlg->width() / 2.0, dlg->height() / 2.0);
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg, &enter);
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg, &drop);
}

void Poll(QElapsedTimer* clock, bool dropped)
{
    QDialog* dlg = MainWindow();
    if (!dlg) {
        if (clock->elapsed() < 20000)
            QTimer::singleShot(100, [=] { Poll(clock, dropped); });
        return;
    }
    const QString dropPath = qEnvironmentVariable("REELMORPH_PROBE_DROP");
    if (!dropPath.isEmpty() && !dropped) {
        Drop(dlg, dropPath);
        QTimer::singleShot(100, [=] { Poll(clock, true); });
        return;
    }
    const bool waiting = dropped && !dlg->windowTitle().startsWith(QStringLiteral("完了!"));
    if (waiting && clock->elapsed() < 60000) {
        QTimer::singleShot(100, [=] { Poll(clock, true); });
        return;
    }
    if (qEnvironmentVariableIsSet("REELMORPH_PROBE_SAVE"))
        Save(dlg, qEnvironmentVariable("REELMORPH_PROBE_SAVE"));
    Report(dlg);
    dlg->reject();
}

void StartProbe()
{
    auto* clock = new QElapsedTimer;
    clock->start();
    QTimer::singleShot(500, [=] { Poll(clock, false); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
