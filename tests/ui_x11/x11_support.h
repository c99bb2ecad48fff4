#pragma once
// Real input for the window tests on X: xdotool moves the pointer and presses keys through the
// X server, and the window sees them as it sees a person's. Positions are taken from the
// widgets themselves, mapped to the screen.
#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace x11test {

inline bool Xdo(const QStringList& args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

// Lets the window take the events the X server has queued for it.
inline void Settle(int ms = 60)
{
    QTest::qWait(ms);
}

// Runs the event loop until `done` holds or `ms` have passed; returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}

// A click of `button` at `pos` of `widget`, with Ctrl held when asked.
inline bool Click(QWidget* widget, QPoint pos, bool ctrl = false, int button = 1)
{
    const QPoint global = widget->mapToGlobal(pos);
    QStringList args{"mousemove", QString::number(global.x()), QString::number(global.y())};
    if (ctrl)
        args << "keydown"
             << "ctrl";
    args << "click" << QString::number(button);
    if (ctrl)
        args << "keyup"
             << "ctrl";
    const bool ok = Xdo(args);
    Settle();
    return ok;
}

inline bool Key(const QString& keys)
{
    const bool ok = Xdo({"key", keys});
    Settle();
    return ok;
}

inline bool Type(const QString& text)
{
    const bool ok = Xdo({"type", "--delay", "15", text});
    Settle();
    return ok;
}

// A point on row `row` of `list`'s viewport that lies in the visible part of the row (a row
// as wide as a long extent has its centre far outside). Scrolls the row into view first.
inline QPoint RowPoint(QListWidget& list, int row)
{
    list.scrollToItem(list.item(row));
    QApplication::processEvents();
    const QRect rect = list.visualItemRect(list.item(row));
    return QPoint(std::min(list.viewport()->width() / 3, rect.right()), rect.center().y());
}

inline int SelectedRow(const QListWidget& list)
{
    const QList<QListWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? -1 : list.row(selected.first());
}

inline QStringList Rows(const QListWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.count(); ++i)
        rows << list.item(i)->text();
    return rows;
}

// Delivers a drop of local files to the window as the platform does at the end of a drag (the
// whole drag between two processes is scripts/drop-test's).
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

} // namespace x11test
