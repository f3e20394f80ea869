// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Drag and drop on the outline: items dragged within the tree, attachments
// dragged from the attachment list onto an item, the two drop menus and the
// timer that scrolls and unfolds the tree while a drag runs. The tree never
// moves anything itself: every drop becomes one of the commands here.
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include "app_icons.h"
#include "doc_names.h"
#include "frame_logic.h"
#include "hint_line.h"
#include "outline_controller.h"

namespace {

// What a drag shows on the tree; the drop handler does what the first half says.
const char *const kItemDragHint =
    "|Ctrl+Drop: Copy/Sibling/Above,  Shift+Drop: Move/Sibling/Above, "
    "Otherwise: Popup action menu";
// SetDragHints gives this text to the tree for an attachment drag. SetHint splits it into tool tip
// and status tip, and the status tip is then read back for the hint line.
const char *const kAttachmentDragHint =
    "|Ctrl+Drop: Copy attachments,  Shift+Drop: Move attachments, Otherwise: Popup action menu";
const char *const kListDragHint = "Attachments can be dragged & dropped onto other item of outline";

// Bounds in milliseconds for the drag timer. A QTimer with interval 0 fires on every pass of the
// event loop, and the speed-up in Timer_DraggingTimer can compute values below zero, so a floor is
// needed.
constexpr int kMinDragInterval = 10;
constexpr int kMaxDragInterval = 600000;

// Clamps in 64 bits before narrowing, so that neither a large option nor a negative result can
// wrap: -40 becomes 10, 80 stays 80.
int DragInterval(qint64 ms) {
    return int(std::clamp<qint64>(ms, kMinDragInterval, kMaxDragInterval));
}

void SetHint(QWidget *w, const QString &hint) {
    w->setToolTip(FrameLogic::ShortHint(hint));
    w->setStatusTip(FrameLogic::LongHint(hint));
}

// Drops from the file manager (a list of file URLs) on the tree: the tree
// itself takes only the program's own drags.
class TShellDropFilter : public QObject {
  public:
    // The tree is only borrowed; the filter itself belongs to parent.
    TShellDropFilter(QTreeWidget *tree, QObject *parent) : QObject(parent), tree_(tree) {}
    // Asked on enter, on move and once more on the drop itself. The node is null over empty space.
    std::function<bool(QTreeWidgetItem *, const QStringList &)> Over;
    // Called only for a drop that Over has just accepted, with the same node and files.
    std::function<void(QTreeWidgetItem *, const QStringList &)> Dropped;
    std::function<void()> Left;

    // Returning false hands the event on to the tree, returning true ends it here. Thus the
    // program's own drags and drags without URLs reach the tree's normal handling, while file
    // drags are settled here, refused or not.
    bool eventFilter(QObject *, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::DragLeave) {
            if (Left) Left();
            return false;
        }
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        // Enter and move events derive from QDropEvent in Qt, so one cast serves all three types
        // let through above.
        auto *e = static_cast<QDropEvent *>(event);
        const QMimeData *data = e->mimeData();
        if (!data || !data->hasUrls() || data->hasFormat(QLatin1String(kOutlineItemMime)) ||
            data->hasFormat(QLatin1String(kAttachmentsMime)))
            return false;
        // Only local files are collected. A drag of web links alone leaves the list empty and is
        // refused below without asking Over.
        QStringList files;
        for (const QUrl &url : data->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
        // The filter sits on the viewport, so the event's position is already in the coordinates
        // itemAt expects.
        QTreeWidgetItem *node = tree_->itemAt(e->position().toPoint());
        // Over comes last because it also moves the highlight: it is not called when there are no
        // files or the source does not allow copying.
        const bool accept = !files.isEmpty() && (e->possibleActions() & Qt::CopyAction) && Over &&
                            Over(node, files);
        if (!accept) {
            // An ignored enter stops every later move of that drag: files are
            // taken on entering, and each position decides as the drag moves.
            if (type == QEvent::DragEnter && !files.isEmpty() &&
                (e->possibleActions() & Qt::CopyAction)) {
                e->setDropAction(Qt::IgnoreAction);
                e->accept();
            } else {
                e->ignore();
            }
            // A refused file drag is consumed too, otherwise the tree would go on to judge it by
            // its own rules.
            return true;
        }
        // The action is fixed to copy whatever the source proposes: a source that is told "move"
        // may delete its files afterwards.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        if (type == QEvent::Drop && Dropped) Dropped(node, files);
        return true;
    }

