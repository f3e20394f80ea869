// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The outline pane, its command table, and the tree as a mirror of the
// container: item folder paths, loading the tree, selecting an item.
#include "outline_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <chrono>
#include <random>

#include "app_icons.h"
#include "doc_names.h"
#include "hint_line.h"
#include "title_bar.h"

namespace {

// Seeded once per run from the clock.
int NextRandomName() {
    // The static generator is seeded on the first call and then continues its sequence, so calls
    // within the same clock tick still get different draws.
    static std::minstd_rand generator(
        unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    // Both ends are included. NewItemFolderPath searches the same range in order, so change the
    // two together.
    return std::uniform_int_distribution<int>(0, 32767)(generator);
}

// The nodes of path's subfolders, not in the tree yet and not loaded below.
bool LoadLevel(TOutlineController &outline, TDocumentSession &session, bool showRemoved,
               const QString &path, QList<QTreeWidgetItem *> &out) {
    // A negative count from CollectChildren means failure, and out is still untouched then. After
    // success the nodes in out have no owner until the caller adds them to the tree or to a
    // parent.
    TFindEntries found;
    if (session.CollectChildren(path, kCollectFolders, showRemoved, found) < 0) return false;
    out.reserve(found.FolderNames.size());
    // Names, hints and attributes are parallel lists: index i is the same folder in all three.
    for (qsizetype i = 0; i < found.FolderNames.size(); ++i)
        out.append(
            outline.NewNode({found.FolderNames[i], found.FolderHints[i], found.FolderAttrs[i]}));
    return true;
}

// The subfolders of one folder as the outline shows them: names as stored.
struct TFolderCount {
    // -5 has every bit set except the one worth 4. An attr of 4 gives 4 & -5 = 0 and is left out,
    // while 5 gives 1 and is counted. CountBelow replaces it with -1 when removed folders are
    // displayed.
    int32_t AttrMask = -5;
    QList<QByteArray> Names;
};

// Called by the library for each entry, with the address of a TFolderCount in user. It only
// collects names, copied so that they outlive the call; CountBelow descends after the enumeration
// has ended. An attr of 0 needs its own test because 0 passes no mask.
uint8_t CountFolder(int isFolder, const char *name, const char *, int32_t attr, intptr_t user) {
    auto &c = *reinterpret_cast<TFolderCount *>(user);
    if (isFolder && (attr == 0 || (attr & c.AttrMask) != 0)) c.Names.append(QByteArray(name));
    return 1;
}

} // namespace

// The commands exist before the tree does. Their rules and handlers read MyTreeView1 when they
// run, so BuildPane must come before anything that asks for the selection.
TOutlineController::TOutlineController(TWindowHost &host, TOutlineHost &outlineHost,
                                       QObject *parent)
    : TFeatureController(host, parent), outlineHost_(outlineHost) {
    DeclareCommands();
}

TOutlineController::~TOutlineController() = default;

// One row per command: id, caption, key, hint, the rule that enables it and the handler.
// The title bar's buttons run the same commands by the same rules.
void TOutlineController::DeclareCommands() {
    // The table keeps these rules beyond this function, so they capture this or each other by
    // value, not locals by reference. Each one looks at the current state whenever it is asked.
    auto editable = [this] { return Editable(); };
    auto selected = [this] { return Editable() && HasSelection(); };
    auto current = [this] { return CurrentItem(); };
    auto removed = [this] {
        const TNodeData *d = NodeDataOf(CurrentItem());
        return d && d->Removed();
    };
    // HasSelection must come first, since CurrentItem is null without a selection and is
    // dereferenced right after.
    auto hasChildren = [this] { return HasSelection() && CurrentItem()->childCount() > 0; };
    // With no item at all, a sibling is the first top-level item.
    auto sibling = [=, this] {
        return selected() || (editable() && MyTreeView1->topLevelItemCount() == 0);
    };
    TCommandTable &t = commands_;
    t.Add("Menu_NewSub", "Add subitem", QKeySequence("Ctrl+Alt+Ins"), {}, editable,
          [this] { Menu_NewSubClick(); });
    t.Add("Menu_SiblingAbove", "Add sibling above", QKeySequence("Ctrl+Shift+Ins"), {}, sibling,
          [this] { Menu_SiblingAboveClick(); });
    t.Add("Menu_SiblingBelow", "Add sibling below", QKeySequence("Ins"), {}, sibling,
          [this] { Menu_SiblingBelowClick(); });
    // The four move commands get no handler here: theirs needs the QAction that Add creates, so
    // the loop at the end of this function binds it.
    t.Add("Menu_MoveNodeUp", "Move item up", QKeySequence("Ctrl+Up"), {},
          [=] { return selected() && PrevSibling(current()); });
    t.Add("Menu_MoveNodeDown", "Move item down", QKeySequence("Ctrl+Down"), {},
          [=] { return selected() && NextSibling(current()); });
    t.Add("Menu_MoveNodeLeft", "Move item left", QKeySequence("Ctrl+Left"), {}, [=] {
        // The item needs a grandparent. With A > B > C, C can move left, but B cannot, because its
        // parent A is a top-level item and has a null parent; A has no parent at all.
        QTreeWidgetItem *p = selected() ? current()->parent() : nullptr;
        return p != nullptr && p->parent() != nullptr;
    });
    t.Add("Menu_MoveNodeRight", "Move item right", QKeySequence("Ctrl+Right"), {},
          [=] { return selected() && PrevSibling(current()); });
    t.Add("Menu_RenameNode", "Rename item", QKeySequence("F2"), {}, selected,
          [this] { Menu_RenameNodeClick(); });
    // This rule and the next one differ only in removed(), so a selected item can be deleted or
    // undeleted, but not both.
    t.Add(
        "Menu_DeleteNode", "Delete branch ...", QKeySequence("Del"), {},
        [=] { return selected() && !removed(); }, [this] { Menu_DeleteNodeClick(); });
    t.Add(
        "Menu_UndeleteNode", "Undelete branch", {}, {}, [=] { return selected() && removed(); },
        [this] { Menu_UndeleteNodeClick(); });
    t.Add(
        "Menu_SortOutline", "Sort subitems ...", {}, {},
        [=] { return editable() && hasChildren(); }, [this] { Menu_SortOutlineClick(); });
    // Expanding and reloading ask for an open document only, not an editable one, as they change
    // nothing in the container.
    t.Add(
        "Menu_ExpandCollapse", "Expand/Collapse", QKeySequence("Return"), {},
        [=, this] { return Doc() && hasChildren(); }, [this] { Menu_ExpandCollapseClick(); });
    t.Add(
        "Menu_ReloadChildren", "Reload subitems", QKeySequence("F5"), {},
        [this] { return Doc() && HasSelection(); }, [this] { Menu_ReloadChildrenClick(); });
    t.Add("Menu_TimestampTitle", "Timestamp to title", QKeySequence("Ctrl+T"), {}, selected,
          [this] { Menu_TimestampTitleClick(); });
    Menu_AdvancedUndelete =
        t.Add("Menu_AdvancedUndelete", "Advanced undelete mode", QKeySequence("Ctrl+5"), {}, {},
              [this] { Menu_AdvancedUndoMode(); });
    // A QAction shows a check mark only when it is checkable; RefreshCommands sets the mark.
    Menu_AdvancedUndelete->setCheckable(true);

    // The title bar's buttons.
    t.AddButton("Menu_SiblingBelow", AppIcons::ToolIcon("newsibling"), "New sibling",
                "Add sibling below|Add an item below the selected one", {});
    t.AddButton("Menu_NewSub", AppIcons::ToolIcon("newchild"), "New subitem",
                "Add subitem|Add a subitem to the selected item", {});
    t.AddButton("Menu_MoveNodeUp", AppIcons::ToolIcon("up"), "Move item up", "Move item up", {});
    t.AddButton("Menu_MoveNodeDown", AppIcons::ToolIcon("down"), "Move item down", "Move item down",
                {});
    t.AddButton("Menu_MoveNodeLeft", AppIcons::ToolIcon("left"), "Move item left", "Move item left",
                {});
    t.AddButton("Menu_MoveNodeRight", AppIcons::ToolIcon("right"), "Move item right",
                "Move item right", {});

    // The tag is the direction that Menu_MoveNodeClick reads: 0 up, 1 down, 2 left, 3 right. The
    // order of the ids below therefore matters.
    int tag = 0;
    for (const char *id :
         {"Menu_MoveNodeUp", "Menu_MoveNodeDown", "Menu_MoveNodeLeft", "Menu_MoveNodeRight"}) {
        QAction *a = t.Action(id);
        a->setData(tag);
        // The button gets the same tag as its action, so the increment belongs here, after both
        // uses. The buttons must have been added before this loop.
        t.Button(id)->setData(tag++);
        // The action is captured by value because a names another one in each round.
        t.Bind(id, [this, a] { Menu_MoveNodeClick(a); });
    }
}

// The check mark is taken from the option, not from the action's own toggling, so the two agree
// again after every refresh.
void TOutlineController::RefreshCommands() {
    TFeatureController::RefreshCommands();
    Menu_AdvancedUndelete->setChecked(Options().DataSafe.DisplayRemoved);
}

// Builds the pane once, under the window, and makes MyTreeView1, which most other methods use
// unchecked. The title bar takes its buttons from the command table, so the constructor's
// declarations must already be there.
QWidget *TOutlineController::BuildPane(QAction *hideButton) {
    const TCommandTable &t = commands_;
    Panel_LeftArea = new QWidget(Host.Window());
    auto *layout = new QVBoxLayout(Panel_LeftArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // From the right edge leftwards: hide; 8; move right, left; 4; down, up; 8; subitem, sibling.
    layout->addWidget(TitleBar(Panel_LeftArea, QStringLiteral("  Outline"), Label_OutlineTitle,
                               {{t.Button("Menu_SiblingBelow")},
                                {t.Button("Menu_NewSub")},
                                {nullptr, 8},
                                {t.Button("Menu_MoveNodeUp")},
                                {t.Button("Menu_MoveNodeDown")},
                                {nullptr, 4},
                                {t.Button("Menu_MoveNodeLeft")},
                                {t.Button("Menu_MoveNodeRight")},
                                {nullptr, 8},
                                {hideButton}}));
    MyTreeView1 = new TMyTreeView(Panel_LeftArea);
    MyTreeView1->setObjectName(QStringLiteral("MyTreeView1"));
    MyTreeView1->setHeaderHidden(true);
    MyTreeView1->setColumnCount(1);
    // With this policy the tree emits customContextMenuRequested instead of handling the event
    // itself.
    MyTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MyTreeView1, &QWidget::customContextMenuRequested, this,
            &TOutlineController::MyTreeView1ContextMenu);
    // No click or key opens the title editor by itself; it opens through an explicit call such as
    // editItem in AddNewItem.
    MyTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // This is the veto before a selection change: returning false keeps the old item.
    // currentItemChanged, connected below, reports the change once it has happened.
    MyTreeView1->OnChanging = [this](TMyTreeView *, QTreeWidgetItem *node) {
        return MyTreeView1Changing(node);
    };
    MyTreeView1->_OnLButtonDown = [this](TMyTreeView *, TShiftState s, int x, int y, bool &allow) {
        MyTreeView1LButtonDown(s, x, y, allow);
    };
    MyTreeView1->_OnRButtonDown = [this](TMyTreeView *, TShiftState s, int x, int y, bool &allow) {
        MyTreeView1RButtonDown(s, x, y, allow);
    };
    commands_.Localize(MyTreeView1, QStringLiteral("outline"),
                       {"Menu_ExpandCollapse", "Menu_DeleteNode", "Menu_RenameNode",
                        "Menu_ReloadChildren", "Menu_MoveNodeUp", "Menu_MoveNodeDown",
                        "Menu_MoveNodeLeft", "Menu_MoveNodeRight", "Menu_TimestampTitle"});
    layout->addWidget(MyTreeView1, 1);
    // FillChildrenOf returns at once for a node already filled, so repeated requests cost no
    // further listing.
    MyTreeView1->OnFill = [this](TMyTreeView *, TOutlineNode *node) { FillChildrenOf(node); };
    MyTreeView1->ShowsFolderNames = [this] { return Options().TreeView.ShowQbxPath; };
    // An opened node shows its subitems: each loads its own level, so its
    // expander tells whether it has any.
    connect(MyTreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
        // A locked encrypted branch shows its subitems once its password is
        // given; without it, it stays closed.
        if (node->childCount() == 0 &&
            node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator) {
            // Stays false if CanEnterItem does not run to its end, so the branch closes in that
            // case too.
            bool open = false;
            Guarded([&] { open = CanEnterItem(node); });
            if (!open) {
                node->setExpanded(false);
                return;
            }
        }
        // The count is read after the password check, so subitems that appeared while the branch
        // was being unlocked are included.
        for (int i = 0; i < node->childCount(); ++i)
            FillChildren(node->child(i));
    });
    connect(MyTreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { MyTreeView1Change(current); });
    // The one answer to "which item is selected" for every feature.
    Current().SetSource([this] {
        // The path is worked out on each request, so it follows renames and moves. No selection
        // gives an empty string, not the outline's root.
        const QTreeWidgetItem *node = MyTreeView1->currentItem();
        return node ? ItemPathOf(node) : QString();
    });
    BuildDropMenus();
    return Panel_LeftArea;
}

