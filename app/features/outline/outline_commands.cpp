// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The outline commands. Each one changes the container first and then makes
// the tree show what the container now holds.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include "custom_sort_dialog.h"
#include "doc_names.h"
#include "hint_line.h"
#include "outline_controller.h"

namespace {

// Carries out the edits on the outline: adding, moving, renaming, deleting, restoring and sorting
// items, and opening or reloading branches. A tree node is tied to its folder by path alone:
// ItemPathOf gives the path, the library changes the folder, and then the node is updated,
// replaced or reloaded to match. MoveNode is built from one or more MoveBranch steps that share
// one UpdateBatch; each step replaces the moved node by a new object, so older pointers to it must
// not be used again. Selecting a node can be refused, which is why several commands look at
// currentItem after setting it.
void SetExpandedAll(QTreeWidgetItem *node, bool expanded) {
    // Expanding opens the whole branch, so all of it loads; a collapse only
    // closes what was loaded.
    if (expanded) FillChildren(node);
    // Subnodes are set before the node itself, so a branch opens only when everything below it is
    // in its final state.
    for (int i = 0; i < node->childCount(); ++i)
        SetExpandedAll(node->child(i), expanded);
    node->setExpanded(expanded);
}

// The characters a folder name cannot hold.
constexpr char16_t kBadNameChars[] = u"/\\:*?\"<>|";

} // namespace

void TOutlineController::Menu_NewSubClick() {
    CheckReadOnly();
    AddNewItem(MyTreeView1->currentItem());
}

void TOutlineController::Menu_SiblingAboveClick() {
    CheckReadOnly();
    AddSibling(false);
}

void TOutlineController::Menu_SiblingBelowClick() {
    CheckReadOnly();
    AddSibling(true);
}

// Adds an item next to the current one, or through AddNewItem when nothing is selected. The folder
// is created first and moved into place second, then the tree gets its node.
void TOutlineController::AddSibling(bool below) {
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    if (!node) {
        AddNewItem(nullptr);
        return;
    }
    QBX_ENTRY folder = Session().FolderOrRaise(ItemPathOf(node));
    // Read before the new folder exists. With the node at index 3, the new entry goes to 3 for
    // above and to 4 for below.
    const int index = Dll().qbx_entry_getindex(folder);
    QTreeWidgetItem *parent = node->parent();
    const QString parentPath = ItemPathOf(parent);
    QString path;
    QBX_ENTRY created = CreateItemFolder(parentPath, path);
    if (!created) return; // no free name, said already
    Dll().qbx_entry_moveto(created, below ? index + 1 : index);
    TOutlineNode *added = NewNode({path.mid(parentPath.size()), kNewItemCaption, 0});
    InsertNode(MyTreeView1, parent, IndexOf(node) + (below ? 1 : 0), added);
    MyTreeView1->setCurrentItem(added);
    // Editing starts only if the new node really became the current one.
    if (Options().TreeView.AutoEditing && MyTreeView1->currentItem() == added)
        MyTreeView1->editItem(added, 0);
}