  private:
    QTreeWidget *tree_;
};

// Only the presence of a format counts, as RunDrag stores no bytes under it. Missing data and
// foreign formats give None, which MyTreeView1DragOver refuses.
TDragKind KindOf(const QMimeData *data) {
    if (data && data->hasFormat(QLatin1String(kOutlineItemMime))) return TDragKind::Item;
    if (data && data->hasFormat(QLatin1String(kAttachmentsMime))) return TDragKind::Attachments;
    return TDragKind::None;
}

// Walks the rows from top to bottom, so attachments are handled in the order shown and not in the
// order they were selected. The result is a separate list of pointers, which lets DropAttachments
// delete rows while it loops.
QList<QTreeWidgetItem *> SelectedRows(QTreeWidget *list) {
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) rows.append(list->topLevelItem(i));
    return rows;
}

} // namespace

void TOutlineController::BuildDropMenus() {
    // The drop menus' commands: always enabled once built; the drop decides.
    struct TDrop {
        // A null Handler marks a cancel row: its action does nothing, and hiding the menu clears
        // the highlight.
        const char *Id, *Caption, *Hint;
        void (TOutlineController::*Handler)();
    };
    // The order of the rows matters: fill puts its separators by position, so a new row has to
    // keep the pairs together and cancel last.
    static const TDrop tree[] = {
        {"Menu_MoveSiblingAbove", "1. Move,Sibling,Above",
         "Move the branch as sibling above the item",
         &TOutlineController::Menu_MoveSiblingAboveClick},
        {"Menu_MoveSiblingBelow", "2. Move,Sibling,Below",
         "Move the branch as sibling below the item",
         &TOutlineController::Menu_MoveSiblingBelowClick},
        {"Menu_MoveChildFirst", "3. Move,Child,First",
         "Move the branch as first sub item under the item",
         &TOutlineController::Menu_MoveChildFirstClick},
        {"Menu_MoveChildLast", "4. Move,Child,Last",
         "Move the branch as last sub item under the item",
         &TOutlineController::Menu_MoveChildLastClick},
        {"Menu_CopySiblingAbove", "5. Copy,Sibling,Above",
         "Copy the branch as sibling above the item",
         &TOutlineController::Menu_CopySiblingAboveClick},
        {"Menu_CopySiblingBelow", "6. Copy,Sibling,Below",
         "Copy the branch as sibling below the item",
         &TOutlineController::Menu_CopySiblingBelowClick},
        {"Menu_CopyChildFirst", "7. Copy,Child,First",
         "Copy the branch as first sub item under the item",
         &TOutlineController::Menu_CopyChildFirstClick},
        {"Menu_CopyChildLast", "8. Copy,Child,Last",
         "Copy the branch as last sub item under the item",
         &TOutlineController::Menu_CopyChildLastClick},
        {"Menu_DropTreeCancel", "9. Cancel", "Canel the menu", nullptr},
    };
    static const TDrop list[] = {
        {"Menu_DropMoveAttachments", "1. Move attachments",
         "Move the selected attachments into the item",
         &TOutlineController::Menu_DropMoveAttachmentsClick},
        {"Menu_DropCopyAttachments", "2. Copy attachments",
         "Copy the selected attachments into the item",
         &TOutlineController::Menu_DropCopyAttachmentsClick},
        {"Menu_DropListCancel", "3. Cancel", "Cancel the menu", nullptr},
    };
    // A separator goes before every even index except 0, and before the last row. The nine tree
    // rows get one before rows 3, 5, 7 and 9, the three list rows one before row 3.
    auto fill = [this](QMenu *menu, const TDrop *rows, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const TDrop &r = rows[i];
            const QString id = QString::fromLatin1(r.Id);
            // Copied into the lambda by value, since the action runs long after this loop has
            // ended.
            auto handler = r.Handler;
            QAction *a =
                commands_.Add(id, QString::fromLatin1(r.Caption), {}, {}, {}, [this, handler] {
                    if (handler) (this->*handler)();
                });
            a->setStatusTip(QString::fromLatin1(r.Hint));
            // The separators keep moves, copies and cancel apart.
            if (i > 0 && (i % 2 == 0 || i + 1 == count)) menu->addSeparator();
            menu->addAction(a);
        }
    };
    // Both menus are children of the main window, which deletes them. They are built once and
    // reused for each drop.
    PopMenu_DropTreeNode = new QMenu(Host.Window());
    PopMenu_DropTreeNode->setObjectName(QStringLiteral("PopMenu_DropTreeNode"));
    fill(PopMenu_DropTreeNode, tree, std::size(tree));
    PopMenu_DropListItem = new QMenu(Host.Window());
    PopMenu_DropListItem->setObjectName(QStringLiteral("PopMenu_DropListItem"));
    fill(PopMenu_DropListItem, list, std::size(list));

    // The highlight goes when the menu's command has run: the command runs
    // right after the menu hides.
    for (QMenu *menu : {PopMenu_DropTreeNode, PopMenu_DropListItem})
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, [this] { SetDropHighlight(nullptr); }); });
}

