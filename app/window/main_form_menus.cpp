// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own commands (documents, views, configuration, help, the tray)
// with their rules, and the menus, assembled from every controller's commands.
// A command whose handler is not built yet stays disabled.
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>

#include "about_controller.h"
#include "app_exception.h"
#include "app_icons.h"
#include "attachments_controller.h"
#include "browser_controller.h"
#include "editor_controller.h"
#include "find_controller.h"
#include "main_form.h"

// One row per command: id, caption, key, hint, the rule that enables it and the handler;
// the toolbar buttons beside the commands they run.
void TMainForm::DeclareCommands() {
    TCommandTable &t = *commands_;
    // The table keeps these rules and they are asked again later, as Btn_Delete's own rule does
    // with del->Rule(), so each reads the session at that moment and not at declaration.
    auto doc = [this] { return session_->IsOpen(); };
    auto editable = [this] { return session_->Editable(); };
    auto always = [] { return true; };
    // File.
    t.Add("Menu_NewDoc", "&New ...", QKeySequence("Ctrl+N"), "New|Create a new document", always,
          [this] { Menu_NewDocClick(); });
    t.Add("Menu_OpenDoc", "&Open ...", QKeySequence("Ctrl+O"), "Open|Open an existing document",
          always, [this] { Menu_OpenDocClick(); });
    t.Add("Menu_Reopen", "&Reopen", {}, {}, always);
    t.Add("Menu_CloseDoc", "&Close", QKeySequence("Ctrl+Q"), "Close|Close the document", doc,
          [this] { Menu_CloseDocClick(); });
    t.Add("Menu_SaveDoc", "&Save", QKeySequence("Ctrl+S"), "Save|Save the document", editable,
          [this] { Menu_SaveDocClick(); });
    t.Add("Menu_SaveMinimize", "Save && Minimize", QKeySequence("Ctrl+M"),
          "Minimize|Save the document and minimize", editable,
          [this] { Menu_SaveMinimizeClick(); });
    // This command is hidden, yet the row is needed: BuildMenus places the id and asserts that it
    // exists.
    t.Add("Menu_Print", "&Print ...", QKeySequence("Ctrl+P"))->setVisible(false);
    t.Add("Menu_Exit", "E&xit", {}, "Exit|Close the program", always, [this] { Menu_ExitClick(); });
    // The toolbar's Delete deletes what has the focus; so far only the outline's branch.
    t.AddButtonCommand(
        "Btn_Delete", AppIcons::ToolIcon("delete"), "Delete", "Delete|Delete the selection",
        [this] {
            // For the tree, the outline's own delete command decides. Built is tested before Rule,
            // so the rule is asked only for a command that is marked as built.
            const TCommand *del = outline_->Commands().Find("Menu_DeleteNode");
            QWidget *focus = QApplication::focusWidget();
            QTextEdit *editor = editor_->Editor();
            // The session must be editable, and the focus then picks the second test. With the
            // editor focused, a caret without a selection gives false, while three selected
            // characters in a writable editor give true. Focus in neither the tree nor the editor
            // gives false.
            return session_->Editable() &&
                   ((focus == outline_->Tree() && del->Built && del->Rule()) ||
                    (focus == editor && !editor->isReadOnly() &&
                     editor->textCursor().hasSelection()));
        },
        [this] {
            // Toolbar buttons take no focus when clicked, so the focus still tells what to delete.
            // It is asked afresh here, and with the focus elsewhere nothing happens.
            QWidget *focus = QApplication::focusWidget();
            if (focus == outline_->Tree())
                outline_->Menu_DeleteNodeClick();
            else if (focus == editor_->Editor())
                editor_->Menu_EditorClearClick();
        });
    // Tools: the views.
    t.Add("Menu_ShowOutline", "Show outline view", QKeySequence("Ctrl+0"), {}, always, [this] {
         Menu_ShowOutlineClick();
     })->setCheckable(true);
    t.Add("Menu_ShowAttachments", "Show attachment view", QKeySequence("Ctrl+9"), {}, always,
          [this] { Menu_ShowAttachmentsClick(); })
        ->setCheckable(true);
    t.Add("Menu_ShowFoundList", "Show found list view", QKeySequence("Ctrl+8"), {}, always, [this] {
         Menu_ShowFoundListClick();
     })->setCheckable(true);
    t.Add("Menu_ShowRTFEditor", "Show RTF editor", QKeySequence("Ctrl+7"), {}, always, [this] {
         Menu_ShowRTFEditorClick();
     })->setCheckable(true);
    // Tools: the configuration.
    t.Add("Menu_Options", "Options ...", {}, {}, always, [this] { Menu_OptionsClick(); });
    t.Add("Menu_SaveConfig", "Save configuration", {}, {}, always,
          [this] { Menu_SaveConfigClick(); });
    t.Add("Menu_ReloadConfig", "Reload configuration", {}, {}, always,
          [this] { Menu_ReloadConfigClick(); });
    // Help: the example document (the rest of the menu is the about controller's).
    t.Add("Menu_LoadExample", "View example document", {}, {}, always,
          [this] { Menu_LoadExampleClick(); });
    // Tray.
    t.Add("Menu_TrayShowHide", "&Show or Hide Window", {}, {}, always,
          [this] { ToggleWindowVisible(); });
    t.Add("Menu_TrayAbout", "&About ...", {}, {}, always, [this] { about_->Menu_AboutClick(); });
    t.Add("Menu_TrayExit", "&Exit", {}, {}, always, [this] { Menu_ExitClick(); });

    // The main toolbar's buttons of these commands, and the panes' hide buttons.
    auto button = [&](const char *id, const char *glyph, const char *caption, const char *hint) {
        t.AddButton(id, AppIcons::ToolIcon(glyph), caption, hint, {});
    };
    // A button shares its command's id but is a separate action: Menu_SaveMinimize reads Save &
    // Minimize in the menu and Minimize on the toolbar. Button() and Command() tell the two apart.
    button("Menu_NewDoc", "new", "New", "New|Create a new document");
    button("Menu_OpenDoc", "open", "Open", "Open|Open an existing document");
    button("Menu_SaveDoc", "save", "Save", "Save|Save the document");
    button("Menu_ShowRTFEditor", "edit", "Edit", "Edit|Show the rich text editor");
    button("Menu_SaveMinimize", "savemin", "Minimize", "Minimize|Save the document and minimize");
    button("Menu_CloseDoc", "close", "Close", "Close|Close the document");
    button("Menu_ShowOutline", "hide", "Hide outline", "Hide|Hide the outline view");
    button("Menu_ShowAttachments", "hide", "Hide attachments", "Hide|Hide the attachment view");
    button("Menu_ShowFoundList", "hide", "Hide found list", "Hide|Hide the found list");

    // Menu_Reopen has no handler because it only opens its submenu, and a command without a
    // handler stays disabled. Marking it as built lets its rule enable it.
    t.MarkBuilt("Menu_Reopen");

    // The editor and the browser take turns: one check mark in the menu, one
    // pressed button on the toolbar.
    auto *menuRadio = new QActionGroup(this);
    // Two groups are needed because a QActionGroup lets only one of its actions be checked. The
    // menu entry and the button of one view must be checked together, and in a single group one
    // would clear the other.
    auto *buttonRadio = new QActionGroup(this);
    const TCommandTable &browser = browser_->Commands();
    menuRadio->addAction(t.Action("Menu_ShowRTFEditor"));
    menuRadio->addAction(browser.Action("Menu_ShowWebBrowser"));
    t.Button("Menu_ShowRTFEditor")->setCheckable(true);
    buttonRadio->addAction(t.Button("Menu_ShowRTFEditor"));
    buttonRadio->addAction(browser.Button("Menu_ShowWebBrowser"));
    t.Action("Menu_ShowRTFEditor")->setChecked(true);
    t.Button("Menu_ShowRTFEditor")->setChecked(true);
}