QTreeWidgetItem *TOutlineController::CurrentItem() const {
    return MyTreeView1->currentItem();
}

bool TOutlineController::HasSelection() const {
    return MyTreeView1->currentItem() != nullptr;
}

// The result is parentPath with the new name appended directly, so parentPath must end in a
// backslash; the result has none at its end. An empty result stands for no document, a parent that
// cannot be opened, or no free name.
QString TOutlineController::NewItemFolderPath(const QString &parentPath) {
    if (!Doc() || !Dll().qbx_get_folder(Doc(), U8(parentPath), 0)) return QString();
    // Returns the full path when the name is free and an empty string when it is in use. The
    // number becomes at least four lower-case hex digits: 26 gives 001a.
    auto taken = [&](int n) {
        QString candidate = parentPath + QString::asprintf("%04x", n);
        return Dll().qbx_path_exists(Doc(), U8(candidate)) ? QString() : candidate;
    };
    // Random names first; a folder that is nearly full is searched in order,
    // and one with every name taken has none to give.
    for (int i = 0; i < 256; ++i) {
        // With half of the 32768 names in use, each try misses one time in two, so 256 misses in a
        // row practically never happen. With a single name left, most calls go on to the ordered
        // search.
        QString c = taken(NextRandomName());
        if (!c.isEmpty()) return c;
    }
    // Covers exactly the names the random draw can give, 0000 to 7fff, so an empty result below
    // means that each of them is in use.
    for (int n = 0; n <= 32767; ++n) {
        QString c = taken(n);
        if (!c.isEmpty()) return c;
    }
    return QString();
}

