#pragma once
// A single-selection list box with a horizontal extent: the width in pixels that the
// horizontal scroll bar lets the user reach, whatever the rows' own widths. The scroll bar
// shows when the extent is wider than the visible area. Once a row is selected, nothing the
// user does with the mouse or the keyboard leaves the list without a selection. The selected
// row shows in the highlight colour only while the list has the focus, in a grey otherwise,
// so that the user sees which of two lists the keys move.
#include <QListWidget>

class ListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(int horizontalExtent READ HorizontalExtent WRITE SetHorizontalExtent)

public:
    explicit ListBox(QWidget* parent = nullptr);

    void SetHorizontalExtent(int extent);
    int HorizontalExtent() const { return m_horizontalExtent; }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowFocusInSelection();

    int m_horizontalExtent = 0;
    bool m_settingPalette = false;
};

// Row search with the rules of a classic list box: the first row whose text begins with
// `text`, ignoring case. With startAfter = -1 the search runs from row 0 to the end;
// otherwise it starts after that row, runs to the end and wraps round to the start row
// itself. Returns the row or -1.
int FindStringInList(const QListWidget& list, int startAfter, const QString& text);