// Carries out one drop of a branch, for the menu commands and for Ctrl+Drop or Shift+Drop alike.
// It works on the two nodes stored by MyTreeView1DragDrop. Time may pass while the menu is open,
// so both are checked to be still in the tree.
void TOutlineController::DropBranch(TBranchPlace place, bool copy, const QString &hint) {
    CheckReadOnly();
    if (!NodeAlive(DragSourceNode) || !NodeAlive(DropTargetNode)) return;
    TAutoHintLine line(Host, hint, true, false);
    if (!copy) {
        // A move first leaves the current item, which makes the tree store its note; if the item
        // stays current, the move is given up before anything has changed. A copy leaves the
        // selection alone until the new node exists.
        MyTreeView1->setCurrentItem(nullptr);
        if (MyTreeView1->currentItem()) return; // the note could not be stored
    }
    // Kept in a local, because the member is cleared before MoveBranch needs the node.
    QTreeWidgetItem *source = DragSourceNode;
    // Cleared first: a move deletes the node, and a failed one raises past here.
    if (!copy) DragSourceNode = nullptr;
    QTreeWidgetItem *node = nullptr;
    {
        // The inner braces end the batch before the new node is selected and scrolled to.
        TUpdateBatchEnd batchEnd{*this};
        node = MoveBranch(source, DropTargetNode, place, copy);
    }
    MyTreeView1->setCurrentItem(node);
    MyTreeView1->scrollToItem(node);
}

void TOutlineController::Menu_MoveSiblingAboveClick() {
    DropBranch(TBranchPlace::SiblingAbove, false, QStringLiteral("Moving item sibling above ..."));
}

void TOutlineController::Menu_MoveSiblingBelowClick() {
    DropBranch(TBranchPlace::SiblingBelow, false, QStringLiteral("Moving item sibling below ..."));
}

void TOutlineController::Menu_MoveChildFirstClick() {
    DropBranch(TBranchPlace::ChildFirst, false, QStringLiteral("Moving item first child ..."));
}

void TOutlineController::Menu_MoveChildLastClick() {
    DropBranch(TBranchPlace::ChildLast, false, QStringLiteral("Moving item last child ..."));
}

void TOutlineController::Menu_CopySiblingAboveClick() {
    DropBranch(TBranchPlace::SiblingAbove, true, QStringLiteral("Copying item sibling above ..."));
}

void TOutlineController::Menu_CopySiblingBelowClick() {
    DropBranch(TBranchPlace::SiblingBelow, true, QStringLiteral("Copying item sibling below ..."));
}

void TOutlineController::Menu_CopyChildFirstClick() {
    DropBranch(TBranchPlace::ChildFirst, true, QStringLiteral("Copying item first child ..."));
}

void TOutlineController::Menu_CopyChildLastClick() {
    DropBranch(TBranchPlace::ChildLast, true, QStringLiteral("Copying item last child ..."));
}

