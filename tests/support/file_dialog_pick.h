#pragma once
// Choosing an entry in Qt's own file dialog as a click on it does. QFileDialog::selectFile()
// is no stand-in: once the name box has the focus (which arrives whenever the window system
// gets to it) it leaves that box's text alone, and accepting then hands back the pre-selected
// entry instead. For widget tests only (header-only: the support library links no widgets).
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>

namespace testsupport {

inline void PickInFileDialog(QFileDialog& dialog, const QString& path)
{
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex row = model->index(path);
    ASSERT_TRUE(row.isValid()) << path.toStdString();
    list->setFocus(Qt::MouseFocusReason);
    list->selectionModel()->setCurrentIndex(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace testsupport