// The node comes back without a parent, and the caller owns it until it is added to the tree.
// filled set to true makes FillChildrenOf skip it.
TOutlineNode *TOutlineController::NewNode(TNodeData data, bool filled) const {
    auto *node = new TOutlineNode(std::move(data));
    node->Filled = filled;
    // editItem needs the editable flag even though the tree's edit triggers are off.
    node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    return node;
}

QString TOutlineController::CaptionOf(const TNodeData &data) const {
    return NodeCaption(data, Options().TreeView.ShowQbxPath);
}

// Lists one level under node, and further levels as long as the nodes are open. path must be
// node's own path and end in a backslash, since child names are appended to it directly.
bool TOutlineController::FillNode(TOutlineNode *node, const QString &path) {
    // Marked first: a failed listing is shown once, not at every walk.
    node->Filled = true;
    QList<QTreeWidgetItem *> nodes;
    bool ok = LoadLevel(*this, Session(), Options().DataSafe.DisplayRemoved, path, nodes);
    // From here node owns the new nodes. After a failed listing the list is empty and nothing is
    // added.
    node->addChildren(nodes);
    // A locked encrypted branch lists nothing: its expander asks its password.
    if (ok && nodes.isEmpty() && Dll().qbx_get_encryptstate(Doc(), U8(path)) == 2)
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // An open node shows its subitems, whose own subitems decide their expanders.
    if (ok && node->isExpanded())
        for (QTreeWidgetItem *child : nodes)
            ok = FillNode(static_cast<TOutlineNode *>(child),
                          path + NodeDataOf(child)->Name + u'\\') &&
                 ok;
    // In the loop FillNode stands to the left of && ok, so it runs for each child even after a
    // failure: one unreadable branch turns the result false but does not keep its siblings from
    // loading.
    return ok;
}