// The argument means move, so copying passes false.
void TOutlineController::Menu_DropCopyAttachmentsClick() {
    DropAttachments(false);
}

void TOutlineController::Menu_DropMoveAttachmentsClick() {
    DropAttachments(true);
}

// Copies or moves the selected attachments one at a time. There is no rollback: after Cancel or an
// error, those already handled stay in the target and the rest stay in the source.
void TOutlineController::DropAttachments(bool move) {
    CheckReadOnly();
    if (!NodeAlive(DragSourceNode) || !NodeAlive(DropTargetNode)) return;
    // Attachment names are appended to these paths without a separator, so both paths have to end
    // with one.
    const QString sourcePath = ItemPathOf(DragSourceNode);
    const QString targetPath = ItemPathOf(DropTargetNode);
    // Called only for its check: a source folder that cannot be had raises here, before any
    // attachment is touched.
    Session().FolderOrRaise(sourcePath);
    // The target entry serves the lookup of existing names; the copy and move calls take the path
    // instead.
    QBX_ENTRY target = Session().FolderOrRaise(targetPath);
    // The list shows the source item's attachments only while it is selected.
    if (MyTreeView1->currentItem() != DragSourceNode) return;
    TAutoHintLine hint(Host,
                       move ? QStringLiteral("Moving attachments ...")
                            : QStringLiteral("Copying attachments ..."),
                       true, false);
    for (QTreeWidgetItem *row : SelectedRows(outlineHost_.AttachmentList())) {
        const QString name = row->text(0);
        if (Options().PromptLine.ProgressDetails)
            hint.Message((move ? QStringLiteral("Moving '") : QStringLiteral("Copying '")) + name +
                         u'\'');
        // A name already in the target needs an answer. Cancel ends the whole run, Yes replaces,
        // and anything else skips just this attachment.
        if (Dll().qbx_folder_getfile(target, U8(name), 0)) {
            const TMsgResult answer = Prompt().MessageBox(
                QStringLiteral("Attachment '") + name +
                    QStringLiteral("' already exists in the droping folder.\n\nDo you want to "
                                   "overwrite it ?"),
                TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::No);
            if (answer == TMsgResult::Cancel) return;
            if (answer != TMsgResult::Yes) continue;
            // The old attachment is marked removed before the new one is brought in. If that
            // fails, the error is raised with the source still untouched.
            if (!Dll().qbx_mark_removed(Doc(), U8(targetPath + name))) RaiseLastError();
        }
        const QByteArray from = U8(sourcePath + name);
        QBX_ENTRY entry = move ? Dll().qbx_move(Doc(), from, U8(targetPath), 0x7FFFFFF, 1)
                               : Dll().qbx_copy(Doc(), from, U8(targetPath), 0x7FFFFFF, 1);
        // Raising ends the loop. In a move, the failed attachment keeps its row, while the rows of
        // those moved before it are gone.
        if (!entry) RaiseLastError();
        // Deleting a QTreeWidgetItem also takes it out of its list, so the list keeps step with
        // the document after each single move.
        if (move) delete row;
    }
}

// Sets the hints of tree and list for the given drag, or the idle ones for None. The tree's hint
// is set before the hint line, which is filled from the tree's status tip.
void TOutlineController::SetDragHints(TDragKind kind) {
    const QString idle = u'|' + FrameLogic::IdleHintText();
    // The attachment list comes after the outline when the window is built.
    QWidget *list = outlineHost_.AttachmentList();
    auto setList = [list](const QString &hint) {
        if (list) SetHint(list, hint);
    };
    switch (kind) {
    case TDragKind::Item:
        SetHint(MyTreeView1, QString::fromLatin1(kItemDragHint));
        setList(idle);
        break;
    case TDragKind::Attachments:
        SetHint(MyTreeView1, QString::fromLatin1(kAttachmentDragHint));
        setList(QString::fromLatin1(kListDragHint));
        break;
    case TDragKind::None:
        SetHint(MyTreeView1, idle);
        setList(idle);
        break;
    }
    // No hover hints arrive while dragging: the keys show on the hint line.
    if (kind != TDragKind::None)
        SetHintLine(MyTreeView1->statusTip(), true, false);
    else
        SetHintLine(QString(), false, false);
}

