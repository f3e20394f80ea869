// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The outline's tree control: a tree widget that lets its owner see a left or
// right button press before the tree handles it, and swallow it; that asks its
// owner before the current item changes; that hands a finished title edit to
// its owner instead of writing it; and that leaves every drag and drop
// decision to its owner: it never moves items by itself.
#pragma once

#include <QTreeWidget>

#include <functional>

class QMimeData;

// Shift state of a press: Alt is never reported.
enum TShiftFlag : unsigned {
    ssShift = 1,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using TShiftState = unsigned;

// What a drag of the program carries: the kind of drag, not the data (the
// owner knows which item or attachments are dragged).
inline constexpr char kOutlineItemMime[] = "application/x-quillmark-outline-item";
inline constexpr char kAttachmentsMime[] = "application/x-quillmark-attachments";

class TMyTreeView;
// Sender, Shift, x, y (client coordinates, each the low 16 bits taken as
// unsigned), AllowDefWndProc (true on entry; false drops the press).
using TMouseButtonDownEvent = std::function<void(TMyTreeView *Sender, TShiftState Shift, int x,
                                                 int y, bool &AllowDefWndProc)>;

// Asked before the current item changes (by mouse, keys or code) with the
// item about to become current (null to clear); false keeps the old one.
using TTreeChangingEvent = std::function<bool(TMyTreeView *Sender, QTreeWidgetItem *Node)>;

// A title edit ended with Text; the owner stores it and sets the caption.
using TTreeEditedEvent =
    std::function<void(TMyTreeView *Sender, QTreeWidgetItem *Node, const QString &Text)>;

// A drag is about to start; Node is the item under the press point (or null).
// The owner runs the drag itself.
using TTreeStartDragEvent = std::function<void(TMyTreeView *Sender, QTreeWidgetItem *Node)>;

// A drag of the program is over Node (null: no item) with these keys held;
// the action to show, or Qt::IgnoreAction to refuse.
using TTreeDragOverEvent = std::function<Qt::DropAction(
    TMyTreeView *Sender, const QMimeData *Data, QTreeWidgetItem *Node, Qt::KeyboardModifiers Keys)>;

// A drag of the program was dropped on Node at GlobalPos.
using TTreeDragDropEvent =
    std::function<void(TMyTreeView *Sender, const QMimeData *Data, QTreeWidgetItem *Node,
                       Qt::KeyboardModifiers Keys, const QPoint &GlobalPos)>;

class TOutlineNode;
// The subitems of Node, not loaded yet, are wanted; the owner loads them.
using TTreeFillEvent = std::function<void(TMyTreeView *Sender, TOutlineNode *Node)>;

class TMyTreeView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TMyTreeView(QWidget *parent = nullptr);

    TMouseButtonDownEvent _OnLButtonDown;
    TMouseButtonDownEvent _OnRButtonDown;
    TTreeChangingEvent OnChanging;
    TTreeEditedEvent OnEdited;
    TTreeStartDragEvent OnStartDrag;
    TTreeDragOverEvent OnDragOver;
    TTreeDragDropEvent OnDragDrop;
    TTreeFillEvent OnFill;
    // The outline's nodes show their folder names instead of their titles.
    std::function<bool()> ShowsFolderNames;

    // Runs OnChanging for the item at index; true when there is no handler.
    bool AllowChange(const QModelIndex &index);
    // The item a model index of this tree stands for.
    QTreeWidgetItem *ItemAt(const QModelIndex &index) const { return itemFromIndex(index); }
    // A title is being edited.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    // The shift state of a press with these modifiers and buttons.
    static TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // Whether data is a drag of the program.
    static bool IsOwnDrag(const QMimeData *data);

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void DragOver(QDragMoveEvent *event);
    QPoint pressPos_;
};

// A list that starts drags of its selected rows through its owner.
class TDragSourceList : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TDragSourceList(QWidget *parent = nullptr);
    std::function<void(TDragSourceList *Sender)> OnStartDrag;

  protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
