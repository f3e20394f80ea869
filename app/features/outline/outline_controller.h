// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TOutlineController: the outline pane. It owns the tree of items, mirrors the
// container's item folders in it, and holds the outline commands (add, rename,
// move, delete and undelete, sort, expand, reload, timestamp, advanced undelete
// mode) and drag and drop with its drop menus. The files:
//   outline_controller.cpp  the pane, the command table, the tree as a mirror
//                           of the container, the selection change
//   outline_commands.cpp    the outline commands
//   outline_drag.cpp        drag and drop, the drop menus, the drag timer
#pragma once

#include <QElapsedTimer>
#include <QPoint>

#include <memory>
#include <vector>

#include "custom_sort_dialog.h"
#include "feature_controller.h"
#include "my_tree_view.h"
#include "outline_node.h"

class QLabel;
class QMenu;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// Where a branch goes relative to a target item.
enum class TBranchPlace { SiblingAbove, SiblingBelow, ChildFirst, ChildLast };

// What a running drag carries.
enum class TDragKind { None, Item, Attachments };

// What the outline needs from the rest of the window.
class TOutlineHost {
  public:
    virtual ~TOutlineHost() = default;
    virtual void ClearItemPanes() = 0;
    virtual void UpdatePathBar() = 0;
    // The path bar's visibility and caption follow the options again.
    virtual void ApplyPathBar() = 0;
    // The attachment list, the source of attachment drags.
    virtual QTreeWidget *AttachmentList() = 0;
    // Opens one of the window's menus ("PopMenu_File", "PopMenu_Outline") at a point.
    virtual void PopupMenu(const QString &name, const QPoint &globalPos) = 0;
};

class TOutlineController : public TFeatureController {
    Q_OBJECT
  public:
    TOutlineController(TWindowHost &host, TOutlineHost &outlineHost, QObject *parent = nullptr);
    ~TOutlineController() override;

    // The pane: title bar with its buttons over the tree; hideButton is the
    // window's command that hides it.
    QWidget *BuildPane(QAction *hideButton);
    TMyTreeView *Tree() const { return MyTreeView1; }
    void RefreshCommands() override;
    QTreeWidgetItem *CurrentItem() const;

    // ---- the tree as a mirror of the container ----
    // A free folder name below parentPath (which must exist) as a full path; empty otherwise.
    QString NewItemFolderPath(const QString &parentPath);
    bool LoadBranch(QTreeWidgetItem *parent, const QString &path);
    bool ReloadChildren(QTreeWidgetItem *node);
    bool CanEnterItem(QTreeWidgetItem *node);
    // Finds and selects the node of an item folder path; null when not found.
    QTreeWidgetItem *LocateNode(const QString &path);
    // Captions of every node again, after the caption option changed.
    void RefreshCaptions();
    QString CaptionOf(const TNodeData &data) const;
    // A node for data; filled: it has no subitems to load (a new folder).
    TOutlineNode *NewNode(TNodeData data, bool filled = false) const;
    // Loads the subitems of a node not loaded yet (a library error is shown).
    void FillChildrenOf(TOutlineNode *node);
    // How many items lie below node (all levels; the whole outline for none),
    // loaded or not; the library counts the branches not loaded yet.
    int SubitemTotal(const QTreeWidgetItem *node) const;
    // The node of an item folder path among the nodes made so far, without
    // loading any; null when there is none, with unloaded set when the path
    // lies in a branch not loaded yet.
    QTreeWidgetItem *LoadedNodeOf(const QString &path, bool &unloaded) const;
    // Drops the nodes of removed folders (after the recycle bin was emptied).
    void RemoveRemovedNodes();
    // Makes a folder of a free name below parentPath (path gets its full path);
    // null, with a message shown, when no name is free; raises the library's
    // error when the folder cannot be made.
    QBX_ENTRY CreateItemFolder(const QString &parentPath, QString &path);
    // Adds a new item as the last subitem of parent (a top-level item for
    // none); raises the library's error.
    void AddNewItem(QTreeWidgetItem *parent);
    // Empties the tree when the document goes.
    void Clear();
    // Whether item is still a node of the outline (it may have been deleted).
    bool NodeAlive(const QTreeWidgetItem *item) const;

    // ---- the selection change: the veto before and the change after ----
    bool MyTreeView1Changing(QTreeWidgetItem *node);
    void MyTreeView1Change(QTreeWidgetItem *node);
    void MyTreeView1LButtonDown(TShiftState shift, int x, int y, bool &allow);
    void MyTreeView1RButtonDown(TShiftState shift, int x, int y, bool &allow);
    void MyTreeView1ContextMenu(const QPoint &pos);
    // The item a refused selection named; a drag does not start while set.
    const QTreeWidgetItem *DeniedItem() const { return DeniedNode; }

