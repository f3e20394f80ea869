// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window's commands as one table: identities, keys and enable rules,
// checked across the window and every feature controller.
#include "app_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QTextEdit>

#include <map>
#include <set>

using qmapptest::AppTest;

namespace {

// Every command of the window, with the table it belongs to.
std::vector<const TCommand *> AllCommands(TMainForm &form) {
    std::vector<const TCommand *> all;
    for (const TCommandTable *t : form.CommandTables())
        for (const TCommand &c : t->Commands())
            all.push_back(&c);
    return all;
}

} // namespace

// A handler given with the declaration builds the command at once: it is
// enabled before any idle pass and runs through the table's guard, from its
// entry and from a button added afterwards. A command declared without one
// stays off whatever its rule says.
TEST(CommandTable, AddWithAHandlerBuildsTheCommandAtOnce) {
    QObject owner;
    int guarded = 0;
    QStringList ran;
    TCommandTable t(&owner, [&](const std::function<void()> &f) {
        ++guarded;
        f();
    });
    auto yes = [] { return true; };
    QAction *built = t.Add("Menu_Built", "Built", {}, {}, yes, [&] { ran << "built"; });
    QAction *declared = t.Add("Menu_Declared", "Declared", {}, {}, yes);
    QAction *tool =
        t.AddButtonCommand("Btn_Tool", QIcon(), "Tool", {}, yes, [&] { ran << "tool"; });
    QAction *refused = t.Add(
        "Menu_Refused", "Refused", {}, {}, [] { return false; }, [&] { ran << "refused"; });
    EXPECT_TRUE(t.Find("Menu_Built")->Built);
    EXPECT_TRUE(built->isEnabled());
    EXPECT_TRUE(tool->isEnabled());
    EXPECT_FALSE(t.Find("Menu_Declared")->Built);
    EXPECT_FALSE(declared->isEnabled());
    QAction *button = t.AddButton("Menu_Built", QIcon(), "Built", {}, {});
    EXPECT_TRUE(button->isEnabled());

    built->trigger();
    button->trigger();
    tool->trigger();
    declared->trigger();
    EXPECT_EQ(QStringList({"built", "built", "tool"}), ran);
    EXPECT_EQ(3, guarded);

    t.Refresh();
    EXPECT_TRUE(built->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(declared->isEnabled());
    EXPECT_FALSE(refused->isEnabled());
    // Bound later, the declared one is built from then on.
    t.Bind("Menu_Declared", [&] { ran << "declared"; });
    t.Refresh();
    ASSERT_TRUE(declared->isEnabled());
    declared->trigger();
    EXPECT_EQ(QStringLiteral("declared"), ran.back());
}

class CommandTableTest : public AppTest {
  protected:
    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
};

TEST_F(CommandTableTest, EveryCommandHasOneIdentityThatFindsIt) {
    auto form = StartSecondTime();
    std::set<QString> seen;
    for (const TCommand *c : AllCommands(*form)) {
        EXPECT_TRUE(seen.insert(c->Id).second) << "declared twice: " << c->Id.toStdString();
        EXPECT_EQ(c->Action, form->Command(c->Id)) << c->Id.toStdString();
        EXPECT_EQ(c->Id, c->Action->objectName());
        if (c->Button) {
            EXPECT_EQ(c->Button, form->Button(c->Id));
        }
    }
    EXPECT_GT(seen.size(), 100u);
    EXPECT_EQ(nullptr, form->Command(QStringLiteral("Menu_NoSuchCommand")));
}

// A window-wide key acts everywhere, so it may not appear in any other place;
// keys local to the outline or the editor may repeat across those two.
TEST_F(CommandTableTest, NoTwoCommandsShareAKeyInOnePlace) {
    auto form = StartSecondTime();
    std::map<std::pair<QString, QString>, QString> taken; // (place, key) -> id
    std::map<QString, QString> windowKeys;                // key -> id
    std::vector<std::pair<QString, QString>> localKeys;   // (key, id)
    for (const TCommand *c : AllCommands(*form)) {
        for (const QKeySequence &k : c->Action->shortcuts()) {
            const QString key = k.toString();
            auto [it, fresh] = taken.emplace(std::pair{c->Place, key}, c->Id);
            EXPECT_TRUE(fresh) << key.toStdString() << " in " << c->Place.toStdString() << ": "
                               << it->second.toStdString() << " and " << c->Id.toStdString();
            if (c->Place == QLatin1String("window"))
                windowKeys.emplace(key, c->Id);
            else
                localKeys.emplace_back(key, c->Id);
        }
    }
    for (const auto &[key, id] : localKeys)
        EXPECT_EQ(0u, windowKeys.count(key)) << key.toStdString() << ": " << id.toStdString()
                                             << " and " << windowKeys[key].toStdString();
    // The two places that share keys on purpose.
    EXPECT_EQ(QStringLiteral("Menu_TimestampTitle"),
              (taken[{QStringLiteral("outline"), QStringLiteral("Ctrl+T")}]));
    EXPECT_EQ(QStringLiteral("Menu_EditorInsDateTime"),
              (taken[{QStringLiteral("editor"), QStringLiteral("Ctrl+T")}]));
    // The editor's Ctrl+I leaves the attachment list's as it is.
    EXPECT_EQ(QStringLiteral("Btn_FontItalic"),
              (taken[{QStringLiteral("editor"), QStringLiteral("Ctrl+I")}]));
    EXPECT_EQ(QStringLiteral("Menu_InvertFileSelection"),
              (taken[{QStringLiteral("attachments"), QStringLiteral("Ctrl+I")}]));
    EXPECT_EQ(QStringLiteral("Menu_SeekNextFound"),
              (taken[{QStringLiteral("found list"), QStringLiteral("Alt+Down")}]));
}

// The rule of every command (and of every button with a rule of its own) in
// three states: no document; a read-only document with an item selected; an
// editable document with an item selected. The outline is A (with a subitem)
// above B, A selected; the attachment pane is shown and A has no files; no
// text is selected in the editor and nothing has the focus.
TEST_F(CommandTableTest, EnableRulesFollowTheDocumentState) {
    struct Row {
        const char *Id;
        bool NoDoc, ReadOnly, Editable;
    };
    static const Row rows[] = {
        // The window: documents, views, configuration, help, tray.
        {"Menu_NewDoc", 1, 1, 1},
        {"Menu_OpenDoc", 1, 1, 1},
        {"Menu_Reopen", 1, 1, 1},
        {"Menu_CloseDoc", 0, 1, 1},
        {"Menu_SaveDoc", 0, 0, 1},
        {"Menu_SaveMinimize", 0, 0, 1},
        {"Menu_Print", 1, 1, 1},
        {"Menu_Exit", 1, 1, 1},
        {"Btn_Delete", 0, 0, 0},
        {"Menu_ShowOutline", 1, 1, 1},
        {"Menu_ShowAttachments", 1, 1, 1},
        {"Menu_ShowFoundList", 1, 1, 1},
        {"Menu_ShowRTFEditor", 1, 1, 1},
        {"Menu_Options", 1, 1, 1},
        {"Menu_SaveConfig", 1, 1, 1},
        {"Menu_ReloadConfig", 1, 1, 1},
        {"Menu_UsersGuide", 0, 0, 0}, // no guide beside the program in the test folder
        {"Menu_RevisionHistory", 0, 0, 0},
        {"Menu_LoadExample", 1, 1, 1},
        {"Menu_EmailSupport", 1, 1, 1},
        {"Menu_Feedback", 1, 1, 1},
        {"Menu_Recommend", 1, 1, 1},
        {"Menu_MailingList", 1, 1, 1},
        {"Menu_Website", 1, 1, 1},
        {"Menu_CheckVersion", 1, 1, 1},
        {"Menu_About", 1, 1, 1},
        {"Menu_TrayShowHide", 1, 1, 1},
        {"Menu_TrayAbout", 1, 1, 1},
        {"Menu_TrayExit", 1, 1, 1},
        // The outline.
        {"Menu_NewSub", 0, 0, 1},
        {"Menu_SiblingAbove", 0, 0, 1},
        {"Menu_SiblingBelow", 0, 0, 1},
        {"Menu_MoveNodeUp", 0, 0, 0},
        {"Menu_MoveNodeDown", 0, 0, 1},
        {"Menu_MoveNodeLeft", 0, 0, 0},
        {"Menu_MoveNodeRight", 0, 0, 0},
        {"Menu_RenameNode", 0, 0, 1},
        {"Menu_DeleteNode", 0, 0, 1},
        {"Menu_UndeleteNode", 0, 0, 0},
        {"Menu_SortOutline", 0, 0, 1},
        {"Menu_ExpandCollapse", 0, 1, 1},
        {"Menu_ReloadChildren", 0, 1, 1},
        {"Menu_TimestampTitle", 0, 0, 1},
        {"Menu_AdvancedUndelete", 1, 1, 1},
        {"Menu_MoveSiblingAbove", 1, 1, 1},
        {"Menu_MoveSiblingBelow", 1, 1, 1},
        {"Menu_MoveChildFirst", 1, 1, 1},
        {"Menu_MoveChildLast", 1, 1, 1},
        {"Menu_CopySiblingAbove", 1, 1, 1},
        {"Menu_CopySiblingBelow", 1, 1, 1},
        {"Menu_CopyChildFirst", 1, 1, 1},
        {"Menu_CopyChildLast", 1, 1, 1},
        {"Menu_DropTreeCancel", 1, 1, 1},
        {"Menu_DropMoveAttachments", 1, 1, 1},
        {"Menu_DropCopyAttachments", 1, 1, 1},
        {"Menu_DropListCancel", 1, 1, 1},
        // The editor.
        {"Menu_EditorFont", 0, 0, 1},
        {"Menu_EditorParagraph", 0, 0, 1},
        {"Menu_EditorUndo", 0, 0, 0},
        {"Menu_EditorRedo", 0, 0, 0},
        {"Menu_EditorCut", 0, 0, 0},
        {"Menu_EditorCopy", 0, 0, 0},
        {"Menu_EditorPaste", 0, 0, 1},
        {"Menu_EditorPasteEspical", 0, 0, 1},
        {"Menu_EditorClear", 0, 0, 0},
        {"Menu_EditorSelectAll", 0, 1, 1},
        {"Menu_EditorInsTab", 0, 0, 1},
        {"Menu_EditorInsDateTime", 0, 0, 1},
        {"Menu_EditorInsHorizontalLine", 0, 0, 1},
        {"Menu_EditorInsFileLinks", 0, 0, 1},
        {"Menu_EditorInsFolderLink", 0, 0, 1},
        {"Menu_EditorInsTextFile", 0, 0, 1},
        {"Menu_InsObj", 0, 0, 1},
        {"Menu_EditorRemoveSpecial", 0, 0, 0},
        {"Menu_EditorUnixToDos", 0, 0, 0},
        {"Menu_OpenAsURL", 0, 0, 0},
        {"Menu_CopyToCaption", 0, 0, 0},
        {"Menu_SaveToTextFile", 0, 1, 1},
        {"Menu_LoadTextFile", 0, 0, 1},
        {"Btn_FontColor", 0, 0, 1},
        {"Btn_FontBold", 0, 0, 1},
        {"Btn_FontItalic", 0, 0, 1},
        {"Btn_FontUnderline", 0, 0, 1},
        {"Btn_FontStrikeOut", 0, 0, 1},
        {"Btn_FontSuperscript", 0, 0, 1},
        {"Btn_FontSubscript", 0, 0, 1},
        {"Btn_AlignLeft", 0, 0, 1},
        {"Btn_AlignCenter", 0, 0, 1},
        {"Btn_AlignRight", 0, 0, 1},
        {"Btn_FontColorDropdown", 0, 1, 1},
        {"CBox_FontNameDropdown", 0, 1, 1},
        {"CBox_FontSizeDropdown", 0, 1, 1},
        {"Menu_OpenURLInplace", 1, 1, 1},
        {"Menu_OpenURLNewWin", 1, 1, 1},
        {"Menu_CopyURL", 1, 1, 1},
        {"Menu_CancelURL", 1, 1, 1},
        // The attachments.
        {"Menu_ViewStyleIcons", 0, 1, 1},
        {"Menu_ViewStyleSmallIcons", 0, 1, 1},
        {"Menu_ViewStyleList", 0, 1, 1},
        {"Menu_ViewStyleDetails", 0, 1, 1},
        {"Menu_RefreshFiles", 0, 1, 1},
        {"Menu_NewAttachment", 0, 0, 1},
        {"Menu_AddAttachments", 0, 0, 1},
        {"Menu_AddShortcuts", 0, 0, 1},
        {"Menu_RenameAttachment", 0, 0, 0},
        {"Menu_DeleteAttachments", 0, 0, 0},
        {"Menu_UndeleteAttachments", 0, 0, 0},
        {"Menu_AttachmentComment", 0, 0, 0},
        {"Menu_SelectAllFiles", 0, 0, 0},
        {"Menu_InvertFileSelection", 0, 0, 0},
        {"Menu_OpenAttachmentsDefault", 0, 0, 0},
        {"Menu_BrowseWebPageInplace", 0, 0, 0},
        {"Menu_OpenWithEditor", 0, 0, 0},
        {"Menu_OpenAttachments", 0, 0, 0},
        {"Menu_ExportAttachments", 0, 0, 0},
        // Find.
        {"Menu_Find", 0, 1, 1},
        {"Menu_FindNext", 0, 1, 1},
        {"Menu_FindPrev", 0, 1, 1},
        {"Menu_FoundListGo", 0, 0, 0},
        {"Menu_SeekPrevFound", 0, 0, 0},
        {"Menu_SeekNextFound", 0, 0, 0},
        {"Menu_FoundListClear", 0, 0, 0},
        // Import and export.
        {"Menu_ImportTreeBranch", 0, 0, 1},
        {"Menu_ImportFromWinFolder", 0, 0, 1},
        {"Menu_ImportCDROMIndexes", 0, 0, 1},
        {"Menu_ImportBookmarksIE", 0, 0, 1},
        {"Menu_ImportBookmarksFile", 0, 0, 1},
        {"Menu_ExportTreeBranch", 0, 1, 1},
        {"Menu_ExportToText", 0, 1, 1},
        {"Menu_ExportToHTML", 0, 1, 1},
        // The browser.
        {"Menu_ShowWebBrowser", 1, 1, 1},
        // Protection.
        {"Menu_SaveMirror", 0, 1, 1},
        {"Menu_LockFile", 0, 0, 1},
        {"Menu_UnlockFile", 0, 0, 0},
        {"Menu_DocPasswd", 0, 0, 1},
        {"Menu_DocPackOptions", 0, 0, 1},
        {"Menu_DocProperty", 0, 1, 1},
        {"Menu_NodePasswd", 0, 0, 1},
        {"Menu_EmptyRecycleBin", 0, 0, 1},
        {"Menu_OptimizeForSize", 0, 0, 1},
    };
    // The buttons whose rule differs from their command's.
    static const Row buttons[] = {
        {"Menu_NewAttachment", 0, 0, 1},   {"Menu_AddAttachments", 0, 0, 1},
        {"Menu_AddShortcuts", 0, 0, 1},    {"Menu_ExportAttachments", 0, 0, 0},
        {"Menu_OpenAttachments", 0, 0, 0}, {"Menu_EditorCut", 0, 0, 0},
        {"Menu_EditorCopy", 0, 0, 0},      {"Menu_EditorUndo", 0, 0, 0},
        {"Menu_EditorRedo", 0, 0, 0},
    };

    const QString path = Path(QStringLiteral("rules.qmf"));
    MakeDocument(dll_, path, {"000a\\", "000a\\0001\\", "000b\\"});
    auto form = StartSecondTime();
    QAction *unbuilt = form->Command(QStringLiteral("Menu_Print"));

    auto rule = [&](const char *id, bool button) {
        const TCommand *c = nullptr;
        for (const TCommandTable *t : form->CommandTables())
            if ((c = t->Find(QString::fromLatin1(id)))) break;
        EXPECT_NE(nullptr, c) << id;
        if (!c) return false;
        const TEnableRule &r = button && c->ButtonRule ? c->ButtonRule : c->Rule;
        return !r || r();
    };
    auto check = [&](const char *state, bool Row::*want) {
        form->Editor().Editor()->setFocus(); // nothing the toolbar's Delete acts on
        form->IdleUpdate();
        for (const Row &r : rows)
            EXPECT_EQ(r.*want, rule(r.Id, false)) << state << ": " << r.Id;
        for (const Row &r : buttons)
            EXPECT_EQ(r.*want, rule(r.Id, true)) << state << ": button of " << r.Id;
    };
    auto selectFirst = [&] {
        QTreeWidgetItem *a = form->Outline().Tree()->topLevelItem(0);
        ASSERT_NE(nullptr, a);
        form->Outline().Tree()->setCurrentItem(a);
        ASSERT_EQ(a, form->Outline().CurrentItem());
        // An item without files hides the pane by default: the user shows it.
        form->ShowAttachments(true);
    };

    // Something to paste, so that the paste entries follow the document.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    check("no document", &Row::NoDoc);
    ASSERT_TRUE(form->OpenDocument(path, true));
    selectFirst();
    check("read-only", &Row::ReadOnly);
    ASSERT_TRUE(form->OpenDocument(path, false));
    selectFirst();
    check("editable", &Row::Editable);
    // With nothing on the clipboard there is nothing to paste.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(rule("Menu_EditorPaste", false));
    EXPECT_FALSE(rule("Menu_EditorPasteEspical", false));
    // An enabled entry is a built one whose rule holds: a rule that holds does
    // not enable a command that is not built yet.
    EXPECT_TRUE(rule("Menu_Print", false));
    EXPECT_FALSE(unbuilt->isEnabled());
    EXPECT_TRUE(form->Command(QStringLiteral("Menu_SaveDoc"))->isEnabled());

    // Every command is in the table above: a new one comes with its row.
    std::set<QString> listed;
    for (const Row &r : rows)
        listed.insert(QString::fromLatin1(r.Id));
    for (const TCommand *c : AllCommands(*form))
        EXPECT_EQ(1u, listed.count(c->Id)) << "no row for " << c->Id.toStdString();
}
