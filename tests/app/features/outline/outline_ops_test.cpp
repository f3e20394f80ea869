// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The outline commands and drag and drop, driven through the window; after
// every command both the tree and the container (through the library) are read.
#include "app_test_support.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItemIterator>

#include <climits>

#include "app_icons.h"
#include "custom_sort_dialog.h"
#include "my_tree_view.h"
#include "status_panel.h"

using qmapptest::AppTest;

namespace {

// An event handled in one pass can post further events, which a later pass picks up. Five passes
// are a fixed bound: nothing is waited for, so work that depends on a timer may still be pending
// afterwards.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// An outline as text: titles separated by blanks, subitems in parentheses,
// "A(B C) D". Parsed into (parent index, title) pairs, parents first.
struct TOutlineLine {
    // Index into the parsed list of the item this one lies below, or -1 for a top-level item.
    int Parent;
    QString Title;
};

// Recursive descent over one level of the outline. The position is shared by reference, so the
// caller goes on right behind the closing parenthesis that the nested call consumed. "A(B C) D"
// gives (-1, A), (0, B), (0, C), (-1, D). A parent is appended before its subitems are parsed, and
// Open() relies on that order.
void ParseOutline(const QString &text, qsizetype &at, int parent, QList<TOutlineLine> &out) {
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == u' ') {
            ++at;
        } else if (c == u')') {
            ++at;
            return;
        } else if (c == u'(') {
            ++at;
            // A parenthesis belongs to the title appended last, so that title's index becomes the
            // parent of what follows. With "A(B(C" the inner call gets 1, the index of B.
            ParseOutline(text, at, int(out.size()) - 1, out);
        } else {
            qsizetype end = at;
            // A blank or a parenthesis ends a title, so titles in this notation cannot contain
            // either of them.
            while (end < text.size() && text[end] != u' ' && text[end] != u'(' && text[end] != u')')
                ++end;
            out.append({parent, text.mid(at, end - at)});
            at = end;
        }
    }
}

// The branch as the user sees it opened all the way: branches not loaded yet load.
QString NodeText(QTreeWidgetItem *node) {
    // The children have to be made before childCount() is read, or a branch not loaded yet would
    // come out as an item without subitems.
    FillChildren(node);
    QString s = node->text(0);
    if (node->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < node->childCount(); ++i)
            children << NodeText(node->child(i));
        s += u'(' + children.join(u' ') + u')';
    }
    return s;
}

// One entry as Collect() receives it. The strings are copied into QStrings, so the list stays
// valid after the enumeration. Doc() and Files() test bit 4 of Attr to tell removed entries from
// the others.
struct TEntry {
    bool Folder;
    QString Name, Hint;
    int32_t Attr;
};

// Callback for qbx_enum_entries(). The user value is the address of the list that lives in
// Entries(), and a null hint becomes an empty string, so an entry without a hint compares equal to
// one with an empty title.
uint8_t Collect(int isFolder, const char *name, const char *hint, int32_t attr, intptr_t user) {
    reinterpret_cast<QList<TEntry> *>(user)->append(
        {isFolder != 0, QString::fromUtf8(name), QString::fromUtf8(hint ? hint : ""), attr});
    return 1;
}

// Ends in a backslash, as do the folder paths built from it, so a folder or file name can be
// appended directly.
const QString kRoot = QStringLiteral("\\Organizer\\data\\");
const QString kGuardText = QStringLiteral(
    "The document is Readonly.\n\nTo edit, please reopen the document without Readonly attribute.");

} // namespace

// Fixture for tests that build a document from an outline string, open it in a real main window,
// run a command and compare Tree() with Doc(). Both are written in the same notation, so one
// expected string checks the widget and the container. Answers to questions, passwords and dialogs
// are queued on prompt_ before the command that asks for them.
class OutlineOpsTest : public AppTest {
  protected:
    // A test that provokes an error dialog has to inspect it and then call prompt_->Clear(), or
    // the checks here fail it at the end. The window is destroyed after the checks.
    void TearDown() override {
        // Nothing a test did not expect was asked or reported.
        EXPECT_EQ(0, prompt_->Unanswered());
        EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ErrorDialog).empty());
        EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ExceptionBox).empty());
        form_.reset();
    }

    // Writes the outline into a new document (folder names 0001, 0002, ...
    // in order, hints the titles), lets extra add to it, and opens it.
    void Open(const QString &outline, QStringList args = {},
              const std::function<void(QBX_DOC, const QStringList &)> &extra = {}) {
        // The counter gives each call a file of its own, so a test can open documents in a loop
        // without meeting the file of the round before.
        const QString path = Path(QStringLiteral("doc%1.qmf").arg(++docs_));
        WriteFile(path, QByteArray());
        QBX_DOC doc = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
        // A failing ASSERT leaves only this helper, not the test that called it. The failure is
        // still recorded, but the caller carries on with its next line.
        ASSERT_NE(nullptr, doc);
        // The last argument 1 creates a folder that is missing. A new file has no outline root, so
        // the root is made before the items below it.
        ASSERT_NE(nullptr, dll_.qbx_get_folder(doc, kRoot.toUtf8().constData(), 1));
        QList<TOutlineLine> lines;
        qsizetype at = 0;
        ParseOutline(outline, at, -1, lines);
        QStringList paths;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Parents come before their subitems in the parsed list, so the parent's path has
            // already been appended when it is looked up here.
            const QString parent = lines[i].Parent < 0 ? kRoot : paths[lines[i].Parent];
            // The number is the position in the outline, counted from 1 over all levels and
            // written as four hexadecimal digits. In "A(B) C" the item C is third and gets 0003
            // directly below the root, and a tenth item would be 000a.
            paths << parent + QString::asprintf("%04llx", static_cast<long long>(i + 1)) + u'\\';
            QBX_ENTRY f = dll_.qbx_get_folder(doc, paths.last().toUtf8().constData(), 1);
            ASSERT_NE(nullptr, f);
            ASSERT_TRUE(dll_.qbx_entry_sethint(f, lines[i].Title.toUtf8().constData()));
        }
        // Runs before the save, so whatever it adds is in the file the window opens. It gets the
        // item paths in outline order: paths[1] is the second title in the string, whatever its
        // level.
        if (extra) extra(doc, paths);
        ASSERT_TRUE(dll_.qbx_save(doc));
        ASSERT_TRUE(dll_.qbx_close(doc));
        // The window of an earlier call is destroyed first. With the assignment alone the new
        // window would be made while the old one still existed, because the right-hand side is
        // evaluated before the old pointer is released.
        form_.reset();
        form_ = StartSecondTime(args << path);
        ASSERT_NE(nullptr, form_->Session().Handle());
        Settle();
    }

    // The tree's captions in the outline notation.
    QString Tree() const {
        // Reading the captions loads every branch on the way, since NodeText() fills each node. A
        // test about what is loaded has to look at MadeNodes() before it calls this.
        QStringList top;
        for (int i = 0; i < form_->Outline().Tree()->topLevelItemCount(); ++i)
            top << NodeText(form_->Outline().Tree()->topLevelItem(i));
        return top.join(u' ');
    }

    // Reads the folder through the handle of the open session, so changes show without being saved
    // first. The address of the local list travels through the callback's integer argument.
    QList<TEntry> Entries(const QString &path) const {
        QList<TEntry> entries;
        EXPECT_TRUE(form_->Dll().qbx_enum_entries(form_->Session().Handle(),
                                                  path.toUtf8().constData(), &Collect, 0,
                                                  reinterpret_cast<intptr_t>(&entries)));
        return entries;
    }

    // The container's folders in the outline notation: hints (or names), the
    // removed ones only when asked for, marked with a leading "-".
    QString Doc(bool names = false, bool removed = false, const QString &path = kRoot) const {
        // Walks the container recursively and never consults the tree, which makes it an
        // independent witness of what a command stored.
        QStringList parts;
        for (const TEntry &e : Entries(path)) {
            // Skipping a removed folder also skips everything below it. With removed ones hidden,
            // "A -B(C)" reads as "A", although C itself carries no mark.
            if (!e.Folder || ((e.Attr & 4) && !removed)) continue;
            QString s = (e.Attr & 4) ? QStringLiteral("-") : QString();
            // An item with an empty title adds an empty string to the list, which shows as nothing
            // but a separating blank, as in "C(D E) )".
            s += names ? e.Name : e.Hint;
            // The path is built from folder names even when hints are printed, because the library
            // finds folders by name and a hint need not be unique.
            const QString sub = Doc(names, removed, path + e.Name + u'\\');
            if (!sub.isEmpty()) s += u'(' + sub + u')';
            parts << s;
        }
        return parts.join(u' ');
    }

    // The file names of an item folder, "-" before removed ones.
    QStringList Files(const QString &path) const {
        QStringList names;
        for (const TEntry &e : Entries(path))
            if (!e.Folder) names << ((e.Attr & 4) ? u'-' + e.Name : e.Name);
        // Sorting makes the comparison independent of the order in which the library lists the
        // files. A removed file comes before the others because "-" sorts before letters.
        names.sort();
        return names;
    }

    // Finds an item by the caption shown at the moment, which is the folder name while ShowQbxPath
    // is on. The first match in pre-order wins, so of two items with the same title the upper one
    // is returned. The result is null if no caption matches.
    QTreeWidgetItem *Item(const QString &caption) const {
        // Branches not loaded yet load on the way, as when the user opens them.
        for (QTreeWidgetItemIterator it(form_->Outline().Tree()); *it; ++it) {
            if ((*it)->text(0) == caption) return *it;
            // The children are made before the iterator steps on, so it descends into them next.
            // An item that matches is returned before it is filled, but the items passed on the
            // way to it have been.
            FillChildren(*it);
        }
        return nullptr;
    }

    // The second assertion matters because the window can refuse a selection, for example when a
    // password prompt is cancelled. A test that expects a refusal calls setCurrentItem() itself.
    void Select(const QString &caption) {
        QTreeWidgetItem *item = Item(caption);
        ASSERT_NE(nullptr, item) << caption.toStdString();
        form_->Outline().Tree()->setCurrentItem(item);
        ASSERT_EQ(item, form_->Outline().Tree()->currentItem());
    }

    // The events are settled after the command, so editors and panels that change through posted
    // events are up to date when the test reads them.
    void Trigger(QAction *action) {
        TriggerEnabled(*form_, action);
        Settle();
    }

    // A command by its identity; "Btn:" + identity names its toolbar button.
    QAction *Action(const char *id) const {
        // The prefix is the four characters "Btn:" with a colon. An identity such as "Btn_Delete"
        // does not match it and is looked up as a command.
        const QString name = QString::fromLatin1(id);
        if (name.startsWith(QLatin1String("Btn:"))) return form_->Button(name.mid(4));
        return form_->Command(name);
    }

    // A closed editor may stay among the tree's children until it is deleted, so visibility
    // decides. A null result means that no title is being edited.
    QLineEdit *TitleEditor() const {
        for (QLineEdit *e : form_->Outline().Tree()->findChildren<QLineEdit *>())
            if (e->isVisible()) return e;
        return nullptr;
    }

    // Types text into the open title editor and presses Enter.
    void TypeTitle(const QString &text) {
        QLineEdit *editor = TitleEditor();
        ASSERT_NE(nullptr, editor);
        // With everything selected, insert() replaces the whole text. An empty string therefore
        // clears the title, which the rename test uses.
        editor->selectAll();
        editor->insert(text);
        // The key goes straight to the editor, so the result does not depend on which widget has
        // the keyboard focus.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        Settle();
        EXPECT_EQ(nullptr, TitleEditor());
    }

    // Puts the outline into its dragging state by calling the handler, without any mouse events.
    // The tests then call the drag-over and drop handlers or send drag events to the viewport
    // themselves.
    void StartItemDrag(const QString &caption) {
        Select(caption);
        ASSERT_TRUE(form_->Outline().MyTreeView1StartDrag(Item(caption)));
    }

    // Used to build documents before the window exists. Once a document is open, the tests go
    // through form_->Dll() with the session's handle.
    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    std::unique_ptr<TMainForm> form_;
    int docs_ = 0;
};