void TOutlineController::FillChildrenOf(TOutlineNode *node) {
    // Without a document the node is not marked as filled, so a later call can still load it.
    if (node->Filled || !Doc()) return;
    const QString path = ItemPathOf(node);
    if (FillNode(node, path)) return;
    // A folder gone behind the window's back just has no subitems to show.
    if (Dll().LastError().Id != "TStructStorage.EnumFolderNotExist") ShowLibraryError();
}

// A null parent means the top level. The nodes are filled before they are attached, so the tree
// receives both levels in one addition.
bool TOutlineController::LoadBranch(QTreeWidgetItem *parent, const QString &path) {
    // The shown level and the one below it, so each shown node knows whether
    // it has subitems; deeper levels load as their branches open.
    QList<QTreeWidgetItem *> nodes;
    bool ok = LoadLevel(*this, Session(), Options().DataSafe.DisplayRemoved, path, nodes);
    // Unlike FillNode, this stops at the first failure. Nodes after the failed one are still
    // attached below, unfilled, so they can load later.
    for (qsizetype i = 0; ok && i < nodes.size(); ++i)
        ok = FillNode(static_cast<TOutlineNode *>(nodes[i]),
                      path + NodeDataOf(nodes[i])->Name + u'\\');
    if (!ok) ShowLibraryError();
    // Only a TOutlineNode has the Filled mark, so the type is checked before the cast. The mark is
    // set after a failure too, which keeps the same error from being shown again at each walk.
    if (parent && parent->type() == TOutlineNode::Type)
        static_cast<TOutlineNode *>(parent)->Filled = true;
    // Nodes are appended and existing ones are not replaced, so the branch must be emptied first,
    // as ReloadChildren does.
    if (parent)
        parent->addChildren(nodes);
    else
        MyTreeView1->addTopLevelItems(nodes);
    return ok;
}