    // ---- outline commands (outline_commands.cpp) ----
    void Menu_NewSubClick();
    void Menu_SiblingAboveClick();
    void Menu_SiblingBelowClick();
    void AddSibling(bool below);
    // The move commands by tag (0 up, 1 down, 2 left, 3 right); the keys show no hint.
    void Menu_MoveNodeClick(QAction *sender);
    void MoveNode(int direction, bool showHint);
    void Menu_RenameNodeClick();
    // A title edit ended: stores text by the renaming rules.
    void MyTreeView1Edited(QTreeWidgetItem *node, const QString &text);
    // Stores text as the item's title (or, with ShowQbxPath, as its folder
    // name, made valid first) and sets the caption; false when nothing was stored.
    bool StoreTitle(QTreeWidgetItem *node, const QString &text);
    // A text made a valid folder name; an empty one becomes "unknown" and a counter.
    QString ValidFolderName(const QString &text);
    void Menu_TimestampTitleClick();
    void Menu_DeleteNodeClick();
    void Menu_UndeleteNodeClick();
    void Menu_AdvancedUndoMode();
    void Menu_SortOutlineClick();
    void Menu_ExpandCollapseClick();
    void Menu_ReloadChildrenClick();
    // Moves or copies the branch of source to place next to or under target,
    // in the container and then in the tree; the new node. Raises the
    // library's error.
    QTreeWidgetItem *MoveBranch(QTreeWidgetItem *source, QTreeWidgetItem *target,
                                TBranchPlace place, bool copy);

    // ---- drag and drop (outline_drag.cpp) ----
    void Menu_MoveSiblingAboveClick();
    void Menu_MoveSiblingBelowClick();
    void Menu_MoveChildFirstClick();
    void Menu_MoveChildLastClick();
    void Menu_CopySiblingAboveClick();
    void Menu_CopySiblingBelowClick();
    void Menu_CopyChildFirstClick();
    void Menu_CopyChildLastClick();
    void Menu_DropCopyAttachmentsClick();
    void Menu_DropMoveAttachmentsClick();
    // The drag events; tests call them directly. Start: false when the drag
    // does not start. Over: the action shown, Qt::IgnoreAction when refused.
    bool MyTreeView1StartDrag(QTreeWidgetItem *nodeUnderPointer);
    bool ListView1StartDrag();
    Qt::DropAction MyTreeView1DragOver(TDragKind kind, QTreeWidgetItem *target,
                                       Qt::KeyboardModifiers keys);
    void MyTreeView1DragDrop(TDragKind kind, QTreeWidgetItem *target, Qt::KeyboardModifiers keys,
                             const QPoint &globalPos);
    void MyTreeView1EndDrag();
    void ListView1EndDrag();
    // Cancels a drag of the outline that is under way.
    void CancelDrag();
    // One tick of the drag timer with the pointer at pos (tree client coordinates).
    void Timer_DraggingTimer(const QPoint &pos);
    // Hooks the drag events of the tree (once the whole window is built).
    void BindDragEvents();
    // Starts an attachment drag from list (the attachment pane's list).
    void StartListDrag(QWidget *list);
    TDragKind DragKind() const { return dragKind_; }
    // A real drag (its own event loop) is under way.
    bool DragRunning() const { return dragRunning_; }
    QTreeWidgetItem *DropTarget() const { return DropTargetNode; }
    // Scrolls and expands the tree while a drag hovers near its edges.
    const QTimer *DraggingTimer() const { return Timer_Dragging; }
    // The cursor the last drag-over asked for (AppIcons cursor id), 0 when refused.
    int LastDragCursor() const { return DragCursor; }

    // A batch of tree updates is open (between the steps of one command).
    bool UpdateBatchOpen() const { return !UpdateBatch.empty(); }
    // The custom sort dialog's choices, remembered for the run.
    const TCustomSortChoices &CustomSortChoices() const { return CustomSort; }

  signals:
    // Files dropped from the file manager onto the tree (target: the item under the pointer).
    void FilesDropped(QTreeWidgetItem *target, const QStringList &files);

  private:
    void DeclareCommands();
    // Loads node's level from the library (the next one too while it is open).
    bool FillNode(TOutlineNode *node, const QString &path);
    int CountBelow(const QByteArray &path) const;
    void BuildDropMenus();
    void DropBranch(TBranchPlace place, bool copy, const QString &hint);
    void DropAttachments(bool move);
    void SetDragHints(TDragKind kind);
    void SetDropHighlight(QTreeWidgetItem *node);
    void EndDrag();
    void RunDrag(QWidget *source, TDragKind kind);
    bool HasSelection() const;

    // The first move or copy step of a command opens it, the command's end closes it.
    std::vector<std::unique_ptr<TBeginUpdate_TreeNodes>> UpdateBatch;
    // Closes the update batch when the command ends, however it ends.
    struct TUpdateBatchEnd {
        TOutlineController &Owner;
        ~TUpdateBatchEnd() { Owner.UpdateBatch.clear(); }
    };

    TOutlineHost &outlineHost_;
    QWidget *Panel_LeftArea = nullptr;
    QLabel *Label_OutlineTitle = nullptr;
    TMyTreeView *MyTreeView1 = nullptr;
    QMenu *PopMenu_DropTreeNode = nullptr;
    QMenu *PopMenu_DropListItem = nullptr;
    QAction *Menu_AdvancedUndelete = nullptr;

    // A right press that was refused: the context menu that follows it stays shut.
    bool treeMenuDenied_ = false;
    int unknownCounter_ = 0; // names of titles stored empty with ShowQbxPath
    TDragKind dragKind_ = TDragKind::None;
    bool dragRunning_ = false;
    QElapsedTimer dragExpandClock_;
    QTreeWidgetItem *dropHighlight_ = nullptr;
    const QTreeWidgetItem *DeniedNode = nullptr; // a refused selection's item
    QTreeWidgetItem *DragSourceNode = nullptr;
    QTreeWidgetItem *DropTargetNode = nullptr;
    QTimer *Timer_Dragging = nullptr;
    int DragCursor = 0; // AppIcons cursor id of the last drag-over, 0 when refused
    TCustomSortChoices CustomSort;
};