// Covers a new sibling above and below, at the top level and inside a branch, and a new subitem.
// Asking for a subitem while nothing is selected appends a top-level item: "A(B C)" becomes "A(B
// C) N".
TEST_F(OutlineOpsTest, NewItemsGoWhereTheCommandSays) {
    struct Case {
        const char *outline, *selected;
        const char *command; // "Btn:" names the button of a command
        const char *expected;
    } cases[] = {
        {"A B C", "C", "Menu_SiblingBelow", "A B C N"},
        {"A B C", "A", "Menu_SiblingBelow", "A N B C"},
        {"A B C", "A", "Menu_SiblingAbove", "N A B C"},
        {"A(B C)", "B", "Menu_SiblingBelow", "A(B N C)"},
        {"A(B C)", "C", "Menu_SiblingAbove", "A(B N C)"},
        {"A(B C)", "A", "Menu_NewSub", "A(B C N)"},
        {"A(B C)", "", "Menu_NewSub", "A(B C) N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.outline) + " / " + c.selected);
        Open(QString::fromLatin1(c.outline));
        // An empty string in the table stands for no selection, so its first character is enough
        // to tell the cases apart.
        if (*c.selected)
            Select(QString::fromLatin1(c.selected));
        else
            form_->Outline().Tree()->setCurrentItem(nullptr);
        Trigger(Action(c.command));
        // The new item is selected with its title open for typing.
        QTreeWidgetItem *added = form_->Outline().Tree()->currentItem();
        ASSERT_NE(nullptr, added);
        EXPECT_EQ(QStringLiteral("new item"), added->text(0));
        // The editor has to be open at this point, because TypeTitle() types into whatever title
        // editor is visible.
        EXPECT_NE(nullptr, TitleEditor());
        // The folder keeps an empty title until one is typed.
        EXPECT_STREQ("", form_->Dll().qbx_get_hint(form_->Session().Handle(),
                                                   ItemPathOf(added).toUtf8().constData()));
        TypeTitle(QStringLiteral("N"));
        EXPECT_EQ(QString::fromLatin1(c.expected), Tree());
        EXPECT_EQ(QString::fromLatin1(c.expected), Doc());
        const TNodeData *d = NodeDataOf(Item(QStringLiteral("N")));
        ASSERT_NE(nullptr, d);
        // The folder name is generated by the program and not fixed by the table, so only its form
        // is checked: four lower-case hexadecimal digits.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{4}$")).match(d->Name).hasMatch())
            << d->Name.toStdString();
    }
}

TEST_F(OutlineOpsTest, AddingASiblingToADocumentWithoutItemsMakesTheFirstOne) {
    // A new, empty file: not even the outline root exists yet.
    WriteFile(Path("empty.qmf"), QByteArray());
    // Open() would create the outline root, so the window is started on the bare file here. The
    // check that the root is missing keeps this precondition honest.
    form_ = StartSecondTime({Path("empty.qmf")});
    ASSERT_NE(nullptr, form_->Session().Handle());
    ASSERT_FALSE(
        form_->Dll().qbx_path_exists(form_->Session().Handle(), kRoot.toUtf8().constData()));
    EXPECT_EQ(nullptr, form_->Outline().Tree()->currentItem());
    // Works with nothing selected because the outline is empty. The end of the test shows that the
    // same command is disabled without a selection once an item exists.
    Trigger(form_->Command("Menu_SiblingBelow"));
    TypeTitle(QStringLiteral("First"));
    EXPECT_EQ(QStringLiteral("First"), Tree());
    EXPECT_EQ(QStringLiteral("First"), Doc());
    // With an item there, a sibling needs one selected.
    form_->Outline().Tree()->setCurrentItem(nullptr);
    // IdleUpdate() brings the enabled states up to date. They are read after it, since setting the
    // current item alone need not have refreshed them.
    form_->IdleUpdate();
    EXPECT_FALSE(form_->Command("Menu_SiblingBelow")->isEnabled());
    EXPECT_FALSE(form_->Button("Menu_SiblingBelow")->isEnabled());
    // A subitem needs no selection, because without one it is added at the top level.
    EXPECT_TRUE(form_->Button("Menu_NewSub")->isEnabled());
}

// Each case starts from a fresh document and compares the tree and the container with the same
// string, so a move made in only one of the two fails.
TEST_F(OutlineOpsTest, MoveCommandsReorderTheBranchInTreeAndDocument) {
    // Moving left, B in "R(A(B(X) C D E))" goes right behind its parent A and takes C, D and E
    // along after its own X, giving "R(A B(X C D E))". Moving right, B in "R(A B(X Y) C)" goes
    // below its preceding sibling A, and X and Y become its siblings there, giving "R(A(B X Y)
    // C)".
    struct Case {
        const char *outline, *selected;
        const char *command; // "Btn:" names the button of a command
        const char *expected;
    } cases[] = {
        // Down within one parent ends right after the next sibling.
        {"A B C", "A", "Menu_MoveNodeDown", "B A C"},
        {"A B C", "B", "Menu_MoveNodeDown", "A C B"},
        {"A B C", "C", "Menu_MoveNodeUp", "A C B"},
        {"R(A(X) B)", "B", "Menu_MoveNodeUp", "R(B A(X))"},
        // Left: the following siblings become its last subitems.
        {"R(A(B(X) C D E))", "B", "Menu_MoveNodeLeft", "R(A B(X C D E))"},
        {"R(A(B))", "B", "Menu_MoveNodeLeft", "R(A B)"},
        // Right: its subitems stay on their level, right after it.
        {"R(A B(X Y) C)", "B", "Menu_MoveNodeRight", "R(A(B X Y) C)"},
        {"A(P) B", "B", "Btn:Menu_MoveNodeRight", "A(P B)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.outline) + " / " + c.selected);
        Open(QString::fromLatin1(c.outline));
        Select(QString::fromLatin1(c.selected));
        Trigger(Action(c.command));
        EXPECT_EQ(QString::fromLatin1(c.expected), Tree());
        EXPECT_EQ(QString::fromLatin1(c.expected), Doc());
        // The moved item is selected again in its new place.
        ASSERT_NE(nullptr, form_->Outline().Tree()->currentItem());
        // The caption is compared and not a pointer, so the check holds whether the move kept the
        // node or made a new one.
        EXPECT_EQ(QString::fromLatin1(c.selected), form_->Outline().Tree()->currentItem()->text(0));
        // The batch of tree updates closed with the command.
        EXPECT_FALSE(form_->Outline().UpdateBatchOpen());
        EXPECT_TRUE(form_->Outline().Tree()->updatesEnabled());
    }
}

// The nodes made so far, in pre-order, without loading any branch.
QStringList MadeNodes(QTreeWidget *tree) {
    // Deliberately does not call FillChildren(), unlike Item() and Tree(), so the list shows how
    // far loading has gone. It has to be read before either of those is called.
    QStringList made;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        made << (*it)->text(0);
    return made;
}

// Follows loading step by step on a branch four levels deep, and checks that counts, expanders and
// commands do not depend on which nodes have been made.
TEST_F(OutlineOpsTest, ABranchLoadsAsItOpensWhileCountsAndCommandsSeeAllOfIt) {
    Open(QStringLiteral("A(B(C(D E)) F) G"));
    TMyTreeView *tree = form_->Outline().Tree();
    // At open the shown level and the one below it: enough for the expanders.
    EXPECT_EQ(QStringList({"A", "B", "F", "G"}), MadeNodes(tree));
    QTreeWidgetItem *a = tree->topLevelItem(0);
    tree->setCurrentItem(a);
    Settle();
    // The status counts every item below, loaded or not.
    EXPECT_EQ(QStringLiteral("2 / 5"), W<TStatusPanel>(*form_, "Panel_TreeNodeStat")->text());

    // Opened by its key, A shows B with an expander, as C is made below it.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Right);
    ASSERT_TRUE(a->isExpanded());
    // Opening A puts B on a shown level, so the level below B is made: C appears, while D and E
    // stay unmade.
    EXPECT_EQ(QStringList({"A", "B", "C", "F", "G"}), MadeNodes(tree));
    QTreeWidgetItem *b = a->child(0);
    EXPECT_EQ(1, b->childCount());
    tree->setCurrentItem(b);
    Settle();
    // B has one direct subitem, C, and three items below it: C, D and E. The last two are counted
    // without having nodes.
    EXPECT_EQ(QStringLiteral("1 / 3"), W<TStatusPanel>(*form_, "Panel_TreeNodeStat")->text());
    // The document's info counts the whole outline.
    EXPECT_EQ(7, form_->OutlineItemCount());

    // Expand/Collapse opens the whole branch, all of it loaded.
    Trigger(form_->Command("Menu_ExpandCollapse"));
    // B is selected, so the command opens B's branch, and opening C requires D and E to be made.
    EXPECT_EQ(QStringList({"A", "B", "C", "D", "E", "F", "G"}), MadeNodes(tree));
    ASSERT_EQ(1, b->childCount());
    EXPECT_TRUE(b->child(0)->isExpanded());
    EXPECT_EQ(2, b->child(0)->childCount());

    // A new subitem of an item not loaded below is there once, after the others.
    Open(QStringLiteral("A(B(C(D E)) F) G"));
    Select(QStringLiteral("B"));
    // Select() found B without filling it, so the command itself has to deal with a branch whose
    // subitems may not be loaded. If the new node were added and the folder then loaded as well,
    // it could appear twice.
    Trigger(form_->Command("Menu_NewSub"));
    EXPECT_EQ(QStringLiteral("A(B(C(D E) new item) F) G"), Tree());
    // The tree shows "new item" as a placeholder while the stored hint is empty, so the two
    // strings differ until a title is typed.
    EXPECT_EQ(QStringLiteral("A(B(C(D E) ) F) G"), Doc()); // its title is empty

    // So does a branch moved into it.
    Open(QStringLiteral("A(B(C) D) E"));
    // The nodes are taken by index because Item() would spoil the setup: looking for E walks
    // through B first and loads what lies below it.
    QTreeWidgetItem *target = form_->Outline().Tree()->topLevelItem(0)->child(0);
    QTreeWidgetItem *e = form_->Outline().Tree()->topLevelItem(1);
    // Guards the precondition. If B were loaded already, the move below would not exercise a
    // target that still has to load C before E can go behind it.
    ASSERT_EQ(0, target->childCount()); // B, not loaded below yet
    form_->Guarded([&] { form_->Outline().MoveBranch(e, target, TBranchPlace::ChildLast, false); });
    EXPECT_EQ(QStringLiteral("A(B(C E) D)"), Tree());
    EXPECT_EQ(QStringLiteral("A(B(C E) D)"), Doc());
}

// An item moves left to the level of its parent. C can go next to B, but B would have to leave A
// for the top level, which is refused just as it is for A itself.
TEST_F(OutlineOpsTest, MoveItemLeftNeedsAnItemTwoLevelsDown) {
    Open(QStringLiteral("A(B(C D))"));
    struct Case {
        const char *selected;
        bool enabled;
    } cases[] = {{"A", false}, {"B", false}, {"C", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        Select(QString::fromLatin1(c.selected));
        form_->IdleUpdate();
        // The menu command and its toolbar button are separate actions, so both states are
        // checked.
        EXPECT_EQ(c.enabled, form_->Command("Menu_MoveNodeLeft")->isEnabled());
        EXPECT_EQ(c.enabled, form_->Button("Menu_MoveNodeLeft")->isEnabled());
    }
    // The command itself leaves a direct subitem of a top-level item alone.
    Select(QStringLiteral("B"));
    // Calls the move directly, past the disabled action, so it is the command's own check that has
    // to leave the outline as it is.
    form_->Guarded([&] { form_->Outline().MoveNode(2, true); });
    EXPECT_EQ(QStringLiteral("A(B(C D))"), Tree());
    EXPECT_EQ(QStringLiteral("A(B(C D))"), Doc());
}

// The same rename command edits two different things: the title normally, the folder name while
// ShowQbxPath is on. The rules for valid names apply only to the second.
TEST_F(OutlineOpsTest, RenamingStoresTheTitleOrAValidFolderName) {
    Open(QStringLiteral("A B"));
    // Titles are stored as typed.
    Select(QStringLiteral("A"));
    Trigger(form_->Command("Menu_RenameNode"));
    TypeTitle(QStringLiteral("x/y"));
    EXPECT_EQ(QStringLiteral("x/y B"), Tree());
    EXPECT_EQ(QStringLiteral("x/y B"), Doc());

    form_->Options().TreeView.ShowQbxPath = true;
    // Changing the option does not rewrite captions already shown, so they are refreshed before
    // the folder names are expected in the tree.
    form_->Outline().RefreshCaptions();
    EXPECT_EQ(QStringLiteral("0001 0002"), Tree());
    // Characters not allowed in a name become underscores one for one: the six in *?"<>| give six
    // underscores. Control characters are dropped, so "ta", a tab, "b" and \x01 leave "tab". A
    // name with nothing left becomes "unknown" and a number. The lone tab gives unknown2 because
    // the item is still called unknown1 when it is typed.
    struct Case {
        QString typed, name;
    } cases[] = {
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("x\\y:z*?\"<>|w"), QStringLiteral("x_y_z______w")},
        {QStringLiteral("ta\tb\x01"), QStringLiteral("tab")},
        {QString(), QStringLiteral("unknown1")},
        {QStringLiteral("\t"), QStringLiteral("unknown2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The item is found by its present caption, because the round before has renamed it.
        Select(form_->Outline().Tree()->topLevelItem(0)->text(0));
        Trigger(form_->Command("Menu_RenameNode"));
        TypeTitle(c.typed);
        EXPECT_EQ(c.name + QStringLiteral(" 0002"), Tree());
        // Doc(true) prints folder names. The same document is read again below by its hints to
        // show that the title did not change with the name.
        EXPECT_EQ(c.name + QStringLiteral(" 0002"), Doc(true));
        EXPECT_EQ(c.name, NodeDataOf(form_->Outline().Tree()->currentItem())->Name);
        // The title stays what it was.
        EXPECT_EQ(QStringLiteral("x/y B"), Doc());
    }

    // A name the library refuses (the sibling's) keeps the old caption.
    Select(QStringLiteral("0002"));
    // The first item is called unknown2 by now, so giving its sibling the same name must fail in
    // the library. The caption typed into the tree then has to be taken back.
    Trigger(form_->Command("Menu_RenameNode"));
    TypeTitle(QStringLiteral("unknown2"));
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::ErrorDialog).size());
    // The expected error is removed from the records, since TearDown() fails a test that leaves an
    // error dialog behind.
    prompt_->Clear();
    EXPECT_EQ(QStringLiteral("unknown2 0002"), Tree());
    EXPECT_EQ(QStringLiteral("unknown2 0002"), Doc(true));

    // The timestamp is stored like a typed title.
    form_->Options().TreeView.ShowQbxPath = false;
    form_->Outline().RefreshCaptions();
    Select(QStringLiteral("B"));
    Trigger(form_->Command("Menu_TimestampTitle"));
    // The full stamp holds a time that cannot be predicted, so only the date in front is checked.
    // The text is then read from the tree and compared with what was stored.
    const QString stamp = form_->Outline().Tree()->currentItem()->text(0);
    EXPECT_TRUE(stamp.startsWith(
        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat) + u' '))
        << stamp.toStdString();
    EXPECT_EQ(QStringLiteral("x/y ") + stamp, Doc());
}

// While a title is edited, keys that are shortcuts of the tree have to reach the line edit, or
// Return would fold the branch instead of ending the edit.
TEST_F(OutlineOpsTest, KeysOfTheTreeGoToTheTitleEditorWhileOneIsOpen) {
    Open(QStringLiteral("A(B)"));
    Select(QStringLiteral("A"));
    Trigger(form_->Command("Menu_RenameNode"));
    QLineEdit *editor = TitleEditor();
    ASSERT_NE(nullptr, editor);
    auto overridden = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
        // Qt sends this event before it looks for a matching shortcut. If the widget accepts it,
        // the key arrives as an ordinary key press and the shortcut does not run.
        QKeyEvent e(QEvent::ShortcutOverride, key, mods);
        // A QEvent starts out accepted, so the flag is cleared first. Otherwise a handler that did
        // nothing would look as if it had claimed the key.
        e.ignore();
        QCoreApplication::sendEvent(editor, &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(overridden(Qt::Key_Return, Qt::NoModifier)); // not Expand/Collapse
    EXPECT_TRUE(overridden(Qt::Key_F2, Qt::NoModifier));
    EXPECT_TRUE(overridden(Qt::Key_Up, Qt::ControlModifier));
    // Insert adds an item anywhere in the window.
    EXPECT_FALSE(overridden(Qt::Key_Insert, Qt::NoModifier));
    TypeTitle(QStringLiteral("T"));
    EXPECT_EQ(QStringLiteral("T(B)"), Tree());
}

// With removed items shown, deleting marks the node instead of dropping it, so the same node can
// be followed through delete and undelete.
TEST_F(OutlineOpsTest, DeleteAndUndeleteWithRemovedItemsShown) {
    Open(QStringLiteral("A B(C)"));
    form_->Options().DataSafe.DisplayRemoved = true;
    Select(QStringLiteral("B"));
    form_->IdleUpdate();
    EXPECT_TRUE(form_->Command("Menu_DeleteNode")->isEnabled());
    EXPECT_FALSE(form_->Command("Menu_UndeleteNode")->isEnabled());

    // The answer is queued before the command runs, because the question is asked and answered
    // inside the trigger.
    prompt_->AnswerMessage(TMsgResult::No);
    Trigger(form_->Command("Menu_DeleteNode"));
    // Removed folders are included in this reading, so the missing "-" proves that No left the
    // folder unmarked and not merely unseen.
    EXPECT_EQ(QStringLiteral("A B(C)"), Doc(false, true));

    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger(form_->Command("Menu_DeleteNode"));
    auto questions = prompt_->RecordsOf(TPromptKind::Message);
    // Records add up until they are cleared: the first question was answered No, the second Yes.
    // The second one is inspected below.
    ASSERT_EQ(2u, questions.size());
    EXPECT_EQ(QStringLiteral("Do you really want to delete current branch ?"), questions[1].Text);
    EXPECT_EQ(TMsgButtons::YesNo, questions[1].Buttons);
    EXPECT_EQ(TMsgResult::No, questions[1].Default);
    // The item stays, carrying the name the library gave it in the bin.
    EXPECT_EQ(QStringLiteral("A B(C)"), Tree());
    // Only the folder of the deleted branch is marked. C keeps its state and disappears or returns
    // together with B.
    EXPECT_EQ(QStringLiteral("A -B(C)"), Doc(false, true));
    QTreeWidgetItem *b = Item(QStringLiteral("B"));
    ASSERT_EQ(b, form_->Outline().Tree()->currentItem());
    EXPECT_TRUE(NodeDataOf(b)->Removed());
    // The library renames a removed folder, so the node has to take over the new name. With the
    // old one, the path built for undeleting would lead nowhere.
    EXPECT_EQ(QStringLiteral("0002.~.1"), NodeDataOf(b)->Name);
    EXPECT_EQ(QStringLiteral("0001 -0002.~.1(0003)"), Doc(true, true));
    form_->IdleUpdate();
    EXPECT_FALSE(form_->Command("Menu_DeleteNode")->isEnabled());
    EXPECT_TRUE(form_->Command("Menu_UndeleteNode")->isEnabled());

    Trigger(form_->Command("Menu_UndeleteNode"));
    EXPECT_FALSE(NodeDataOf(b)->Removed());
    // Undeleting removes the suffix again, and the node takes over the original name together with
    // the cleared mark.
    EXPECT_EQ(QStringLiteral("0002"), NodeDataOf(b)->Name);
    EXPECT_EQ(QStringLiteral("0001 0002(0003)"), Doc(true, true));
    form_->IdleUpdate();
    EXPECT_TRUE(form_->Command("Menu_DeleteNode")->isEnabled());
    EXPECT_FALSE(form_->Command("Menu_UndeleteNode")->isEnabled());
}

// DisplayRemoved is left as it starts here, so the deleted branch leaves the tree at once while
// its folder stays in the document, marked as removed.
TEST_F(OutlineOpsTest, DeletingWithRemovedItemsHiddenDropsTheNode) {
    Open(QStringLiteral("A B(C) D"));
    Select(QStringLiteral("B"));
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger(form_->Command("Menu_DeleteNode"));
    EXPECT_EQ(QStringLiteral("A D"), Tree());
    EXPECT_EQ(QStringLiteral("A -B(C) D"), Doc(false, true));
    // The neighbour takes the selection.
    ASSERT_NE(nullptr, form_->Outline().Tree()->currentItem());
    // B had neighbours on both sides, and the following one is chosen.
    EXPECT_EQ(QStringLiteral("D"), form_->Outline().Tree()->currentItem()->text(0));
    // The last one leaves nothing selected and the panes empty.
    for (const char *t : {"D", "A"}) {
        Select(QString::fromLatin1(t));
        prompt_->AnswerMessage(TMsgResult::Yes);
        Trigger(form_->Command("Menu_DeleteNode"));
    }
    EXPECT_EQ(QString(), Tree());
    EXPECT_EQ(nullptr, form_->Outline().Tree()->currentItem());
    // With nothing selected there is no item whose attachments could be listed, so the list must
    // not keep those of the deleted one.
    EXPECT_EQ(0, form_->Attachments().List()->topLevelItemCount());
    EXPECT_EQ(QString(), Doc());
}

// The toolbar button is shared between panes, so what it does depends on the keyboard focus.
// Pressed while the editor has it, it must not reach the branch selected in the outline.
TEST_F(OutlineOpsTest, ToolbarDeleteDeletesTheBranchOnlyWhileTheOutlineHasTheFocus) {
    Open(QStringLiteral("A B"));
    Select(QStringLiteral("B"));
    form_->activateWindow();
    // Focus queries such as QApplication::focusWidget() work only within the active window, so the
    // window is made active before the focus is moved.
    QApplication::setActiveWindow(form_.get());
    form_->Editor().Editor()->setFocus();
    form_->IdleUpdate();
    EXPECT_FALSE(form_->Command("Btn_Delete")->isEnabled());
    // Triggering a disabled QAction emits nothing. The empty records show that the deletion
    // question was not reached.
    form_->Command("Btn_Delete")->trigger(); // not for the editor: nothing is asked
    EXPECT_TRUE(prompt_->Records().empty());

    form_->Outline().Tree()->setFocus();
    ASSERT_EQ(form_->Outline().Tree(), QApplication::focusWidget());
    prompt_->AnswerMessage(TMsgResult::Yes);
    TriggerEnabled(*form_, "Btn_Delete");
    EXPECT_EQ(QStringLiteral("A"), Tree());
    EXPECT_EQ(QStringLiteral("A -B"), Doc(false, true));
}

TEST_F(OutlineOpsTest, AdvancedUndeleteModeShowsRemovedItemsByFolderName) {
    Open(QStringLiteral("A B"), {}, [](QBX_DOC doc, const QStringList &paths) {
        // The lambda captures nothing, so it loads a wrapper of its own instead of using the
        // fixture's.
        TQBX_DllWrapper dll(QM_TEST_LIBQBX);
        ASSERT_TRUE(dll.qbx_mark_removed(doc, paths[1].toUtf8().constData()));
    });
    EXPECT_EQ(QStringLiteral("A"), Tree());
    Select(QStringLiteral("A"));
    Trigger(form_->Command("Menu_AdvancedUndelete"));
    // A reference to the live options, so the checks after switching the mode off again see the
    // new values without fetching them anew.
    const TConfigOptions &o = form_->Options();
    EXPECT_TRUE(o.DataSafe.DisplayRemoved);
    EXPECT_TRUE(o.QbxPathBar.visible);
    EXPECT_TRUE(o.TreeView.ShowQbxPath);
    EXPECT_TRUE(W<QToolBar>(*form_, "Panel_PathBar")->isVisibleTo(form_.get()));
    EXPECT_EQ(QStringLiteral("Caption"), W<QLabel>(*form_, "Label_NodePath")->text());
    // One command changes two things here: removed items appear, and captions switch from titles
    // to folder names. B therefore shows as 0002.~.1.
    EXPECT_EQ(QStringLiteral("0001 0002.~.1"), Tree());
    // The item selected before is selected again.
    ASSERT_NE(nullptr, form_->Outline().Tree()->currentItem());
    EXPECT_EQ(QStringLiteral("0001"), form_->Outline().Tree()->currentItem()->text(0));
    // The path bar shows what the tree does not. With folder names as captions it holds the title
    // and is labelled "Caption"; otherwise its label is "Path".
    EXPECT_EQ(QStringLiteral("A"), W<QLineEdit>(*form_, "Edit_NodePath")->text());
    form_->IdleUpdate();
    EXPECT_TRUE(form_->Command("Menu_AdvancedUndelete")->isChecked());

    Select(QStringLiteral("0002.~.1"));
    Trigger(form_->Command("Menu_UndeleteNode"));
    EXPECT_EQ(QStringLiteral("0001 0002"), Tree());
    EXPECT_EQ(QStringLiteral("A B"), Doc());

    Trigger(form_->Command("Menu_AdvancedUndelete"));
    EXPECT_FALSE(o.DataSafe.DisplayRemoved);
    EXPECT_FALSE(o.QbxPathBar.visible);
    EXPECT_FALSE(o.TreeView.ShowQbxPath);
    EXPECT_FALSE(W<QToolBar>(*form_, "Panel_PathBar")->isVisibleTo(form_.get()));
    EXPECT_EQ(QStringLiteral("Path"), W<QLabel>(*form_, "Label_NodePath")->text());
    EXPECT_EQ(QStringLiteral("A B"), Tree());
    // The selection made while folder names were shown survives the switch back, now under its
    // title.
    EXPECT_EQ(QStringLiteral("B"), form_->Outline().Tree()->currentItem()->text(0));
}

TEST_F(OutlineOpsTest, SortUsesAndRemembersTheCustomSortChoices) {
    struct Case {
        // The values after the key are ascending, case-sensitive and recursive. Ignoring case,
        // ascending gives a, b, C; with case, C comes first because capitals sort before small
        // letters. Without the recursive choice z and y inside b stay as they are.
        TCustomSortChoices choose;
        const char *expected;
    } cases[] = {
        {{TCustomSortChoices::ByTitles, true, false, false}, "R(a b(z y) C)"},
        {{TCustomSortChoices::ByTitles, false, false, false}, "R(C b(z y) a)"},
        {{TCustomSortChoices::ByTitles, true, false, true}, "R(a b(y z) C)"},
        {{TCustomSortChoices::ByTitles, true, true, false}, "R(C a b(y z))"},
    };
    // Opened once for all cases, so each sort starts from the result of the one before. In the
    // last case y and z are in order because the recursive sort of the third case put them so.
    Open(QStringLiteral("R(b(z y) C a)"));
    // Holds what the dialog should offer when it opens next. It starts with the defaults and takes
    // over the choices of each accepted round.
    TCustomSortChoices previous; // the run starts with titles, ascending, off, off
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        Select(QStringLiteral("R"));
        form_->Outline().Tree()->currentItem()->setExpanded(true);
        // The function runs while the dialog is open, inside the trigger below, so capturing the
        // loop's variables by reference is enough. Its return value is the dialog's result.
        prompt_->AnswerDialog([&](QDialog &d) {
            auto &dialog = dynamic_cast<TDlgBox_CustomSort &>(d);
            EXPECT_EQ(QStringLiteral("Custom sort"), dialog.windowTitle());
            const TCustomSortChoices shown = dialog.Choices();
            EXPECT_EQ(previous.By, shown.By);
            EXPECT_EQ(previous.Ascend, shown.Ascend);
            EXPECT_EQ(previous.CaseSensitive, shown.CaseSensitive);
            EXPECT_EQ(previous.Recursive, shown.Recursive);
            // Letter case is offered only for titles.
            EXPECT_TRUE(dialog.CheckBox_CaseSensitive->isVisibleTo(&dialog));
            dialog.Radio_ByModifyTime->setChecked(true);
            EXPECT_FALSE(dialog.CheckBox_CaseSensitive->isVisibleTo(&dialog));
            // The key is set after the visibility check above, which had switched to the
            // modification time. Without this line every round would sort by that.
            dialog.RadioGroup_SortBy->button(c.choose.By)->setChecked(true);
            (c.choose.Ascend ? dialog.Radio_Ascend : dialog.Radio_Descend)->setChecked(true);
            dialog.CheckBox_CaseSensitive->setChecked(c.choose.CaseSensitive);
            dialog.CheckBox_Recursive->setChecked(c.choose.Recursive);
            return int(QDialog::Accepted);
        });
        Trigger(form_->Command("Menu_SortOutline"));
        EXPECT_EQ(QString::fromLatin1(c.expected), Tree());
        EXPECT_EQ(QString::fromLatin1(c.expected), Doc());
        EXPECT_TRUE(Item(QStringLiteral("R"))->isExpanded());
        previous = c.choose;
    }
    // Cancel sorts nothing and keeps the choices.
    prompt_->AnswerDialog([](QDialog &) { return int(QDialog::Rejected); });
    Trigger(form_->Command("Menu_SortOutline"));
    // The last accepted order, since the cancelled dialog must leave the document alone.
    EXPECT_EQ(QString::fromLatin1(cases[3].expected), Doc());
    EXPECT_TRUE(form_->Outline().CustomSortChoices().CaseSensitive);
    auto dialogs = prompt_->RecordsOf(TPromptKind::Dialog);
    // Four accepted dialogs and the cancelled one.
    ASSERT_EQ(5u, dialogs.size());
    EXPECT_EQ(QStringLiteral("TDlgBox_CustomSort"), dialogs[0].Text);
    // Only an item with subitems can be sorted.
    Select(QStringLiteral("a"));
    form_->IdleUpdate();
    EXPECT_FALSE(form_->Command("Menu_SortOutline")->isEnabled());
}

TEST_F(OutlineOpsTest, DraggingIsRefusedOntoTheItemItselfAndItsDescendants) {
    Open(QStringLiteral("A(B(C)) D"));
    StartItemDrag(QStringLiteral("A"));
    EXPECT_TRUE(form_->Outline().DraggingTimer()->isActive());
    EXPECT_EQ(QStringLiteral("Ctrl+Drop: Copy/Sibling/Above,  Shift+Drop: Move/Sibling/Above, "
                             "Otherwise: Popup action menu"),
              form_->Outline().Tree()->statusTip());
    // A refused position gives IgnoreAction and cursor 0. Ctrl and Shift together cancel each
    // other out and act like no key, which leaves the choice to the popup menu. Alt makes no
    // difference to Ctrl.
    struct Case {
        const char *target;
        Qt::KeyboardModifiers keys;
        Qt::DropAction action;
        int cursor;
    } cases[] = {
        {"A", Qt::NoModifier, Qt::IgnoreAction, 0},
        {"B", Qt::NoModifier, Qt::IgnoreAction, 0},
        {"C", Qt::ControlModifier, Qt::IgnoreAction, 0},
        {"", Qt::NoModifier, Qt::IgnoreAction, 0},
        {"D", Qt::NoModifier, Qt::LinkAction, AppIcons::crDragStart},
        {"D", Qt::ControlModifier, Qt::CopyAction, AppIcons::crDragCopy},
        {"D", Qt::ShiftModifier, Qt::MoveAction, AppIcons::crDragMove},
        {"D", Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction, AppIcons::crDragStart},
        {"D", Qt::ControlModifier | Qt::AltModifier, Qt::CopyAction, AppIcons::crDragCopy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(int(c.keys)));
        // An empty name stands for the pointer being over no item, which the handler receives as
        // null.
        QTreeWidgetItem *target = *c.target ? Item(QString::fromLatin1(c.target)) : nullptr;
        EXPECT_EQ(c.action, form_->Outline().MyTreeView1DragOver(TDragKind::Item, target, c.keys));
        EXPECT_EQ(c.cursor, form_->Outline().LastDragCursor());
    }
    // A drop on a descendant does nothing either.
    form_->Outline().MyTreeView1DragDrop(TDragKind::Item, Item(QStringLiteral("C")),
                                         Qt::ShiftModifier, QPoint());
    EXPECT_EQ(QStringLiteral("A(B(C)) D"), Doc());
    EXPECT_FALSE(W<QMenu>(*form_, "PopMenu_DropTreeNode")->isVisible());
    form_->Outline().MyTreeView1EndDrag();
    EXPECT_FALSE(form_->Outline().DraggingTimer()->isActive());
    // The help text is put back on both widgets, as either of them may have been the source of a
    // drag.
    EXPECT_EQ(QStringLiteral("Quillmark 1.51"), form_->Outline().Tree()->statusTip());
    EXPECT_EQ(QStringLiteral("Quillmark 1.51"), form_->Attachments().List()->statusTip());
    // Without a drag of the program nothing is accepted.
    EXPECT_EQ(Qt::IgnoreAction,
              form_->Outline().MyTreeView1DragOver(TDragKind::Item, Item(QStringLiteral("D")), {}));
}

// Modifier keys decide at once and put the branch above the target; without them the popup menu
// asks where it goes. The table covers moves up and down, subitems leaving their parent and a
// cancelled drop.
TEST_F(OutlineOpsTest, DropsCopyOrMoveTheBranch) {
    // With Ctrl, dropping A on C in "A(X) B C" leaves the original and puts a copy above C: "A(X)
    // B A(X) C". Shift moves it instead, giving "B A(X) C". A row without a menu entry expects
    // that no menu appears.
    struct Case {
        const char *outline, *source, *target;
        Qt::KeyboardModifiers keys;
        const char *menuEntry; // for drops that show the menu
        const char *expected;
    } cases[] = {
        {"A(X) B C", "A", "C", Qt::ControlModifier, nullptr, "A(X) B A(X) C"},
        {"A(X) B C", "A", "C", Qt::ShiftModifier, nullptr, "B A(X) C"},
        {"A(X) B C", "C", "A", Qt::ShiftModifier, nullptr, "C A(X) B"},
        {"A(X) B", "A", "B", Qt::NoModifier, "Menu_CopyChildLast", "A(X) B(A(X))"},
        {"A B(X)", "A", "B", Qt::NoModifier, "Menu_MoveChildFirst", "B(A X)"},
        {"A B C", "A", "B", Qt::NoModifier, "Menu_MoveSiblingBelow", "B A C"},
        {"A B C", "C", "A", Qt::NoModifier, "Menu_CopySiblingBelow", "A C B C"},
        {"A(X) B", "X", "A", Qt::NoModifier, "Menu_MoveSiblingAbove", "X A B"},
        {"A B", "A", "B", Qt::NoModifier, "Menu_DropTreeCancel", "A B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.outline) + " " + c.source + " -> " + c.target);
        Open(QString::fromLatin1(c.outline));
        form_->Outline().Tree()->expandAll();
        StartItemDrag(QString::fromLatin1(c.source));
        QTreeWidgetItem *target = Item(QString::fromLatin1(c.target));
        form_->Outline().MyTreeView1DragDrop(TDragKind::Item, target, c.keys, QPoint(10, 10));
        if (c.menuEntry) {
            ASSERT_TRUE(W<QMenu>(*form_, "PopMenu_DropTreeNode")->isVisible());
            // The target is remembered while the menu is up, because the command chosen from it
            // gets no target of its own.
            EXPECT_EQ(form_->Outline().DropTarget(), target);
            EXPECT_TRUE(target->data(0, Qt::BackgroundRole).isValid()); // highlighted
            QAction *entry = form_->Command(QString::fromLatin1(c.menuEntry));
            // The menu is closed and its entry triggered directly, so no mouse position is
            // involved. The remembered target has to survive the closing, since the command still
            // needs it.
            W<QMenu>(*form_, "PopMenu_DropTreeNode")->hide();
            entry->trigger();
            Settle();
            // A node can be replaced when branches move, so NodeAlive() is asked first, and data()
            // is read only from a node that still exists.
            EXPECT_FALSE(form_->Outline().NodeAlive(target) &&
                         target->data(0, Qt::BackgroundRole).isValid());
        } else {
            EXPECT_FALSE(W<QMenu>(*form_, "PopMenu_DropTreeNode")->isVisible());
        }
        form_->Outline().MyTreeView1EndDrag();
        EXPECT_EQ(QString::fromLatin1(c.expected), Tree());
        EXPECT_EQ(QString::fromLatin1(c.expected), Doc());
        EXPECT_TRUE(form_->Outline().Tree()->updatesEnabled());
    }
}

// Sends real Qt drag events to the viewport, so the translation of positions, keys and formats
// into the outline's handlers is covered as well, which direct calls leave out.
TEST_F(OutlineOpsTest, DragEventsOnTheViewportMoveWithShift) {
    Open(QStringLiteral("A(X) B C"));
    StartItemDrag(QStringLiteral("A"));
    form_->Outline().Tree()->expandAll();
    QWidget *viewport = form_->Outline().Tree()->viewport();
    // visualItemRect() is empty for an item inside a folded branch, so the tree is expanded before
    // the positions are taken.
    const QPoint onX = form_->Outline().Tree()->visualItemRect(Item(QStringLiteral("X"))).center();
    const QPoint onC = form_->Outline().Tree()->visualItemRect(Item(QStringLiteral("C"))).center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QMimeData data;
    // The payload is empty: the format alone marks the drag as one of the outline's, and the item
    // to move is the one remembered when the drag started.
    data.setData(QLatin1String(kOutlineItemMime), QByteArray());
    // Entering over its own subitem: taken, so moves follow, but no drop there.
    QDragEnterEvent enter(onX, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Acceptance and action answer different questions. If the enter event were rejected, Qt would
    // send this widget no move events, and the pointer could not travel on to a valid target.
    EXPECT_EQ(Qt::IgnoreAction, enter.dropAction());
    QDragMoveEvent move(onC, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(Qt::MoveAction, move.dropAction());
    EXPECT_EQ(AppIcons::crDragMove, form_->Outline().LastDragCursor());
    QDropEvent drop(onC, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    form_->Outline().MyTreeView1EndDrag();
    EXPECT_EQ(QStringLiteral("B A(X) C"), Tree());
    EXPECT_EQ(QStringLiteral("B A(X) C"), Doc());

    // A drag of anything else is not taken.
    QMimeData text;
    text.setText(QStringLiteral("x"));
    QDragEnterEvent foreign(onC, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
}

// Items dragged with the mouse over an encrypted branch's border: moved in,
// the item's note is stored encrypted there (nowhere in the file in clear);
// moved out again, it is readable as before; a copy in is encrypted too.
TEST_F(OutlineOpsTest, MovesAndCopiesAcrossAnEncryptedBranchStoreTheContentsForWhereTheyGo) {
    // A distinctive plain text whose bytes can be counted in the saved file.
    const QByteArray note = "DRAGGED-NOTE-SECRET-6174";
    const QString body = Path(QStringLiteral("note.txt"));
    WriteFile(body, note);
    Open(QStringLiteral("A B(X)"), {}, [&](QBX_DOC doc, const QStringList &paths) {
        // Packing is switched off, because packed bytes would not match the note even where it is
        // stored unencrypted, and the counts below would prove nothing.
        ASSERT_TRUE(dll_.qbx_set_defpackmethod(doc, QBX_PACK_NONE));
        ASSERT_LE(0, dll_.qbx_import_file(doc, (paths[0] + kNoteFileName).toUtf8().constData(),
                                          body.toUtf8().constData()));
        ASSERT_LE(
            0, dll_.qbx_folder_encrypt(dll_.qbx_get_folder(doc, paths[1].toUtf8().constData(), 0),
                                       "drag-pw", 1, 8));
    });
    // Selecting B asks for its password, so the answer has to be queued first. Once B is unlocked,
    // Tree() can load what lies below it.
    prompt_->AnswerPassword(QStringLiteral("drag-pw"));
    Select(QStringLiteral("B"));
    ASSERT_EQ(QStringLiteral("A B(X)"), Tree());
    // How often the note is in the saved file as it is.
    auto inFile = [&] {
        // The search reads the file on disk, so the document is saved before it is opened. A file
        // that cannot be read gives -1, which no expected count matches.
        TriggerEnabled(*form_, "Menu_SaveDoc");
        Settle();
        QFile f(form_->Session().Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll().count(note) : -1;
    };
    // Shows that the search finds the note at all. Without this, a count of 0 after the move could
    // simply mean that it never works.
    ASSERT_EQ(1, inFile()) << "control: A's note is stored in clear";
    QTreeWidget *tree = form_->Outline().Tree();
    QWidget *viewport = tree->viewport();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QMimeData data;
    data.setData(QLatin1String(kOutlineItemMime), QByteArray());
    // Shift moves, Ctrl copies, each above the item dropped on.
    auto drag = [&](const char *source, const char *target, Qt::KeyboardModifiers keys) {
        tree->expandAll();
        StartItemDrag(QString::fromLatin1(source));
        // The position is taken anew for each drag, because the steps before have moved the rows.
        const QPoint at = tree->visualItemRect(Item(QString::fromLatin1(target))).center();
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent drop(at, actions, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(viewport, &drop);
        form_->Outline().MyTreeView1EndDrag();
        Settle();
    };
    // The steps build on one another. Moving A above X puts it inside B and leaves no clear copy;
    // moving it above B brings it out again; copying it above X leaves the outer A, which accounts
    // for the one clear note at the end.
    const struct {
        const char *source, *target;
        Qt::KeyboardModifiers keys;
        const char *tree;
        int inClear;
    } steps[] = {
        {"A", "X", Qt::ShiftModifier, "B(A X)", 0},     // moved in
        {"A", "B", Qt::ShiftModifier, "A B(X)", 1},     // moved out
        {"A", "X", Qt::ControlModifier, "A B(A X)", 1}, // copied in
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.tree);
        drag(c.source, c.target, c.keys);
        EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ErrorDialog).empty());
        EXPECT_EQ(QString::fromLatin1(c.tree), Tree());
        EXPECT_EQ(QString::fromLatin1(c.tree), Doc());
        EXPECT_EQ(c.inClear, inFile());
    }
    // The copy below B reads back as the note.
    QBX_ENTRY copied = nullptr;
    // The copy's folder name is generated, so its folder is found by its title among the entries
    // of B, whose folder is 0002.
    for (const TEntry &e : Entries(kRoot + QStringLiteral("0002\\")))
        if (e.Folder && e.Hint == QStringLiteral("A"))
            copied = form_->Dll().qbx_get_file(
                form_->Session().Handle(),
                (kRoot + QStringLiteral("0002\\") + e.Name + u'\\' + kNoteFileName)
                    .toUtf8()
                    .constData(),
                0);
    ASSERT_NE(nullptr, copied);
    // Matches the size of the unencrypted text, so the copy reports the note's own length.
    EXPECT_EQ(note.size(), form_->Dll().qbx_file_getsize(copied, 0));
    prompt_->Clear();
}

// When a selection is refused, the current item jumps back while the mouse button may still be
// down. A drag begun then would carry the old item instead of the one the user pressed on.
TEST_F(OutlineOpsTest, NoDragStartsRightAfterARefusedSelection) {
    Open(QStringLiteral("A P"), {}, [](QBX_DOC doc, const QStringList &paths) {
        TQBX_DllWrapper dll(QM_TEST_LIBQBX);
        ASSERT_TRUE(dll.qbx_set_folderpasswd(doc, paths[1].toUtf8().constData(), "pw"));
    });
    prompt_->Clear();
    Select(QStringLiteral("A"));
    prompt_->CancelPassword();
    // Set directly and not through Select(), whose check would fail: the cancelled password prompt
    // leaves A as the current item.
    form_->Outline().Tree()->setCurrentItem(Item(QStringLiteral("P")));
    EXPECT_EQ(Item(QStringLiteral("A")), form_->Outline().Tree()->currentItem());
    EXPECT_EQ(Item(QStringLiteral("P")), form_->Outline().DeniedItem());
    EXPECT_FALSE(form_->Outline().MyTreeView1StartDrag(Item(QStringLiteral("A"))));
    EXPECT_FALSE(form_->Outline().DraggingTimer()->isActive());
    EXPECT_EQ(TDragKind::None, form_->Outline().DragKind());
    // A selection that succeeds lets drags start again.
    Select(QStringLiteral("A"));
    // A is current already, and making the current item current again signals no change. Going
    // through no selection makes the next one a real selection, which clears the denied item.
    form_->Outline().Tree()->setCurrentItem(nullptr);
    Select(QStringLiteral("A"));
    EXPECT_EQ(nullptr, form_->Outline().DeniedItem());
    EXPECT_TRUE(form_->Outline().MyTreeView1StartDrag(Item(QStringLiteral("A"))));
    // No item under the pointer: no drag.
    form_->Outline().MyTreeView1EndDrag();
    EXPECT_FALSE(form_->Outline().MyTreeView1StartDrag(nullptr));
    EXPECT_EQ(0, prompt_->Unanswered());
}

TEST_F(OutlineOpsTest, DragTimerIntervalStaysWithinItsBounds) {
    Open(QStringLiteral("A(B) C"));
    auto &tv = form_->Options().TreeView;
    const int h = form_->Outline().Tree()->viewport()->height();
    // Makes sure that half the height lies outside both scroll margins, so the middle position
    // really tests the unchanged interval.
    ASSERT_GT(h, 2 * tv.ScrollMargin);
    // In the middle the configured interval applies; ten pixels outside either edge shorten 150 to
    // 110. The result stays between 10 and 600000, whatever the setting. The positions near the
    // ends of int check that computing the distance does not wrap around.
    struct Case {
        int scrollInterval, y, expected;
    } cases[] = {
        {150, h / 2, 150},         {150, -10, 110},
        {150, h + 10, 110},        {150, -1000000, 10},
        {150, h + 1000000, 10},    {150, INT_MIN + 1, 10},
        {150, INT_MAX, 10},        {1000000000, h / 2, 600000},
        {1000000000, -10, 600000}, {1, h / 2, 10},
        {-50, h / 2, 10},
    };
    StartItemDrag(QStringLiteral("C"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.scrollInterval) + " at " + std::to_string(c.y));
        tv.ScrollInterval = c.scrollInterval;
        // The handler takes the pointer position as an argument, so no real mouse and no waiting
        // for the timer are needed. It sets the interval for the next tick.
        form_->Outline().Timer_DraggingTimer(QPoint(5, c.y));
        EXPECT_EQ(c.expected, form_->Outline().DraggingTimer()->interval());
    }
    // Resting over a folded item unfolds it once the delay has passed.
    tv.ExpandDelay = 0;
    QTreeWidgetItem *a = Item(QStringLiteral("A"));
    a->setExpanded(false);
    const QPoint overA = form_->Outline().Tree()->visualItemRect(a).center();
    // The first call shows that resting alone is not enough while the option is off. The delay is
    // 0, so after switching it on a single call has to unfold the item.
    tv.DragExpand = false;
    form_->Outline().Timer_DraggingTimer(overA);
    EXPECT_FALSE(a->isExpanded());
    tv.DragExpand = true;
    form_->Outline().Timer_DraggingTimer(overA);
    EXPECT_TRUE(a->isExpanded());
    form_->Outline().MyTreeView1EndDrag();
}

// A starts with f1.txt and f2.txt, B with f2.txt and C with nothing, so copying to B meets one
// name clash and moving to C meets none.
TEST_F(OutlineOpsTest, AttachmentsDroppedOnAnItemAreCopiedOrMoved) {
    Open(QStringLiteral("A B C"), {}, [](QBX_DOC doc, const QStringList &paths) {
        TQBX_DllWrapper dll(QM_TEST_LIBQBX);
        for (const char *f : {"f1.txt", "f2.txt"})
            ASSERT_NE(nullptr, dll.qbx_get_file(doc, (paths[0] + f).toUtf8().constData(), 1));
        ASSERT_NE(nullptr, dll.qbx_get_file(doc, (paths[1] + "f2.txt").toUtf8().constData(), 1));
    });
    const QString a = kRoot + QStringLiteral("0001\\"), b = kRoot + QStringLiteral("0002\\");
    Select(QStringLiteral("A"));
    ASSERT_EQ(2, form_->Attachments().List()->topLevelItemCount());
    EXPECT_FALSE(form_->Outline().ListView1StartDrag()); // nothing selected
    form_->Attachments().List()->selectAll();

    // Ctrl copies; the name already in B is asked about: No skips it.
    ASSERT_TRUE(form_->Outline().ListView1StartDrag());
    EXPECT_EQ(QStringLiteral("Attachments can be dragged & dropped onto other item of outline"),
              form_->Attachments().List()->statusTip());
    // A is where the attachments already are, so dropping them there is refused.
    EXPECT_EQ(Qt::IgnoreAction, form_->Outline().MyTreeView1DragOver(
                                    TDragKind::Attachments, Item(QStringLiteral("A")), {}));
    // The single answer belongs to f2.txt. No skips that file and not the whole drop, so f1.txt is
    // still copied.
    prompt_->AnswerMessage(TMsgResult::No);
    form_->Outline().MyTreeView1DragDrop(TDragKind::Attachments, Item(QStringLiteral("B")),
                                         Qt::ControlModifier, QPoint());
    form_->Outline().ListView1EndDrag();
    auto asked = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(QStringLiteral("Attachment 'f2.txt' already exists in the droping folder.\n\nDo you "
                             "want to overwrite it ?"),
              asked[0].Text);
    EXPECT_EQ(TMsgButtons::YesNoCancel, asked[0].Buttons);
    EXPECT_EQ(TMsgResult::No, asked[0].Default);
    EXPECT_EQ(QStringList({"f1.txt", "f2.txt"}), Files(a));
    EXPECT_EQ(QStringList({"f1.txt", "f2.txt"}), Files(b));
    EXPECT_EQ(2, form_->Attachments().List()->topLevelItemCount());

    // The menu's move: Yes sends B's own copy to the bin first.
    ASSERT_TRUE(form_->Outline().ListView1StartDrag());
    form_->Outline().MyTreeView1DragDrop(TDragKind::Attachments, Item(QStringLiteral("C")), {},
                                         QPoint());
    ASSERT_TRUE(W<QMenu>(*form_, "PopMenu_DropListItem")->isVisible());
    W<QMenu>(*form_, "PopMenu_DropListItem")->hide();
    // The drag is over before the menu's command runs, so the command must still know the
    // attachments and the item they were dropped on.
    form_->Outline().ListView1EndDrag();
    form_->Command("Menu_DropMoveAttachments")->trigger();
    // Files() lists removed files as well, so an empty result means that the moved attachments
    // left nothing in A's bin.
    EXPECT_EQ(QStringList(), Files(a));
    EXPECT_EQ(QStringList({"f1.txt", "f2.txt"}), Files(kRoot + QStringLiteral("0003\\")));
    EXPECT_EQ(0, form_->Attachments().List()->topLevelItemCount());

    // Shift moves; Yes sends B's own f1.txt to the bin first, Cancel stops at f2.txt.
    Select(QStringLiteral("C"));
    form_->Attachments().List()->selectAll();
    ASSERT_TRUE(form_->Outline().ListView1StartDrag());
    // Answers are used in the order they are queued: Yes for f1.txt, then Cancel for f2.txt. The
    // file already moved stays moved, and f2.txt remains in C.
    prompt_->AnswerMessage(TMsgResult::Yes);
    prompt_->AnswerMessage(TMsgResult::Cancel);
    form_->Outline().MyTreeView1DragDrop(TDragKind::Attachments, Item(QStringLiteral("B")),
                                         Qt::ShiftModifier, QPoint());
    form_->Outline().ListView1EndDrag();
    EXPECT_EQ(QStringList({"-f1.txt.~.1", "f1.txt", "f2.txt"}), Files(b));
    EXPECT_EQ(QStringList({"f2.txt"}), Files(kRoot + QStringLiteral("0003\\")));
    ASSERT_EQ(1, form_->Attachments().List()->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("f2.txt"), form_->Attachments().List()->topLevelItem(0)->text(0));
}

// The guard is tested twice: first the disabled actions, then the handlers behind them, which have
// to refuse by themselves when they are reached another way.
TEST_F(OutlineOpsTest, ReadOnlyDocumentRefusesEveryCommandWithTheGuardMessage) {
    Open(QStringLiteral("A(X) B C"), {QStringLiteral("/ro")});
    Select(QStringLiteral("B"));
    form_->IdleUpdate();
    for (QAction *a : {form_->Command("Menu_NewSub"), form_->Command("Menu_SiblingBelow"),
                       form_->Command("Menu_DeleteNode"), form_->Command("Menu_MoveNodeDown"),
                       form_->Command("Menu_RenameNode"), form_->Button("Menu_NewSub")})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    TMainForm &f = *form_;
    // The handlers are called directly because triggering a disabled action would do nothing and
    // prove nothing about them.
    const std::vector<std::pair<const char *, std::function<void()>>> commands = {
        {"new sub", [&] { f.Outline().Menu_NewSubClick(); }},
        {"sibling", [&] { f.Outline().Menu_SiblingBelowClick(); }},
        {"move", [&] { f.Outline().MoveNode(1, true); }},
        {"rename",
         [&] { f.Outline().MyTreeView1Edited(f.Outline().Tree()->currentItem(), "new"); }},
        {"rename command", [&] { f.Outline().Menu_RenameNodeClick(); }},
        {"timestamp", [&] { f.Outline().Menu_TimestampTitleClick(); }},
        {"delete", [&] { f.Outline().Menu_DeleteNodeClick(); }},
        {"undelete", [&] { f.Outline().Menu_UndeleteNodeClick(); }},
        {"drop move", [&] { f.Outline().Menu_MoveChildLastClick(); }},
        {"drop copy", [&] { f.Outline().Menu_CopySiblingAboveClick(); }},
        {"drop attachments", [&] { f.Outline().Menu_DropCopyAttachmentsClick(); }},
        {"sort",
         [&] {
             // Sorting needs an item with subitems, and B has none. This entry comes last, so the
             // commands before it run with B selected.
             f.Outline().Tree()->setCurrentItem(Item(QStringLiteral("A")));
             f.Outline().Menu_SortOutlineClick();
         }},
    };
    for (const auto &[name, command] : commands) {
        SCOPED_TRACE(name);
        prompt_->Clear();
        f.Guarded(command);
        // Exactly one record means that the guard comes before any other question. Deleting, for
        // instance, must not ask for confirmation first.
        ASSERT_EQ(1u, prompt_->Records().size());
        EXPECT_EQ(kGuardText, prompt_->Records()[0].Text);
        EXPECT_EQ(nullptr, TitleEditor());
        EXPECT_EQ(QStringLiteral("A(X) B C"), Tree());
        EXPECT_EQ(QStringLiteral("A(X) B C"), Doc());
    }
}

// The first use of the command opens A's branch at every level, the second folds it again,
// including B inside it.
TEST_F(OutlineOpsTest, ExpandCollapseAndReloadSubitems) {
    Open(QStringLiteral("A(B(C)) D"));
    Select(QStringLiteral("A"));
    QTreeWidgetItem *a = Item(QStringLiteral("A")), *b = Item(QStringLiteral("B"));
    Trigger(form_->Command("Menu_ExpandCollapse"));
    EXPECT_TRUE(a->isExpanded() && b->isExpanded());
    Trigger(form_->Command("Menu_ExpandCollapse"));
    EXPECT_FALSE(a->isExpanded() || b->isExpanded());

    // A folder made behind the tree's back shows after reloading.
    QBX_ENTRY made = form_->Dll().qbx_get_folder(
        form_->Session().Handle(), (kRoot + QStringLiteral("0001\\0009\\")).toUtf8().constData(),
        1);
    ASSERT_NE(nullptr, made);
    // The new folder gets a title through its hint, so it can be told apart in the tree, where it
    // appears as E.
    form_->Dll().qbx_entry_sethint(made, "E");
    a->setExpanded(true);
    Trigger(form_->Command("Menu_ReloadChildren"));
    EXPECT_EQ(QStringLiteral("A(B(C) E) D"), Tree());
    EXPECT_TRUE(a->isExpanded());
    // The pointer is compared, so reloading has to keep A's own node and its selection while the
    // subitems are brought up to date.
    EXPECT_EQ(a, form_->Outline().Tree()->currentItem());
}

// A branch dropped next to an item behind a password the user gets wrong: the
// library's error shows once and nothing moves. A cancelled prompt shows
// nothing; the right password lets the move through.
TEST_F(OutlineOpsTest, DropNextToAProtectedItemShowsTheLibrarysErrorOnce) {
    Open(QStringLiteral("A P C"), {}, [](QBX_DOC doc, const QStringList &paths) {
        TQBX_DllWrapper dll(QM_TEST_LIBQBX);
        ASSERT_TRUE(dll.qbx_set_folderpasswd(doc, paths[1].toUtf8().constData(), "pw"));
    });
    Select(QStringLiteral("A"));
    // The password prompt comes up inside this sequence, so the answer is queued before each call.
    // The menu is hidden and its command triggered separately, as no pointer is involved.
    auto drop = [&] {
        StartItemDrag(QStringLiteral("C"));
        form_->Outline().MyTreeView1DragDrop(TDragKind::Item, Item(QStringLiteral("P")),
                                             Qt::NoModifier, QPoint(10, 10));
        W<QMenu>(*form_, "PopMenu_DropTreeNode")->hide();
        Trigger(form_->Command("Menu_MoveSiblingAbove"));
    };
    prompt_->AnswerPassword(QStringLiteral("wrong"));
    drop();
    const auto errors = prompt_->RecordsOf(TPromptKind::ErrorDialog);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("TFolderEntry.IncorrectPasswd", errors[0].Error.Id);
    EXPECT_EQ("Incorrect folder password !", errors[0].Error.Msg);
    EXPECT_EQ(2u, prompt_->Records().size()); // the password prompt and the error
    EXPECT_EQ(QStringLiteral("A P C"), Tree());
    EXPECT_EQ(QStringLiteral("A P C"), Doc());

    prompt_->Clear();
    prompt_->CancelPassword();
    drop();
    // The prompt alone: cancelling is the user's own decision and is not reported as an error.
    ASSERT_EQ(1u, prompt_->Records().size());
    EXPECT_EQ(TPromptKind::Password, prompt_->Records()[0].Kind);
    EXPECT_EQ(QStringLiteral("A P C"), Tree());
    EXPECT_EQ(QStringLiteral("A P C"), Doc());

    prompt_->Clear();
    prompt_->AnswerPassword(QStringLiteral("pw"));
    drop();
    // A correct password leaves only the prompt in the records, and the move goes on: C lands
    // above P.
    EXPECT_EQ(1u, prompt_->Records().size());
    EXPECT_EQ(QStringLiteral("A C P"), Tree());
    EXPECT_EQ(QStringLiteral("A C P"), Doc());
}

// The item's folder went behind the tree's back (another program, a damaged
// document): the library has no record for a missing folder, so the commands
// stop with nothing to say, before they change anything.
TEST_F(OutlineOpsTest, CommandsOnAnItemWhoseFolderVanishedStopWithoutAWord) {
    Open(QStringLiteral("A B(X) C"));
    Select(QStringLiteral("B"));
    QBX_DOC doc = form_->Session().Handle();
    // Renames the folder through the library, past the window. B's node still holds the name 0002,
    // so the path built from it leads nowhere.
    ASSERT_TRUE(form_->Dll().qbx_rename(doc, (kRoot + QStringLiteral("0002")).toUtf8().constData(),
                                        "0009"));
    const QString names = QStringLiteral("0001 0009(0003) 0004");
    ASSERT_EQ(names, Doc(true));
    for (const char *id : {"Menu_SiblingBelow", "Menu_SiblingAbove", "Menu_SortOutline"}) {
        SCOPED_TRACE(id);
        Trigger(form_->Command(id));
        // For the sort command this also means that its dialog was not opened, since a dialog
        // would have left a record.
        EXPECT_TRUE(prompt_->Records().empty());
        prompt_->Clear();
    }
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger(form_->Command("Menu_DeleteNode"));
    // Deletion asks before it touches the folder, so the question still appears. The missing
    // folder is noticed after the answer, and no error dialog follows.
    ASSERT_EQ(1u, prompt_->Records().size()); // the question only
    EXPECT_EQ(TPromptKind::Message, prompt_->Records()[0].Kind);
    EXPECT_EQ(QStringLiteral("A B(X) C"), Tree());
    EXPECT_EQ(Item(QStringLiteral("B")), form_->Outline().Tree()->currentItem());
    // Read with removed folders included: no name carries a "-", so nothing was marked, and the
    // renamed folder is where it was.
    EXPECT_EQ(names, Doc(true, true));
}