// Counts in the container without making nodes: the folders of this level plus the count below
// each. With a and b here and c inside a, that is 2 + 1 + 0 = 3. Names stay in the library's
// bytes, and path must end in a backslash.
int TOutlineController::CountBelow(const QByteArray &path) const {
    TFolderCount c;
    c.AttrMask = Options().DataSafe.DisplayRemoved ? -1 : -5;
    // A branch that cannot be listed counts as 0, and the rest of the sum goes on.
    if (!Doc() || !Dll().qbx_enum_entries(Doc(), path.constData(), &CountFolder, 0,
                                          reinterpret_cast<intptr_t>(&c)))
        return 0;
    int n = int(c.Names.size());
    for (const QByteArray &name : c.Names)
        n += CountBelow(path + name + '\\');
    return n;
}

int TOutlineController::SubitemTotal(const QTreeWidgetItem *node) const {
    // An unfilled node hands its whole branch to the library; filled ones are counted in the tree.
    // With top-level A holding 3 loaded leaves and B unfilled with 2 subfolders, the total is 2 +
    // 3 + 2 = 7.
    if (node && !ChildrenFilled(node)) return CountBelow(U8(ItemPathOf(node)));
    const int count = node ? node->childCount() : MyTreeView1->topLevelItemCount();
    int n = count;
    for (int i = 0; i < count; ++i)
        n += SubitemTotal(node ? node->child(i) : MyTreeView1->topLevelItem(i));
    return n;
}