// At most one node is highlighted: the previous one is reset first, and null only clears. The old
// node may have been deleted by a move, so it is touched only if still alive. An empty QVariant
// removes the brush, and the normal background returns.
void TOutlineController::SetDropHighlight(QTreeWidgetItem *node) {
    if (dropHighlight_ && NodeAlive(dropHighlight_))
        dropHighlight_->setData(0, Qt::BackgroundRole, QVariant());
    dropHighlight_ = node;
    if (node) {
        QColor c = MyTreeView1->palette().color(QPalette::Highlight);
        // 90 of 255 is about a third opaque, which tints the row and leaves its text readable.
        c.setAlpha(90);
        node->setBackground(0, c);
    }
}

bool TOutlineController::MyTreeView1StartDrag(QTreeWidgetItem *nodeUnderPointer) {
    // Not over an item, or right after a refused selection: no drag.
    if (!Doc() || !nodeUnderPointer || DeniedNode) return false;
    // MyTreeView1DragOver accepts only the kind noted here, so a drag that this controller did not
    // start is refused.
    dragKind_ = TDragKind::Item;
    SetDragHints(dragKind_);
    // The note being edited is stored now, because a copy does not leave the current item later
    // and would otherwise miss the latest text.
    Host.StoreCurrentNote();
    // Restarted so that the first unfolding comes no sooner than ExpandDelay after the drag
    // begins.
    dragExpandClock_.start();
    Timer_Dragging->start(DragInterval(Options().TreeView.ScrollInterval));
    return true;
}

// The attachments shown belong to the current item, so a drag needs an item as well as at least
// one selected row.
bool TOutlineController::ListView1StartDrag() {
    if (!Doc() || !MyTreeView1->currentItem() ||
        SelectedRows(outlineHost_.AttachmentList()).isEmpty())
        return false;
    dragKind_ = TDragKind::Attachments;
    SetDragHints(dragKind_);
    dragExpandClock_.start();
    Timer_Dragging->start(DragInterval(Options().TreeView.ScrollInterval));
    return true;
}

Qt::DropAction TOutlineController::MyTreeView1DragOver(TDragKind kind, QTreeWidgetItem *target,
                                                       Qt::KeyboardModifiers keys) {
    // Other modifiers are masked out: Ctrl+Alt counts as Ctrl. With Ctrl and Shift both held,
    // neither comparison below matches, and the drop opens the menu as if no key were held.
    const Qt::KeyboardModifiers held = keys & (Qt::ControlModifier | Qt::ShiftModifier);
    DragCursor = held == Qt::ControlModifier ? AppIcons::crDragCopy
                 : held == Qt::ShiftModifier ? AppIcons::crDragMove
                                             : AppIcons::crDragStart;
    // Link stands for "ask by menu"; no link is ever made.
    const Qt::DropAction action = held == Qt::ControlModifier ? Qt::CopyAction
                                  : held == Qt::ShiftModifier ? Qt::MoveAction
                                                              : Qt::LinkAction;
    // The source is the current item, for both kinds of drag. A branch may not land on itself or
    // inside itself, and attachments may not land on the item that already holds them.
    QTreeWidgetItem *selected = MyTreeView1->currentItem();
    bool accept = false;
    if (Doc() && target && selected && target != selected && kind == dragKind_) {
        if (kind == TDragKind::Item)
            accept = !IsAncestor(selected, target);
        else if (kind == TDragKind::Attachments)
            accept = !SelectedRows(outlineHost_.AttachmentList()).isEmpty();
    }
    if (!accept) DragCursor = 0;
    return accept ? action : Qt::IgnoreAction;
}