// Moves or copies one branch in the document, then rebuilds it in the tree, and returns the new
// node. After a move, source is deleted and the caller must drop its pointer. A null argument or
// no open document gives null; a library failure is raised before the nodes are rearranged.
QTreeWidgetItem *TOutlineController::MoveBranch(QTreeWidgetItem *source, QTreeWidgetItem *target,
                                                TBranchPlace place, bool copy) {
    if (!source || !target || !Doc()) return nullptr;
    const bool sibling = place == TBranchPlace::SiblingAbove || place == TBranchPlace::SiblingBelow;
    QTreeWidgetItem *parent = sibling ? target->parent() : target;
    int32_t index = 0;
    if (sibling) {
        QBX_ENTRY folder = Session().FolderOrRaise(ItemPathOf(target));
        index = Dll().qbx_entry_getindex(folder);
        if (place == TBranchPlace::SiblingBelow) ++index;
        // Within one folder the library places the entry after taking it out.
        if (!copy && source->parent() == target->parent() && IndexOf(source) < IndexOf(target))
            --index;
    } else {
        // The largest int32_t stands for the place after the last entry.
        index = place == TBranchPlace::ChildFirst ? 0 : 0x7FFFFFFF;
        // Loaded before the branch arrives, so it is not loaded twice.
        FillChildren(target);
    }
    // Both paths are taken now, while the tree still shows the old order; they are worked out from
    // the nodes' places in it.
    const QByteArray from = U8(ItemPathOf(source));
    const QByteArray to = U8(ItemPathOf(parent));
    QBX_ENTRY entry = copy ? Dll().qbx_copy(Doc(), from, to, index, 1)
                           : Dll().qbx_move(Doc(), from, to, index, 1);
    if (!entry) RaiseLastError();

    // The first step opens the batch and later steps join it, so a command of many moves holds
    // back the tree's updates only once. MoveNode closes it at its end.
    if (UpdateBatch.empty())
        UpdateBatch.push_back(std::make_unique<TBeginUpdate_TreeNodes>(MyTreeView1));
    // Name, title and attributes are read back from the entry, so the node shows what the library
    // really stored.
    TOutlineNode *node =
        NewNode({FromU8(Dll().qbx_entry_getname(entry)), FromU8(Dll().qbx_entry_gethint(entry)),
                 Dll().qbx_entry_getattr(entry)});
    // No correction for the gap is needed here, since source is still in the tree. In A B C D, A
    // below C is inserted at 3, giving A B C A D, and deleting the old A leaves B C A D.
    switch (place) {
    case TBranchPlace::SiblingAbove:
        InsertNode(MyTreeView1, parent, IndexOf(target), node);
        break;
    case TBranchPlace::SiblingBelow:
        InsertNode(MyTreeView1, parent, IndexOf(target) + 1, node);
        break;
    case TBranchPlace::ChildFirst:
        target->insertChild(0, node);
        break;
    case TBranchPlace::ChildLast:
        target->addChild(node);
        break;
    }
    if (!copy) {
        // Deselected first, as the tree would otherwise choose a new current item by itself when
        // the node is deleted.
        if (MyTreeView1->currentItem() == source) MyTreeView1->setCurrentItem(nullptr);
        delete source;
    }
    // The subnodes went with the old node, so they are loaded again under the new path.
    LoadBranch(node, ItemPathOf(node));
    return node;
}

void TOutlineController::Menu_MoveNodeClick(QAction *sender) {
    const bool byKey = TriggeredByKey(sender);
    // The direction is the number kept in the action's data. Without a sender it is -1, which
    // moves nothing.
    MoveNode(sender ? sender->data().toInt() : -1, !byKey);
}

// Direction 0 moves the current item up, 1 down, 2 out to its parent's level and 3 in under the
// item before it. The note is stored and the selection cleared before any step, and the node is
// selected again at the end even if nothing moved.
void TOutlineController::MoveNode(int direction, bool showHint) {
    CheckReadOnly();
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    if (!node) return;
    std::unique_ptr<TAutoHintLine> hint;
    if (showHint)
        hint =
            std::make_unique<TAutoHintLine>(Host, QStringLiteral("Moving branch ..."), true, false);
    Host.StoreCurrentNote();
    MyTreeView1->setCurrentItem(nullptr);
    if (MyTreeView1->currentItem()) return; // the note could not be stored
    TUpdateBatchEnd batchEnd{*this};

    // A step that fails is shown and the command goes on: the node is
    // selected again below.
    auto moved = [&](QTreeWidgetItem *source, QTreeWidgetItem *target, TBranchPlace place) {
        QTreeWidgetItem *result = nullptr;
        Guarded([&] { result = MoveBranch(source, target, place, false); });
        return result;
    };
    switch (direction) {
    case 0:
    case 1: {
        QTreeWidgetItem *other = direction == 0 ? PrevSibling(node) : NextSibling(node);
        if (!other) break;
        // Remembered before the move, because the new node does not carry over the open state of
        // the old one.
        const bool nodeOpen = node->isExpanded(), otherOpen = other->isExpanded();
        if (QTreeWidgetItem *r =
                moved(node, other,
                      direction == 0 ? TBranchPlace::SiblingAbove : TBranchPlace::SiblingBelow)) {
            node = r;
            node->setExpanded(nodeOpen);
            other->setExpanded(otherOpen);
        }
        break;
    }
    case 2: {
        QTreeWidgetItem *parent = node->parent();
        // An item directly below a top-level item stays where it is, so this command never makes a
        // new top-level item.
        if (!parent || !parent->parent()) break;
        bool ok = true;
        // The items after it become its last subitems, so the order reads the same.
        while (QTreeWidgetItem *next = NextSibling(node)) {
            if (!moved(next, node, TBranchPlace::ChildLast)) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
        if (QTreeWidgetItem *r = moved(node, parent, TBranchPlace::SiblingBelow)) {
            node = r;
            // Opened, so the items it has just taken over stay visible.
            node->setExpanded(true);
        }
        break;
    }
    case 3: {
        QTreeWidgetItem *prev = PrevSibling(node);
        if (!prev) break;
        QTreeWidgetItem *r = moved(node, prev, TBranchPlace::ChildLast);
        if (!r) break;
        node = r;
        // Its subitems stay on the level they had, right after it.
        while (node->childCount() > 0)
            if (!moved(node->child(0), prev, TBranchPlace::ChildLast)) break;
        break;
    }
    default:
        break;
    }
    // The batch is closed before the selection is set, so selecting and scrolling work on the
    // finished tree.
    UpdateBatch.clear();
    MyTreeView1->setCurrentItem(node);
    MyTreeView1->scrollToItem(node);
}

void TOutlineController::Menu_RenameNodeClick() {
    CheckReadOnly();
    if (QTreeWidgetItem *node = MyTreeView1->currentItem()) MyTreeView1->editItem(node, 0);
}

void TOutlineController::MyTreeView1Edited(QTreeWidgetItem *node, const QString &text) {
    // The node may be gone by the time its edited text arrives.
    if (!NodeAlive(node)) return;
    CheckReadOnly();
    StoreTitle(node, text);
}

// Makes a folder name from a title: characters below 32 are dropped and forbidden ones become an
// underscore, so "a/b:c" gives "a_b_c". If nothing is left, a counter supplies a name, "unknown1"
// when it stood at 0.
QString TOutlineController::ValidFolderName(const QString &text) {
    QString name;
    name.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 32) continue;
        name += QStringView(kBadNameChars).contains(c) ? QChar(u'_') : c;
    }
    // A title of nothing but control characters is as empty as an empty one.
    if (name.isEmpty()) name = QStringLiteral("unknown") + QString::number(++unknownCounter_);
    return name;
}

