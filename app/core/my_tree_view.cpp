// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "my_tree_view.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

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
        if (index != currentIndex() && !view_->AllowChange(index)) {
            refused_ = index;
            return;
        }
        refused_ = QPersistentModelIndex();
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    void select(const QItemSelection &selection,
                QItemSelectionModel::SelectionFlags command) override {
        if (refused_.isValid() && selection.contains(refused_)) return;
        QItemSelectionModel::select(selection, command);
    }
    using QItemSelectionModel::select;

  private:
    TMyTreeView *view_;
    QPersistentModelIndex refused_;
};

// Title editing: the finished text goes to the owner, which stores it in the
// document and sets the caption; while a title is edited, the keys of the
// tree's own commands (Enter, Delete, F2, Ctrl+arrows ...) belong to the editor.
class TTitleDelegate : public QStyledItemDelegate {
  public:
    explicit TTitleDelegate(TMyTreeView *view) : QStyledItemDelegate(view), view_(view) {}

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!view_->OnEdited || !line) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        if (line->text() == index.data(Qt::EditRole).toString() && !line->isModified()) return;
        view_->OnEdited(view_, view_->ItemAt(index), line->text());
    }

  protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QKeySequence pressed(key->keyCombination());
            for (const QAction *a : view_->actions())
                if (a->shortcuts().contains(pressed)) {
                    event->accept();
                    return true;
                }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    TMyTreeView *view_;
};

} // namespace

TMyTreeView::TMyTreeView(QWidget *parent) : QTreeWidget(parent) {
    setItemDelegate(new TTitleDelegate(this));
    // Drags run through the owner; the tree only reports them.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    QItemSelectionModel *old = selectionModel();
    auto *guarded = new TGuardedSelectionModel(model(), this);
    setSelectionModel(guarded);
    // The tree widget hears its item signals from the selection model it made
    // itself; the replacement must feed them the same way.
    connect(guarded, SIGNAL(currentChanged(QModelIndex, QModelIndex)), this,
            SLOT(_q_emitCurrentItemChanged(QModelIndex, QModelIndex)), Qt::UniqueConnection);
    connect(guarded, SIGNAL(selectionChanged(QItemSelection, QItemSelection)), this,
            SLOT(_q_selectionChanged(QItemSelection, QItemSelection)), Qt::UniqueConnection);
    delete old;
}

bool TMyTreeView::AllowChange(const QModelIndex &index) {
    if (!OnChanging) return true;
    return OnChanging(this, index.isValid() ? itemFromIndex(index) : nullptr);
}

TShiftState TMyTreeView::ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    if (buttons & Qt::RightButton) s |= ssRight;
    return s;
}

bool TMyTreeView::IsOwnDrag(const QMimeData *data) {
    return data && (data->hasFormat(QLatin1String(kOutlineItemMime)) ||
                    data->hasFormat(QLatin1String(kAttachmentsMime)));
}

void TMyTreeView::mousePressEvent(QMouseEvent *event) {
    pressPos_ = event->position().toPoint();
    const TMouseButtonDownEvent *handler = nullptr;
    if (event->button() == Qt::LeftButton && _OnLButtonDown)
        handler = &_OnLButtonDown;
    else if (event->button() == Qt::RightButton && _OnRButtonDown)
        handler = &_OnRButtonDown;
    if (handler) {
        QPoint p = event->position().toPoint();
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

void TMyTreeView::startDrag(Qt::DropActions) {
    if (OnStartDrag) OnStartDrag(this, itemAt(pressPos_));
}

void TMyTreeView::DragOver(QDragMoveEvent *event) {
    Qt::DropAction action = Qt::IgnoreAction;
    if (OnDragOver && IsOwnDrag(event->mimeData()))
        action = OnDragOver(this, event->mimeData(), itemAt(event->position().toPoint()),
                            event->modifiers());
    if (action == Qt::IgnoreAction) {
        // An entering drag of the program is taken, so that its moves keep
        // coming; the refusal shows as the forbidden cursor.
        if (event->type() == QEvent::DragEnter && IsOwnDrag(event->mimeData())) {
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TMyTreeView::dragEnterEvent(QDragEnterEvent *event) {
    DragOver(event);
}

void TMyTreeView::dragMoveEvent(QDragMoveEvent *event) {
    DragOver(event);
}

void TMyTreeView::dragLeaveEvent(QDragLeaveEvent *event) {
    QTreeWidget::dragLeaveEvent(event);
}

void TMyTreeView::dropEvent(QDropEvent *event) {
    if (!OnDragDrop || !IsOwnDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    // The owner changed the tree already when the drop returns; the source
    // is told nothing was moved, so it removes nothing either.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    OnDragDrop(this, event->mimeData(), itemAt(at), event->modifiers(),
               viewport()->mapToGlobal(at));
}

TDragSourceList::TDragSourceList(QWidget *parent) : QTreeWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

void TDragSourceList::startDrag(Qt::DropActions) {
    if (OnStartDrag) OnStartDrag(this);
}