QTreeWidgetItem *TOutlineController::LoadedNodeOf(const QString &path, bool &unloaded) const {
    unloaded = false;
    if (!path.startsWith(kOutlineRoot)) return nullptr;
    // Skipping empty parts drops the one after a trailing backslash. The root path itself leaves
    // no names, so the result is null with unloaded false.
    const QStringList names = path.mid(kOutlineRoot.size()).split(u'\\', Qt::SkipEmptyParts);
    QTreeWidgetItem *found = nullptr;
    for (const QString &name : names) {
        // Checked only before stepping below found, so a node that is itself unfilled can still be
        // the result.
        if (found && !ChildrenFilled(found)) {
            unloaded = true;
            return nullptr;
        }
        const int count = found ? found->childCount() : MyTreeView1->topLevelItemCount();
        QTreeWidgetItem *match = nullptr;
        for (int k = 0; k < count && !match; ++k) {
            QTreeWidgetItem *n = found ? found->child(k) : MyTreeView1->topLevelItem(k);
            const TNodeData *d = NodeDataOf(n);
            if (d && d->Name == name) match = n;
        }
        // This level is loaded, so the missing name is a definite answer and unloaded stays false.
        if (!match) return nullptr;
        found = match;
    }
    return found;
}

bool TOutlineController::ReloadChildren(QTreeWidgetItem *node) {
    if (!Doc()) return false;
    TBeginUpdate_TreeNodes update(MyTreeView1);
    if (node) {
        // The selection must not vanish with the nodes unnoticed: its note is saved first.
        if (IsAncestor(node, MyTreeView1->currentItem())) MyTreeView1->setCurrentItem(node);
        // takeChildren detaches the items and gives up their ownership, so they have to be deleted
        // here.
        qDeleteAll(node->takeChildren());
    } else {
        // Deselecting before clear lets the selection change run while the nodes still exist.
        MyTreeView1->setCurrentItem(nullptr);
        MyTreeView1->clear();
        // It may point to one of the nodes just deleted.
        DeniedNode = nullptr;
    }
    const QString path = ItemPathOf(node);
    // Returns false without a message, unlike a failed listing, which LoadBranch reports. A
    // document without items has no outline root yet and ends here with an empty tree.
    if (!Dll().qbx_get_folder(Doc(), U8(path), 0)) return false;
    return LoadBranch(node, path);
}

// Opening the item's folder is itself the test, and this may ask for a password. Selecting,
// pressing and expanding all go through here, each inside Guarded.
bool TOutlineController::CanEnterItem(QTreeWidgetItem *node) {
    if (!Doc()) return false;
    if (QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(ItemPathOf(node)), 0)) {
        ShowOpenedBranch(Dll(), node, folder);
        return true;
    }
    ShowLibraryError(); // silent for a cancelled password
    return false;
}