void TOutlineController::MyTreeView1DragDrop(TDragKind kind, QTreeWidgetItem *target,
                                             Qt::KeyboardModifiers keys, const QPoint &globalPos) {
    // Checked again with the keys held at the moment of the drop, which may differ from those of
    // the last move.
    if (MyTreeView1DragOver(kind, target, keys) == Qt::IgnoreAction) return;
    // Kept in members because the menu commands take no arguments and run after this method has
    // returned.
    DragSourceNode = MyTreeView1->currentItem();
    DropTargetNode = target;
    SetDropHighlight(target);
    const Qt::KeyboardModifiers held = keys & (Qt::ControlModifier | Qt::ShiftModifier);
    QMenu *menu = kind == TDragKind::Item ? PopMenu_DropTreeNode : PopMenu_DropListItem;
    if (held == Qt::ControlModifier || held == Qt::ShiftModifier) {
        const bool copy = held == Qt::ControlModifier;
        if (kind == TDragKind::Item)
            Guarded([&] { copy ? Menu_CopySiblingAboveClick() : Menu_MoveSiblingAboveClick(); });
        else
            Guarded([&] { DropAttachments(!copy); });
        SetDropHighlight(nullptr);
        return;
    }
    // popup returns at once, so the drag can finish while the menu is open. The highlight stays
    // until the menu hides.
    menu->popup(globalPos);
}

// Leaves DragSourceNode, DropTargetNode and the highlight alone: the drop menu may still be open,
// and its commands need them.
void TOutlineController::EndDrag() {
    Timer_Dragging->stop();
    dragKind_ = TDragKind::None;
    DragCursor = 0;
    SetDragHints(TDragKind::None);
}

void TOutlineController::MyTreeView1EndDrag() {
    EndDrag();
}

void TOutlineController::ListView1EndDrag() {
    EndDrag();
}

void TOutlineController::CancelDrag() {
    if (dragKind_ == TDragKind::None) return;
    // Makes the exec call in RunDrag return, after which the starter of the drag calls EndDrag
    // too. The second call only sets the same idle state again.
    if (dragRunning_) QDrag::cancel();
    EndDrag();
}

// The whole drag happens inside this call: RunDrag returns only after the drop or the cancel, and
// the end handler follows.
void TOutlineController::StartListDrag(QWidget *list) {
    bool start = false;
    Guarded([&] { start = ListView1StartDrag(); });
    if (!start) return;
    RunDrag(list, TDragKind::Attachments);
    Guarded([this] { ListView1EndDrag(); });
}

void TOutlineController::RunDrag(QWidget *source, TDragKind kind) {
    // Not deleted here: Qt disposes of the QDrag after exec, and the QDrag owns its mime data.
    auto *drag = new QDrag(source);
    auto *data = new QMimeData;
    // The format name alone says what is dragged. The content is left empty because the drop
    // handler takes the source from the tree's current item.
    data->setData(QLatin1String(kind == TDragKind::Item ? kOutlineItemMime : kAttachmentsMime),
                  QByteArray());
    drag->setMimeData(data);
    // True just while exec blocks. Events still run during that time, so CancelDrag can be called
    // and needs to know whether there is a drag to cancel.
    dragRunning_ = true;
    // The drop handler does the work; the source removes nothing afterwards.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::LinkAction);
    dragRunning_ = false;
}

