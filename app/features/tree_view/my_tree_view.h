// The outline's tree control: a tree widget that lets its owner see a left or
// right button press before the tree handles it, and swallow it.
#pragma once

#include <QTreeWidget>

#include <functional>

// Shift state of a press: Alt is never reported.
enum TShiftFlag : unsigned {
    ssShift = 1,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using TShiftState = unsigned;

class TMyTreeView;
// Sender, Shift, x, y (client coordinates, each the low 16 bits taken as
// unsigned), AllowDefWndProc (true on entry; false drops the press).
using TMouseButtonDownEvent = std::function<void(TMyTreeView *Sender, TShiftState Shift, int x,
                                                 int y, bool &AllowDefWndProc)>;

// Asked before the current item changes (by mouse, keys or code) with the
// item about to become current (null to clear); false keeps the old one.
using TTreeChangingEvent = std::function<bool(TMyTreeView *Sender, QTreeWidgetItem *Node)>;

class TMyTreeView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TMyTreeView(QWidget *parent = nullptr);

    TMouseButtonDownEvent _OnLButtonDown;
    TMouseButtonDownEvent _OnRButtonDown;
    TTreeChangingEvent OnChanging;

    // Runs OnChanging for the item at index; true when there is no handler.
    bool AllowChange(const QModelIndex &index);
    // The item a model index of this tree stands for.
    QTreeWidgetItem *ItemAt(const QModelIndex &index) const { return itemFromIndex(index); }

    // The shift state of a press with these modifiers and buttons.
    static TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

  protected:
    void mousePressEvent(QMouseEvent *event) override;
};