// Stores text as the folder's name when the tree shows folder names, otherwise as its title. The
// node's data changes only after the library accepted the text, and the caption is rebuilt from
// that data either way. Returns whether it was stored.
bool TOutlineController::StoreTitle(QTreeWidgetItem *node, const QString &text) {
    TNodeData *d = NodeDataOf(node);
    if (!d || !Doc()) return false;
    QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(ItemPathOf(node)), 0);
    bool stored = false;
    if (folder) {
        if (!Options().TreeView.ShowQbxPath) {
            stored = Dll().qbx_entry_sethint(folder, U8(text));
            if (stored) d->Hint = text;
        } else {
            const QString name = ValidFolderName(text);
            stored = Dll().qbx_entry_setname(folder, U8(name));
            if (stored) d->Name = name;
        }
    }
    // Shown, not raised: the caption must go back to the stored title.
    if (!stored) ShowLibraryError();
    // A refused title leaves the old caption.
    node->setText(0, CaptionOf(*d));
    if (stored && node == MyTreeView1->currentItem()) outlineHost_.UpdatePathBar();
    return stored;
}

void TOutlineController::Menu_TimestampTitleClick() {
    CheckReadOnly();
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    if (!node) return;
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // When folder names are shown, StoreTitle replaces the separators a name cannot hold: "1/2/26
    // 9:05" becomes "1_2_26 9_05".
    StoreTitle(node, locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                         locale.toString(now.time(), QLocale::ShortFormat));
}

void TOutlineController::Menu_DeleteNodeClick() {
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    if (!node) return;
    CheckReadOnly();
    if (Prompt().MessageBox(QStringLiteral("Do you really want to delete current branch ?"),
                            TMsgIcon::Question, TMsgButtons::YesNo,
                            TMsgResult::No) != TMsgResult::Yes)
        return;
    const QString path = ItemPathOf(node);
    // Fetched before the removal, since the folder is renamed by it and the old path may no longer
    // lead there. The handle is used below to read the new name.
    QBX_ENTRY folder = Session().FolderOrRaise(path);
    // The note's last edits go into the bin with their item.
    if (!Host.StoreCurrentNote() && Session().HasPendingEdits()) return;
    if (!Dll().qbx_mark_removed(Doc(), U8(path))) RaiseLastError();
    TNodeData *d = NodeDataOf(node);
    if (Options().DataSafe.DisplayRemoved && d) {
        // The library renamed the folder on its way into the bin.
        d->Name = FromU8(Dll().qbx_entry_getname(folder));
        d->Attr = Dll().qbx_entry_getattr(folder);
        if (Options().TreeView.ShowQbxPath) node->setText(0, d->Name);
        outlineHost_.UpdatePathBar();
    } else {
        // A neighbour takes the selection through the usual checks, never by
        // the tree's own choice (that would pass a branch password by).
        QTreeWidgetItem *next = NextSibling(node);
        if (!next) next = PrevSibling(node);
        if (!next) next = node->parent();
        MyTreeView1->setCurrentItem(next);
        // If the neighbour was refused and the old node is still current, the selection is
        // emptied, so that the deletion below does not make the tree pick one.
        if (MyTreeView1->currentItem() == node) MyTreeView1->setCurrentItem(nullptr);
        delete node;
    }
    if (MyTreeView1->topLevelItemCount() == 0 || !MyTreeView1->currentItem())
        outlineHost_.ClearItemPanes();
}