// One tick of the drag: at most one scroll step per axis, then perhaps one unfolding. The position
// is relative to the viewport and may be negative or beyond its size when the pointer is outside.
void TOutlineController::Timer_DraggingTimer(const QPoint &pos) {
    const auto &tv = Options().TreeView;
    QWidget *client = MyTreeView1->viewport();
    const int m = tv.ScrollMargin;
    const int w = client->width(), h = client->height();
    if (tv.DragScrollX) {
        if (pos.x() < m)
            MyTreeView1->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (pos.x() > w - m)
            MyTreeView1->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // Worked out afresh on each tick, so the normal speed returns as soon as the pointer is back
    // inside.
    qint64 interval = tv.ScrollInterval;
    if (tv.DragScrollY) {
        // The farther outside the tree, the faster it scrolls.
        if (pos.y() < m) {
            MyTreeView1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            // Each pixel above the edge takes 4 ms off. With a ScrollInterval of 200, y = -30
            // gives 80 ms; y = -60 gives -40, which DragInterval raises to 10.
            if (pos.y() < 0) interval = qint64(tv.ScrollInterval) + 4 * qint64(pos.y());
        } else if (pos.y() > h - m) {
            MyTreeView1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            // The same below the bottom edge: with h = 400 and y = 430, an interval of 200 becomes
            // 80.
            if (pos.y() > h) interval = qint64(tv.ScrollInterval) + 4 * (qint64(h) - pos.y());
        }
    }
    Timer_Dragging->setInterval(DragInterval(interval));
    // The clock measures time between attempts, not how long the pointer has rested on one item.
    // It restarts even if nothing unfolds, so with a delay of 1000 ms there is at most one attempt
    // a second.
    if (!dragExpandClock_.isValid() || dragExpandClock_.elapsed() >= tv.ExpandDelay) {
        dragExpandClock_.start();
        if (tv.DragExpand) {
            QTreeWidgetItem *item = MyTreeView1->itemAt(pos);
            if (item && !item->isExpanded() && item->childCount() > 0) item->setExpanded(true);
        }
    }
}

// Creates the timer and connects the tree's callbacks. It has to run before any drag starts, since
// the start methods and EndDrag use the timer unchecked.
void TOutlineController::BindDragEvents() {
    Timer_Dragging = new QTimer(this);
    Timer_Dragging->setInterval(DragInterval(Options().TreeView.ScrollInterval));
    connect(Timer_Dragging, &QTimer::timeout, this, [this] {
        Guarded([this] {
            // The cursor is asked directly, so scrolling goes on while the pointer rests or has
            // left the tree and no move events arrive.
            Timer_DraggingTimer(MyTreeView1->viewport()->mapFromGlobal(QCursor::pos()));
        });
    });
    SetDragHints(TDragKind::None);
    auto *shell = new TShellDropFilter(MyTreeView1, this);
    // A single file whose name ends in "qmf", in any case, is accepted even over empty space or
    // with no document open. Two such files count as ordinary files and need an open document and
    // an item under the pointer.
    shell->Over = [this](QTreeWidgetItem *node, const QStringList &files) {
        // A single document opens wherever it lands; files need an item.
        const bool document =
            files.size() == 1 && files.front().endsWith(QLatin1String("qmf"), Qt::CaseInsensitive);
        SetDropHighlight(Doc() ? node : nullptr);
        return document || (Doc() && node);
    };
    shell->Left = [this] { SetDropHighlight(nullptr); };
    // The node handed on can be null, when a single document lands on empty space, so receivers of
    // FilesDropped have to allow for that.
    shell->Dropped = [this](QTreeWidgetItem *node, const QStringList &files) {
        SetDropHighlight(nullptr);
        emit FilesDropped(node, files);
    };
    MyTreeView1->setAcceptDrops(true);
    // In a Qt scroll area the viewport receives the drag events, so a filter on the tree itself
    // would not see them.
    MyTreeView1->viewport()->installEventFilter(shell);
    MyTreeView1->OnEdited = [this](TMyTreeView *, QTreeWidgetItem *node, const QString &text) {
        Guarded([&] { MyTreeView1Edited(node, text); });
    };
    // Same sequence as StartListDrag: start stays false when the drag is refused, and then neither
    // RunDrag nor the end handler is called.
    MyTreeView1->OnStartDrag = [this](TMyTreeView *, QTreeWidgetItem *node) {
        bool start = false;
        Guarded([&] { start = MyTreeView1StartDrag(node); });
        if (!start) return;
        RunDrag(MyTreeView1, TDragKind::Item);
        Guarded([this] { MyTreeView1EndDrag(); });
    };
    MyTreeView1->OnDragOver = [this](TMyTreeView *, const QMimeData *data, QTreeWidgetItem *node,
                                     Qt::KeyboardModifiers keys) {
        // Ignore is the answer unless MyTreeView1DragOver completes and returns another action.
        Qt::DropAction action = Qt::IgnoreAction;
        Guarded([&] { action = MyTreeView1DragOver(KindOf(data), node, keys); });
        return action;
    };
    MyTreeView1->OnDragDrop = [this](TMyTreeView *, const QMimeData *data, QTreeWidgetItem *node,
                                     Qt::KeyboardModifiers keys, const QPoint &at) {
        Guarded([&] { MyTreeView1DragDrop(KindOf(data), node, keys, at); });
    };
}
