/*
 * Puts a gate in front of a tree widget's changes of current item and another in front of its left
 * and right button presses. The constructor swaps in a selection model that asks OnChanging
 * through AllowChange, then connects it to the tree's own slots. A press goes to its button
 * handler first, so a swallowed press does not get as far as the selection model.
 */
#include "my_tree_view.h"

#include <QItemSelectionModel>
#include <QMouseEvent>

namespace {

// Routes every change of the current item through the tree's OnChanging: a
// refused change leaves current item and selection as they were, including
// the selection a mouse press would make right after it.
class TGuardedSelectionModel : public QItemSelectionModel {
  public:
    TGuardedSelectionModel(QAbstractItemModel *model, TMyTreeView *view)
        : QItemSelectionModel(model, view), view_(view) {}

    void setCurrentIndex(const QModelIndex &index,
                         QItemSelectionModel::SelectionFlags command) override {
        // Setting the index that is already current asks nothing, yet still clears an earlier
        // refusal.
        if (index != currentIndex() && !view_->AllowChange(index)) {
            refused_ = index;
            return;
        }
        // Cleared before the base call, which selects through the override below and would be
        // blocked if this index was the one refused last.
        refused_ = QPersistentModelIndex();
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    void select(const QItemSelection &selection,
                QItemSelectionModel::SelectionFlags command) override {
        // If B was refused while A is current, a following selection that contains B is dropped
        // and A stays selected. Other selections pass. The persistent index turns invalid when its
        // row is removed, which also ends the block.
        if (refused_.isValid() && selection.contains(refused_)) return;
        QItemSelectionModel::select(selection, command);
    }
    using QItemSelectionModel::select;

  private:
    TMyTreeView *view_;
    QPersistentModelIndex refused_;
};

} // namespace

TMyTreeView::TMyTreeView(QWidget *parent) : QTreeWidget(parent) {
    QItemSelectionModel *old = selectionModel();
    auto *guarded = new TGuardedSelectionModel(model(), this);
    setSelectionModel(guarded);
    // The tree widget hears its item signals from the selection model it made
    // itself; the replacement must feed them the same way.
    connect(guarded, SIGNAL(currentChanged(QModelIndex, QModelIndex)), this,
            SLOT(_q_emitCurrentItemChanged(QModelIndex, QModelIndex)), Qt::UniqueConnection);
    connect(guarded, SIGNAL(selectionChanged(QItemSelection, QItemSelection)), this,
            SLOT(_q_selectionChanged(QItemSelection, QItemSelection)), Qt::UniqueConnection);
    // setSelectionModel does not delete the model it replaces, so that is done here, once the view
    // no longer uses it.
    delete old;
}

bool TMyTreeView::AllowChange(const QModelIndex &index) {
    if (!OnChanging) return true;
    return OnChanging(this, index.isValid() ? itemFromIndex(index) : nullptr);
}

// The flags add up: Ctrl with the left button held gives 4 | 8 = 12.
TShiftState TMyTreeView::ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    if (buttons & Qt::RightButton) s |= ssRight;
    return s;
}

void TMyTreeView::mousePressEvent(QMouseEvent *event) {
    const TMouseButtonDownEvent *handler = nullptr;
    if (event->button() == Qt::LeftButton && _OnLButtonDown)
        handler = &_OnLButtonDown;
    else if (event->button() == Qt::RightButton && _OnRButtonDown)
        handler = &_OnRButtonDown;
    if (handler) {
        QPoint p = event->position().toPoint();
        // A handler that leaves this alone lets the press through. The mask below turns a
        // coordinate of -1 into 65535.
        bool allow = true;
        (*handler)(this, ShiftOf(event->modifiers(), event->buttons()), p.x() & 0xFFFF,
                   p.y() & 0xFFFF, allow);
        if (!allow) {
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}