// Creates the window's own popup menus first and then the bar that shows them. The ids come from
// the controllers' tables as well as from the window's, so all of them must be declared before
// this runs.
void TMainForm::BuildMenus() {
    // Places the commands by identity; null is a separator.
    auto add = [this](QMenu *m, std::initializer_list<const char *> ids) {
        for (const char *id : ids) {
            if (!id) {
                m->addSeparator();
                continue;
            }
            QAction *a = Command(QString::fromLatin1(id));
            Q_ASSERT(a);
            m->addAction(a);
        }
    };
    // The object name is what PopupMenu searches for, and having the window as parent puts the
    // menu within reach of that search and settles who deletes it.
    auto menu = [this](const char *caption, const char *name) {
        auto *m = new QMenu(QString::fromLatin1(caption), this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // File.
    PopMenu_File = menu("&File", "PopMenu_File");
    add(PopMenu_File, {"Menu_NewDoc", "Menu_OpenDoc"});
    PopMenu_Reopen = menu("&Reopen", "PopMenu_Reopen");
    QAction *reopen = Command(QStringLiteral("Menu_Reopen"));
    reopen->setMenu(PopMenu_Reopen);
    // Runs just before each showing, whether the list opens under File or from the arrow of the
    // toolbar's Open button.
    connect(PopMenu_Reopen, &QMenu::aboutToShow, this,
            [this] { Guarded([this] { PopMenu_ReopenPopup(); }); });
    add(PopMenu_File,
        {"Menu_Reopen", "Menu_CloseDoc", nullptr, "Menu_SaveDoc", "Menu_SaveMirror",
         "Menu_SaveMinimize", nullptr, "Menu_LockFile", "Menu_UnlockFile", "Menu_DocPasswd",
         "Menu_DocPackOptions", "Menu_DocProperty", "Menu_Print", nullptr, "Menu_Exit"});

    // Outline.
    PopMenu_Outline = menu("&Outline", "PopMenu_Outline");
    add(PopMenu_Outline, {"Menu_NewSub", "Menu_SiblingAbove", "Menu_SiblingBelow"});
    add(PopMenu_Outline->addMenu(QStringLiteral("Move item")),
        {"Menu_MoveNodeUp", "Menu_MoveNodeDown", "Menu_MoveNodeLeft", "Menu_MoveNodeRight"});
    add(PopMenu_Outline,
        {"Menu_RenameNode", "Menu_DeleteNode", "Menu_UndeleteNode", "Menu_SortOutline", nullptr,
         "Menu_Find", "Menu_FindNext", "Menu_FindPrev", nullptr});
    add(PopMenu_Outline->addMenu(QStringLiteral("&Import from")),
        {"Menu_ImportTreeBranch", "Menu_ImportFromWinFolder", "Menu_ImportCDROMIndexes",
         "Menu_ImportBookmarksIE", "Menu_ImportBookmarksFile"});
    add(PopMenu_Outline->addMenu(QStringLiteral("&Export branch to")),
        {"Menu_ExportTreeBranch", "Menu_ExportToText", "Menu_ExportToHTML"});
    PopMenu_Outline->addSeparator();
    add(PopMenu_Outline->addMenu(QStringLiteral("Utilities")),
        {"Menu_ExpandCollapse", "Menu_ReloadChildren", "Menu_TimestampTitle", "Menu_NodePasswd"});

    // Tools.
    PopMenu_Tools = menu("Too&ls", "PopMenu_Tools");
    add(PopMenu_Tools,
        {"Menu_ShowOutline", "Menu_ShowAttachments", "Menu_ShowFoundList", "Menu_ShowRTFEditor",
         "Menu_ShowWebBrowser", "Menu_AdvancedUndelete", nullptr, "Menu_EmptyRecycleBin",
         "Menu_OptimizeForSize", nullptr, "Menu_Options", "Menu_SaveConfig", "Menu_ReloadConfig"});

    // Help.
    PopMenu_Help = menu("&Help", "PopMenu_Help");
    add(PopMenu_Help,
        {"Menu_UsersGuide", "Menu_RevisionHistory", "Menu_LoadExample", nullptr,
         "Menu_EmailSupport", "Menu_Feedback", "Menu_Recommend", nullptr, "Menu_MailingList",
         "Menu_Website", "Menu_CheckVersion", nullptr, "Menu_About"});

    // Tray.
    PopMenu_SysTray = menu("", "PopMenu_SysTray");
    add(PopMenu_SysTray, {"Menu_TrayShowHide", "Menu_TrayAbout", nullptr, "Menu_TrayExit"});

    // The menu bar: six buttons with their popups, in this order.
    ToolBar_MainMenu = new QMenuBar(this);
    ToolBar_MainMenu->setObjectName(QStringLiteral("ToolBar_MainMenu"));
    // A native menu bar would leave the window for the desktop's global bar on systems that have
    // one, such as macOS, and its band would stay empty.
    ToolBar_MainMenu->setNativeMenuBar(false);
    for (QMenu *m : {PopMenu_File, PopMenu_Outline, editor_->Menu(), attachments_->Menu(),
                     PopMenu_Tools, PopMenu_Help}) {
        QAction *button = ToolBar_MainMenu->addMenu(m);
        // Read before push_back, the size equals the place the entry will get: File is 0 and Help
        // is 5. The lambda below copies the number.
        int index = int(MenuButtons.size());
        MenuButtons.push_back({button, m});
        // aboutToShow fires however a menu is opened, so opening one of these as a context menu
        // sets the index too. Refreshing here brings the entries up to date just before they
        // appear.
        connect(m, &QMenu::aboutToShow, this, [this, index] {
            ActiveMenuButton = index;
            UpdateMenuEnabling();
        });
        connect(m, &QMenu::aboutToHide, this, [this] { ActiveMenuButton = -1; });
    }
    // The tray menu is not in MenuButtons, so it needs its own refresh and leaves ActiveMenuButton
    // alone.
    connect(PopMenu_SysTray, &QMenu::aboutToShow, this, &TMainForm::UpdateMenuEnabling);
}

// Opens a menu of the bar by its place in MenuButtons, 0 to 5 once BuildMenus has run. Any other
// index, or an entry without a button or popup, throws EAppException.
void TMainForm::MenuButtonPopup(int index) {
    if (index < 0 || index >= int(MenuButtons.size()) || !MenuButtons[index].Button ||
        !MenuButtons[index].Popup)
        throw EAppException("Mainmenu based on IE4/CoolBar errors.");
    ToolBar_MainMenu->setActiveAction(MenuButtons[index].Button);
}

// The name is an object name, searched among all the window's descendants. An unknown name does
// nothing, and popup() returns at once without waiting for a choice.
void TMainForm::PopupMenu(const QString &name, const QPoint &globalPos) {
    if (QMenu *m = findChild<QMenu *>(name)) m->popup(globalPos);
}

// Refreshes the window's table, then each controller's commands, then the check marks of the three
// panes. It reads the panes, so BuildFrame must have created them before the first call.
void TMainForm::UpdateMenuEnabling() {
    commands_->Refresh();
    for (TFeatureController *c : controllers_)
        c->RefreshCommands();
    // isVisibleTo(this) asks whether the pane would show if the window did. isVisible() would be
    // false for all three while the window is hidden in the tray, and opening the tray menu just
    // then would clear the marks.
    commands_->Action("Menu_ShowOutline")->setChecked(Panel_LeftArea->isVisibleTo(this));
    commands_->Action("Menu_ShowAttachments")->setChecked(Panel_AttachmentArea->isVisibleTo(this));
    commands_->Action("Menu_ShowFoundList")->setChecked(Panel_FoundList->isVisibleTo(this));
}