QTreeWidgetItem *TOutlineController::LocateNode(const QString &path) {
    if (!Doc()) return nullptr;
    QStringList pieces = path.split(u'\\');
    if (!pieces.isEmpty() && pieces.last().isEmpty()) pieces.removeLast();
    const qsizetype skip = kOutlineRoot.split(u'\\').size() - 1; // "", Organizer, data
    QTreeWidgetItem *found = nullptr;
    for (qsizetype i = skip; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        if (piece.isEmpty()) break;
        // Loads the level about to be searched, which LoadedNodeOf never does. In the first round
        // found is null and the top-level items are searched.
        FillChildren(found);
        const int count = found ? found->childCount() : MyTreeView1->topLevelItemCount();
        QTreeWidgetItem *match = nullptr;
        for (int k = 0; k < count && !match; ++k) {
            QTreeWidgetItem *n = found ? found->child(k) : MyTreeView1->topLevelItem(k);
            const TNodeData *d = NodeDataOf(n);
            if (d && DocNames::SameName(d->Name, piece)) match = n;
        }
        // found stays at the deepest match, so a path whose last folders are missing selects the
        // nearest item above them. When not even the first piece matches, found is null and the
        // selection is cleared.
        if (!match) break;
        found = match;
    }
    MyTreeView1->setCurrentItem(found);
    if (found) MyTreeView1->scrollToItem(found);
    return found;
}

void TOutlineController::RefreshCaptions() {
    // Covers the nodes made so far; items without node data keep their text.
    for (QTreeWidgetItemIterator it(MyTreeView1); *it; ++it)
        if (const TNodeData *d = NodeDataOf(*it)) (*it)->setText(0, CaptionOf(*d));
}

void TOutlineController::RemoveRemovedNodes() {
    // Depth first, so a removed folder's removed subfolders go with it.
    std::function<void(QTreeWidgetItem *)> sweep = [&](QTreeWidgetItem *parent) {
        const int count = parent ? parent->childCount() : MyTreeView1->topLevelItemCount();
        // Runs backwards so that deleting a node does not shift the indexes still to come.
        for (int i = count - 1; i >= 0; --i) {
            QTreeWidgetItem *n = parent ? parent->child(i) : MyTreeView1->topLevelItem(i);
            sweep(n);
            const TNodeData *d = NodeDataOf(n);
            if (d && d->Removed()) {
                QTreeWidgetItem *current = MyTreeView1->currentItem();
                // Deleting n also deletes everything below it, so the selection is cleared when it
                // is on n or anywhere in its branch.
                if (current == n || IsAncestor(n, current)) MyTreeView1->setCurrentItem(nullptr);
                // The item's destructor takes it out of its parent or the tree.
                delete n;
            }
        }
    };
    TBeginUpdate_TreeNodes update(MyTreeView1);
    sweep(nullptr);
}

QBX_ENTRY TOutlineController::CreateItemFolder(const QString &parentPath, QString &path) {
    path = NewItemFolderPath(parentPath);
    // NewItemFolderPath also gives an empty path when the parent cannot be opened, so callers make
    // sure of the parent first, as AddNewItem does.
    if (path.isEmpty()) {
        Prompt().Message(QStringLiteral("There is no free folder name left in '") + parentPath +
                             u'\'',
                         TMsgIcon::Error);
        return nullptr;
    }
    return Session().FolderOrRaise(path, true);
}

// The container is changed before the tree: if a library call raises an error, no node has been
// added for a folder that does not exist.
void TOutlineController::AddNewItem(QTreeWidgetItem *parent) {
    const QString parentPath = ItemPathOf(parent);
    // A document without items gets the outline's root with its first one.
    Session().FolderOrRaise(parentPath, parent == nullptr);
    // Its subitems are loaded before the new one exists, which is added once.
    FillChildren(parent);
    // Receives the full path; the node's name is the part after parentPath, such as 001a.
    QString path;
    if (!CreateItemFolder(parentPath, path)) return; // no free name, said already
    // The folder keeps an empty hint, which shows as "new item" anyway.
    TOutlineNode *node = NewNode({path.mid(parentPath.size()), kNewItemCaption, 0}, true);
    if (parent)
        parent->addChild(node);
    else
        MyTreeView1->addTopLevelItem(node);
    // The selection must move before editing starts, and it can be refused when the previous
    // item's note cannot be stored. The editor therefore opens only if the new item really became
    // current.
    MyTreeView1->setCurrentItem(node);
    if (Options().TreeView.AutoEditing && MyTreeView1->currentItem() == node)
        MyTreeView1->editItem(node, 0);
}

