#pragma once
// Real input for the window tests on X: xdotool moves the pointer and presses keys through the
// X server, and the window sees them as it sees a person's. Positions are taken from the
// widgets themselves, mapped to the screen.
#include "support/wait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace x11test {

inline bool Xdo(const QStringList& args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

// Paces keys sent into a menu's own loop, where InputHandled cannot wait (the menu holds the
// keyboard and opens a submenu on a delay of its own). Never used before checking that
// something did not happen.
inline void Settle(int ms = 60)
{
    QTest::qWait(ms);
}

// Waits until the application has taken every input event the X server got before this call:
// a key press and release that no widget gets to see follow them through the server and the
// application's event queue, and the wait ends when they come out. What an input did, or
// must not have done, can be checked right after.
//
// Not after input that opens a modal box: the windows the box blocks lose their key events,
// the marker's too.
inline bool InputHandled()
{
    // F12: in every keymap, and bound to nothing in the window.
    class Marker : public QObject
    {
    public:
        bool m_released = false;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            const QEvent::Type type = event->type();
            if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
                type != QEvent::ShortcutOverride)
                return false;
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F12)
                return false;
            if (type == QEvent::KeyRelease)
                m_released = true;
            return true;
        }
    } marker;
    qApp->installEventFilter(&marker);
    const bool handled =
        Xdo({"key", "F12"}) && testsupport::WaitFor([&] { return marker.m_released; });
    qApp->removeEventFilter(&marker);
    return handled;
}

// A click of `button` at `pos` of `widget`, with Ctrl held when asked; returns as soon as it
// is sent (for a click that opens a menu or a modal box).
inline bool SendClick(QWidget* widget, QPoint pos, bool ctrl = false, int button = 1)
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
    return Xdo(args);
}

// The same click, and the window has taken it.
inline bool Click(QWidget* widget, QPoint pos, bool ctrl = false, int button = 1)
{
    return SendClick(widget, pos, ctrl, button) && InputHandled();
}

// Keys as xdotool names them ("ctrl+a", "Down"), and the window has taken them.
inline bool Key(const QString& keys)
{
    return Xdo({"key", keys}) && InputHandled();
}

// Text typed key by key, and the window has taken it.
inline bool Type(const QString& text)
{
    return Xdo({"type", "--delay", "15", text}) && InputHandled();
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

} // namespace x11test