// Takes the current item out of the bin. The node stays in place; only its name and attributes are
// read again, as the library may have changed both.
void TOutlineController::Menu_UndeleteNodeClick() {
    CheckReadOnly();
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    TNodeData *d = NodeDataOf(node);
    if (!d) return;
    QBX_ENTRY folder = Session().FolderOrRaise(ItemPathOf(node));
    if (!Dll().qbx_entry_unremove(folder)) RaiseLastError();
    d->Name = FromU8(Dll().qbx_entry_getname(folder));
    d->Attr = Dll().qbx_entry_getattr(folder);
    if (Options().TreeView.ShowQbxPath) node->setText(0, d->Name);
    outlineHost_.UpdatePathBar();
}

void TOutlineController::Menu_AdvancedUndoMode() {
    // The key reads the mode from the captions; the menu from its check mark,
    // which follows DisplayRemoved.
    const bool current = TriggeredByKey(Menu_AdvancedUndelete) ? Options().TreeView.ShowQbxPath
                                                               : Options().DataSafe.DisplayRemoved;
    const bool on = !current;
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    // Kept as a path, because reloading the tree replaces its nodes and the pointer would not
    // survive.
    const QString last = node ? ItemPathOf(node) : QString();
    // All three options follow one switch: removed items, the path bar and folder names as
    // captions go on or off together. They are set before the reload, which builds the tree from
    // them.
    Options().DataSafe.DisplayRemoved = on;
    Options().QbxPathBar.visible = on;
    Options().TreeView.ShowQbxPath = on;
    Menu_AdvancedUndelete->setChecked(on);
    outlineHost_.ApplyPathBar();
    if (Doc()) {
        TAutoHintLine hint(Host, QStringLiteral("Refresh tree outline ..."), true, false);
        ReloadChildren(nullptr);
        hint.Message(QStringLiteral("Locate last path ..."));
        if (!last.isEmpty()) LocateNode(last);
    }
    outlineHost_.UpdatePathBar();
}

void TOutlineController::Menu_SortOutlineClick() {
    CheckReadOnly();
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    if (!node || node->childCount() == 0) return;
    QBX_ENTRY folder = Session().FolderOrRaise(ItemPathOf(node));
    TDlgBox_CustomSort dialog(CustomSort, Host.Window());
    if (Prompt().ExecDialog(dialog, QStringLiteral("TDlgBox_CustomSort")) != QDialog::Accepted)
        return;
    // The choices are kept as soon as the dialog is accepted, so they are offered next time even
    // if the sort fails.
    CustomSort = dialog.Choices();
    TAutoHintLine hint(Host, QStringLiteral("Sorting ..."), true, false);
    const TCustomSortChoices &c = CustomSort;
    int32_t result = 0;
    switch (c.By) {
    case TCustomSortChoices::ByCreateTime:
        result = Dll().qbx_folder_sortbycreatetime(folder, c.Ascend, c.Recursive);
        break;
    case TCustomSortChoices::ByModifyTime:
        result = Dll().qbx_folder_sortbymodifytime(folder, c.Ascend, c.Recursive);
        break;
    default:
        result = Dll().qbx_folder_sortbyhint(folder, c.Ascend, c.CaseSensitive, c.Recursive);
        break;
    }
    // Shown, not raised: a sort that stopped part way leaves swaps the tree must show.
    if (result < 0) ShowLibraryError();
    // Read before the reload, which may leave the node closed.
    const bool expanded = node->isExpanded();
    ReloadChildren(node);
    if (expanded) node->setExpanded(true);
}

void TOutlineController::Menu_ExpandCollapseClick() {
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    if (!Doc() || !node || node->childCount() == 0) return;
    TBeginUpdate_TreeNodes update(MyTreeView1);
    // The node's own state decides for the whole branch: a closed node opens everything below it,
    // even if some subitems were open already.
    SetExpandedAll(node, !node->isExpanded());
}

void TOutlineController::Menu_ReloadChildrenClick() {
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    if (!Doc() || !node) return;
    const bool expanded = node->isExpanded();
    ReloadChildren(node);
    if (expanded) node->setExpanded(true);
    // Selected anew, so the note and the attachments are read again.
    MyTreeView1->setCurrentItem(nullptr);
    MyTreeView1->setCurrentItem(node);
}