void TOutlineController::Clear() {
    // Deselect first, as in ReloadChildren, while the nodes still exist.
    MyTreeView1->setCurrentItem(nullptr);
    MyTreeView1->clear();
    DeniedNode = nullptr;
}

// item is only compared by address and never dereferenced, so a pointer to a deleted node may be
// passed. Each call can walk every node made so far.
bool TOutlineController::NodeAlive(const QTreeWidgetItem *item) const {
    if (!item) return false;
    for (QTreeWidgetItemIterator it(MyTreeView1); *it; ++it)
        if (*it == item) return true;
    return false;
}

bool TOutlineController::MyTreeView1Changing(QTreeWidgetItem *node) {
    bool allow = true;
    Guarded([&] {
        TWaitCursor wait;
        // A note that could not be stored keeps the item selected, so its
        // text is not dropped with the editor's content.
        if (!Host.StoreCurrentNote() && Session().HasPendingEdits() && Doc()) {
            // Reached only when storing failed, edits are still pending and a document is open; a
            // failed store with nothing pending does not hold the selection. DeniedNode keeps its
            // value here, since the item itself was not refused.
            allow = false;
            return;
        }
        // Clearing the selection opens no folder, so it is allowed once the note has been dealt
        // with.
        if (!node || !Doc()) {
            DeniedNode = nullptr;
            return;
        }
        allow = CanEnterItem(node);
        if (allow) {
            DeniedNode = nullptr;
        } else {
            // The refused item must not be dragged: a running drag is cancelled, and DeniedNode
            // keeps a new one from starting.
            CancelDrag();
            DeniedNode = node;
        }
    });
    return allow;
}

void TOutlineController::MyTreeView1Change(QTreeWidgetItem *) {
    // The tree's current item is already the new one here, so the source set in BuildPane reports
    // the new path and the parameter is not needed.
    Current().Publish();
}

void TOutlineController::MyTreeView1LButtonDown(TShiftState, int x, int y, bool &allow) {
    QTreeWidgetItem *item = MyTreeView1->itemAt(x, y);
    // Empty space and the item already selected leave allow as the tree passed it; the current
    // item needs no second check.
    if (!item || item == MyTreeView1->currentItem()) return;
    // Only the icon and the label select; a press on the indentation is the tree's.
    QRect r = MyTreeView1->visualItemRect(item);
    if (x < r.left()) return;
    Guarded([&] { allow = CanEnterItem(item); });
}

void TOutlineController::MyTreeView1RButtonDown(TShiftState, int x, int y, bool &allow) {
    // The press selects here; the context menu event that follows shows the menu.
    allow = false;
    // Cleared at each press, so an earlier refusal does not suppress this press's menu.
    treeMenuDenied_ = false;
    if (!Doc()) return;
    QTreeWidgetItem *item = MyTreeView1->itemAt(x, y);
    // A press on empty space keeps the selection, and the outline menu still opens.
    if (!item) return;
    bool enter = false;
    Guarded([&] { enter = CanEnterItem(item); });
    if (enter) MyTreeView1->setCurrentItem(item);
    // Also set when the folder opened but the selection did not move, for instance because a note
    // could not be stored. The menu would otherwise act on a different item from the one pressed.
    treeMenuDenied_ = !enter || MyTreeView1->currentItem() != item;
}

void TOutlineController::MyTreeView1ContextMenu(const QPoint &pos) {
    // An item view reports pos in the coordinates of its viewport, not of the widget.
    const QPoint at = MyTreeView1->viewport()->mapToGlobal(pos);
    if (!Doc()) {
        outlineHost_.PopupMenu(QStringLiteral("PopMenu_File"), at);
        return;
    }
    if (treeMenuDenied_) {
        // The refusal counts for one menu only; a menu request without a right press, as from the
        // keyboard, is then shown again.
        treeMenuDenied_ = false;
        return;
    }
    outlineHost_.PopupMenu(QStringLiteral("PopMenu_Outline"), at);
}
