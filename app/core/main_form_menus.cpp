// The six menus of the menu bar, the tray menu and the found-list menu, with
// their captions, shortcuts and hints, and the rules that enable their entries.
// An entry whose command is not built yet stays disabled.
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>

#include "app_exception.h"
#include "app_paths.h"
#include "frame_logic.h"
#include "main_form.h"
#include "my_tree_view.h"

namespace {

// Name of the dynamic property that marks a command as having a handler. Bind sets it and IsBuilt
// reads it. An unknown property name reads as false without any error, so both sides must use this
// constant.
constexpr char kBuilt[] = "qmBuilt";

} // namespace

// Makes an action that belongs to the window and not to a menu or toolbar, so the same action can
// be put in several places. With an empty hint the tooltip is left alone, and Qt then uses the
// caption.
QAction *TMainForm::NewAction(const QString &caption, const QString &hint) {
    auto *a = new QAction(caption, this);
    if (!hint.isEmpty()) {
        a->setToolTip(FrameLogic::ShortHint(hint));
        a->setStatusTip(FrameLogic::LongHint(hint));
    }
    a->setEnabled(false); // until its command is bound
    return a;
}

// Creates an action and appends it to menu, so the order of the calls in BuildMenus is the order
// of the entries. A shortcut set here has Qt's default context, the whole window, until
// LocalShortcuts narrows it.
QAction *TMainForm::AddCommand(QMenu *menu, const QString &caption, const QKeySequence &shortcut,
                               const QString &hint) {
    QAction *a = NewAction(caption, hint);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    menu->addAction(a);
    return a;
}

// False for null and for an object without the mark, since a missing property gives an invalid
// value that converts to false.
bool TMainForm::IsBuilt(const QObject *command) {
    return command && command->property(kBuilt).toBool();
}

// Connects a handler of the form, runs it inside Guarded, and marks the action as built. The
// lambda holds a copy of the handler because it outlives this call. Bind an action only once: a
// second call adds a second connection, and one click would run both.
void TMainForm::Bind(QAction *action, void (TMainForm::*handler)()) {
    connect(action, &QAction::triggered, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
    action->setProperty(kBuilt, true);
    // Enabled at once, without asking its rule; the rule takes effect at the next
    // UpdateMenuEnabling. An action that has no rule keeps this state until other code changes it.
    action->setEnabled(true);
}

// The same for any callable, for commands that need an argument or captured values. The connection
// keeps its own copy of the function.
void TMainForm::Bind(QAction *action, std::function<void()> command) {
    connect(action, &QAction::triggered, this, [this, command] { Guarded(command); });
    action->setProperty(kBuilt, true);
    action->setEnabled(true);
}

// Takes a QObject because actions and widgets have no common setEnabled; the casts pick the right
// one. The mark overrides the request: with enabled true but no handler the result is off. For
// null both casts fail and nothing happens.
void TMainForm::SetEnabledIfBuilt(QObject *command, bool enabled) {
    bool on = enabled && IsBuilt(command);
    if (auto *a = qobject_cast<QAction *>(command))
        a->setEnabled(on);
    else if (auto *w = qobject_cast<QWidget *>(command))
        w->setEnabled(on);
}

// Only stores the rule; it is first evaluated in UpdateMenuEnabling. Rules run in the order they
// were added and each sets the state outright, so if an action had two, the later one would win.
void TMainForm::AddMenuRule(QAction *action, std::function<bool()> rule) {
    menuRules_.emplace_back(action, std::move(rule));
}

// Creates the menus and their entries, but connects no commands; that is left to BindCommands. It
// must run before the rest of the window is built, because toolbars, panes and status panels take
// these menus and actions.
void TMainForm::BuildMenus() {
    // An empty key sequence, used to reach the hint parameter for an entry that has no shortcut.
    const QKeySequence none;
    // File.
    PopMenu_File = new QMenu(QStringLiteral("&File"), this);
    Menu_NewDoc = AddCommand(PopMenu_File, QStringLiteral("&New ..."), QKeySequence("Ctrl+N"),
                             QStringLiteral("New|Create a new document"));
    Menu_OpenDoc = AddCommand(PopMenu_File, QStringLiteral("&Open ..."), QKeySequence("Ctrl+O"),
                              QStringLiteral("Open|Open an existing document"));
    PopMenu_Reopen = new QMenu(QStringLiteral("&Reopen"), this);
    // addMenu returns the action that stands for the submenu in its parent menu. Menu_Reopen is
    // that action, so the whole submenu can be greyed out like a single entry. Unlike the actions
    // from AddCommand it starts enabled.
    Menu_Reopen = PopMenu_File->addMenu(PopMenu_Reopen);
    Menu_CloseDoc = AddCommand(PopMenu_File, QStringLiteral("&Close"), QKeySequence("Ctrl+Q"),
                               QStringLiteral("Close|Close the document"));
    PopMenu_File->addSeparator();
    Menu_SaveDoc = AddCommand(PopMenu_File, QStringLiteral("&Save"), QKeySequence("Ctrl+S"),
                              QStringLiteral("Save|Save the document"));
    Menu_SaveMirror = AddCommand(PopMenu_File, QStringLiteral("S&ave a copy ..."));
    // The doubled && shows as a single & in the menu; one & would mark the next character as the
    // access key.
    Menu_SaveMinimize =
        AddCommand(PopMenu_File, QStringLiteral("Save && Minimize"), QKeySequence("Ctrl+M"),
                   QStringLiteral("Minimize|Save the document and minimize"));
    PopMenu_File->addSeparator();
    Menu_LockFile = AddCommand(PopMenu_File, QStringLiteral("Lock ..."));
    Menu_UnlockFile = AddCommand(PopMenu_File, QStringLiteral("Unlock ..."));
    Menu_DocPasswd = AddCommand(PopMenu_File, QStringLiteral("Document password ..."));
    Menu_DocPackOptions = AddCommand(PopMenu_File, QStringLiteral("Compression ..."));
    Menu_DocProperty = AddCommand(PopMenu_File, QStringLiteral("Properties ..."));
    Menu_Print = AddCommand(PopMenu_File, QStringLiteral("&Print ..."), QKeySequence("Ctrl+P"));
    Menu_Print->setVisible(false);
    PopMenu_File->addSeparator();
    Menu_Exit = AddCommand(PopMenu_File, QStringLiteral("E&xit"), none,
                           QStringLiteral("Exit|Close the program"));

    // Outline.
    PopMenu_Outline = new QMenu(QStringLiteral("&Outline"), this);
    Menu_NewSub =
        AddCommand(PopMenu_Outline, QStringLiteral("Add subitem"), QKeySequence("Ctrl+Alt+Ins"));
    Menu_SiblingAbove = AddCommand(PopMenu_Outline, QStringLiteral("Add sibling above"),
                                   QKeySequence("Ctrl+Shift+Ins"));
    Menu_SiblingBelow =
        AddCommand(PopMenu_Outline, QStringLiteral("Add sibling below"), QKeySequence("Ins"));
    QMenu *move = new QMenu(QStringLiteral("Move item"), this);
    Menu_MoveNode = PopMenu_Outline->addMenu(move);
    // The Ctrl+arrow keys also move the text cursor in an editor. BuildOutlineArea limits these
    // four entries to the tree, so the editor keeps them.
    Menu_MoveNodeUp = AddCommand(move, QStringLiteral("Move item up"), QKeySequence("Ctrl+Up"));
    Menu_MoveNodeDown =
        AddCommand(move, QStringLiteral("Move item down"), QKeySequence("Ctrl+Down"));
    Menu_MoveNodeLeft =
        AddCommand(move, QStringLiteral("Move item left"), QKeySequence("Ctrl+Left"));
    Menu_MoveNodeRight =
        AddCommand(move, QStringLiteral("Move item right"), QKeySequence("Ctrl+Right"));
    // Numbers the directions up 0, down 1, left 2, right 3, as BuildOutlineArea does for its
    // buttons.
    int tag = 0;
    for (QAction *a : {Menu_MoveNodeUp, Menu_MoveNodeDown, Menu_MoveNodeLeft, Menu_MoveNodeRight})
        a->setData(tag++);
    Menu_RenameNode =
        AddCommand(PopMenu_Outline, QStringLiteral("Rename item"), QKeySequence("F2"));
    // Plain Del is taken only while the outline has the focus, thanks to LocalShortcuts; a
    // window-wide Del would delete a branch instead of a character in the editor.
    Menu_DeleteNode =
        AddCommand(PopMenu_Outline, QStringLiteral("Delete branch ..."), QKeySequence("Del"));
    Menu_UndeleteNode = AddCommand(PopMenu_Outline, QStringLiteral("Undelete branch"));
    Menu_SortOutline = AddCommand(PopMenu_Outline, QStringLiteral("Sort subitems ..."));
    PopMenu_Outline->addSeparator();
    Menu_Find = AddCommand(PopMenu_Outline, QStringLiteral("&Find ..."), QKeySequence("Ctrl+F"),
                           QStringLiteral("Find|Find text in the document"));
    Menu_FindNext = AddCommand(PopMenu_Outline, QStringLiteral("Find next"), QKeySequence("F3"),
                               QStringLiteral("Find Next"));
    Menu_FindPrev = AddCommand(PopMenu_Outline, QStringLiteral("Find previous"),
                               QKeySequence("Ctrl+F3"), QStringLiteral("Find Previous"));
    PopMenu_Outline->addSeparator();
    QMenu *import = new QMenu(QStringLiteral("&Import from"), this);
    Menu_ImportFrom = PopMenu_Outline->addMenu(import);
    Menu_ImportTreeBranch = AddCommand(import, QStringLiteral("Quillmark document ..."));
    Menu_ImportFromWinFolder = AddCommand(import, QStringLiteral("Folder ..."));
    Menu_ImportCDROMIndexes = AddCommand(import, QStringLiteral("Offline CDROM indexes ..."));
    Menu_ImportBookmarksIE = AddCommand(import, QStringLiteral("IE bookmarks ..."));
    QMenu *exportTo = new QMenu(QStringLiteral("&Export branch to"), this);
    Menu_ExportTo = PopMenu_Outline->addMenu(exportTo);
    Menu_ExportTreeBranch = AddCommand(exportTo, QStringLiteral("Quillmark document ..."));
    Menu_ExportToText = AddCommand(exportTo, QStringLiteral("Text file ..."));
    Menu_ExportToHTML = AddCommand(exportTo, QStringLiteral("HTML file ..."));
    PopMenu_Outline->addSeparator();
    QMenu *utilities = new QMenu(QStringLiteral("Utilities"), this);
    Menu_OutlineUtilities = PopMenu_Outline->addMenu(utilities);
    // Return is another key limited to the tree, for it must still start a new line in the editor.
    Menu_ExpandCollapse =
        AddCommand(utilities, QStringLiteral("Expand/Collapse"), QKeySequence("Return"));
    Menu_ReloadChildren =
        AddCommand(utilities, QStringLiteral("Reload subitems"), QKeySequence("F5"));
    // Ctrl+T is also a key of Menu_EditorInsDateTime, and F5 above is its other one. They can
    // coexist only because both sides are passed to LocalShortcuts.
    Menu_TimestampTitle =
        AddCommand(utilities, QStringLiteral("Timestamp to title"), QKeySequence("Ctrl+T"));
    Menu_NodePasswd = AddCommand(utilities, QStringLiteral("Branch password..."));

    // Text (the editor's menu).
    PopMenu_Editor = new QMenu(QStringLiteral("&Text"), this);
    Menu_EditorFont = AddCommand(PopMenu_Editor, QStringLiteral("&Font ..."));
    Menu_EditorParagraph = AddCommand(PopMenu_Editor, QStringLiteral("Paragraph ..."));
    PopMenu_Editor->addSeparator();
    // Undo, redo, cut, copy and paste have no shortcuts here; QTextEdit answers the standard keys
    // for them itself.
    Menu_EditorUndo = AddCommand(PopMenu_Editor, QStringLiteral("Undo"));
    Menu_EditorRedo = AddCommand(PopMenu_Editor, QStringLiteral("Redo"));
    PopMenu_Editor->addSeparator();
    Menu_EditorCut = AddCommand(PopMenu_Editor, QStringLiteral("Cut"));
    Menu_EditorCopy = AddCommand(PopMenu_Editor, QStringLiteral("Copy"));
    Menu_EditorPaste = AddCommand(PopMenu_Editor, QStringLiteral("Paste"));
    Menu_EditorPasteEspical =
        AddCommand(PopMenu_Editor, QStringLiteral("Paste special ..."), QKeySequence("Ctrl+Alt+V"));
    Menu_EditorClear = AddCommand(PopMenu_Editor, QStringLiteral("Delete"));
    Menu_EditorSelectAll = AddCommand(PopMenu_Editor, QStringLiteral("Select all"));
    PopMenu_Editor->addSeparator();
    QMenu *insert = new QMenu(QStringLiteral("Insert"), this);
    Menu_EditorInsert = PopMenu_Editor->addMenu(insert);
    Menu_EditorInsTab = AddCommand(insert, QStringLiteral("Tab"));
    Menu_EditorInsDateTime = AddCommand(insert, QStringLiteral("Timestamp"));
    // AddCommand accepts one shortcut only, so the two keys are set afterwards. setShortcuts
    // replaces the whole list and does not add to it.
    Menu_EditorInsDateTime->setShortcuts({QKeySequence("Ctrl+T"), QKeySequence("F5")});
    Menu_EditorInsHorizontalLine =
        AddCommand(insert, QStringLiteral("Horizontal line"), QKeySequence("Ctrl+L"));
    Menu_EditorInsFileLinks = AddCommand(insert, QStringLiteral("File link ..."));
    Menu_EditorInsFolderLink = AddCommand(insert, QStringLiteral("Folder link ..."));
    Menu_EditorInsTextFile = AddCommand(insert, QStringLiteral("Text file ..."));
    Menu_InsObj = AddCommand(insert, QStringLiteral("OLE object ..."));
    QMenu *textUtilities = new QMenu(QStringLiteral("Utilities"), this);
    Menu_EditorUtilities = PopMenu_Editor->addMenu(textUtilities);
    Menu_EditorRemoveSpecial = AddCommand(textUtilities, QStringLiteral("Remove space ..."));
    Menu_EditorUnixToDos = AddCommand(textUtilities, QStringLiteral("UNIX to DOS"));
    Menu_EditorUnixToDos->setVisible(false);
    Menu_OpenAsURL =
        AddCommand(textUtilities, QStringLiteral("Open as URL"), QKeySequence("Ctrl+Alt+Return"));
    Menu_CopyToCaption =
        AddCommand(textUtilities, QStringLiteral("Apply as title"), QKeySequence("Ctrl+Alt+T"));
    textUtilities->addSeparator();
    Menu_SaveToTextFile = AddCommand(textUtilities, QStringLiteral("Save to file ..."));
    Menu_LoadTextFile = AddCommand(textUtilities, QStringLiteral("Load from file ..."));

    // Created empty and in no menu bar. BuildEditorArea fills it with the colours and attaches it
    // to the font colour button.
    PopMenu_FontColor = new QMenu(this);

    // Attachment.
    PopMenu_Attachments = new QMenu(QStringLiteral("&Attachment"), this);
    QMenu *style = new QMenu(QStringLiteral("View style"), this);
    Menu_ViewStyle = PopMenu_Attachments->addMenu(style);
    // The group makes the four styles exclusive. They are numbered from 0 for large icons to 3 for
    // details, and none is checked yet.
    viewStyleGroup_ = new QActionGroup(this);
    Menu_ViewStyleIcons = AddCommand(style, QStringLiteral("Large Icons"));
    Menu_ViewStyleSmallIcons = AddCommand(style, QStringLiteral("Small Icons"));
    Menu_ViewStyleList = AddCommand(style, QStringLiteral("List"));
    Menu_ViewStyleDetails = AddCommand(style, QStringLiteral("Details"));
    tag = 0;
    for (QAction *a : {Menu_ViewStyleIcons, Menu_ViewStyleSmallIcons, Menu_ViewStyleList,
                       Menu_ViewStyleDetails}) {
        a->setData(tag++);
        a->setCheckable(true);
        viewStyleGroup_->addAction(a);
    }
    Menu_RefreshFiles = AddCommand(PopMenu_Attachments, QStringLiteral("Refresh"));
    PopMenu_Attachments->addSeparator();
    Menu_NewAttachment = AddCommand(PopMenu_Attachments, QStringLiteral("New attachment"));
    Menu_AddAttachments = AddCommand(PopMenu_Attachments, QStringLiteral("Add attachments ..."));
    Menu_AddShortcuts = AddCommand(PopMenu_Attachments, QStringLiteral("Add file shortcuts ..."));
    PopMenu_Attachments->addSeparator();
    Menu_RenameAttachment = AddCommand(PopMenu_Attachments, QStringLiteral("Rename attachment"));
    Menu_DeleteAttachments =
        AddCommand(PopMenu_Attachments, QStringLiteral("Delete attachments ..."));
    Menu_UndeleteAttachments =
        AddCommand(PopMenu_Attachments, QStringLiteral("Undelete attachments"));
    PopMenu_Attachments->addSeparator();
    Menu_SelectAllFiles = AddCommand(PopMenu_Attachments, QStringLiteral("Select all"));
    Menu_InvertFileSelection = AddCommand(PopMenu_Attachments, QStringLiteral("Invert selection"));
    PopMenu_Attachments->addSeparator();
    QMenu *openWith = new QMenu(QStringLiteral("Open,Edit,View with"), this);
    Menu_OpenWith = PopMenu_Attachments->addMenu(openWith);
    Menu_OpenAttachmentsDefault = AddCommand(openWith, QStringLiteral("Default program"));
    Menu_BrowseWebPageInplace = AddCommand(openWith, QStringLiteral("Web browser"));
    Menu_OpenWithEditor = AddCommand(openWith, QStringLiteral("Rich text editor"));
    Menu_OpenAttachments = AddCommand(PopMenu_Attachments, QStringLiteral("Open/Edit"));
    // Hidden, yet the object must exist, because BindCommands still gives this entry a rule.
    Menu_OpenAttachments->setVisible(false);
    Menu_ExportAttachments = AddCommand(PopMenu_Attachments, QStringLiteral("Export to ..."));
    Menu_AttachmentComment = AddCommand(PopMenu_Attachments, QStringLiteral("Comment ..."));

    // Tools.
    PopMenu_Tools = new QMenu(QStringLiteral("Too&ls"), this);
    Menu_ShowOutline =
        AddCommand(PopMenu_Tools, QStringLiteral("Show outline view"), QKeySequence("Ctrl+0"));
    Menu_ShowAttachments =
        AddCommand(PopMenu_Tools, QStringLiteral("Show attachment view"), QKeySequence("Ctrl+9"));
    Menu_ShowFoundList =
        AddCommand(PopMenu_Tools, QStringLiteral("Show found list view"), QKeySequence("Ctrl+8"));
    // A click flips the tick before the handler runs. UpdateMenuEnabling sets it again from what
    // is really visible, so it is correct each time the menu opens.
    for (QAction *a : {Menu_ShowOutline, Menu_ShowAttachments, Menu_ShowFoundList})
        a->setCheckable(true);
    Menu_ShowRTFEditor =
        AddCommand(PopMenu_Tools, QStringLiteral("Show RTF editor"), QKeySequence("Ctrl+7"));
    Menu_ShowWebBrowser =
        AddCommand(PopMenu_Tools, QStringLiteral("Show web browser"), QKeySequence("Ctrl+6"));
    // A separate group from editorBrowserGroup_ on the toolbar. Nothing here links the two, so
    // code that switches between editor and browser has to set the check in both.
    auto *radio = new QActionGroup(this);
    for (QAction *a : {Menu_ShowRTFEditor, Menu_ShowWebBrowser}) {
        a->setCheckable(true);
        radio->addAction(a);
    }
    Menu_ShowRTFEditor->setChecked(true);
    Menu_AdvancedUndelete =
        AddCommand(PopMenu_Tools, QStringLiteral("Advanced undelete mode"), QKeySequence("Ctrl+5"));
    Menu_AdvancedUndelete->setCheckable(true);
    PopMenu_Tools->addSeparator();
    Menu_EmptyRecycleBin = AddCommand(PopMenu_Tools, QStringLiteral("Empty recycle bin ..."));
    Menu_OptimizeForSize = AddCommand(PopMenu_Tools, QStringLiteral("Optimize file size ..."));
    PopMenu_Tools->addSeparator();
    Menu_Options = AddCommand(PopMenu_Tools, QStringLiteral("Options ..."));
    Menu_SaveConfig = AddCommand(PopMenu_Tools, QStringLiteral("Save configuration"));
    Menu_ReloadConfig = AddCommand(PopMenu_Tools, QStringLiteral("Reload configuration"));

    // Help.
    PopMenu_Help = new QMenu(QStringLiteral("&Help"), this);
    Menu_UsersGuide = AddCommand(PopMenu_Help, QStringLiteral("User's guide"), QKeySequence("F1"));
    Menu_RevisionHistory = AddCommand(PopMenu_Help, QStringLiteral("Revision history"));
    Menu_RevisionHistory->setVisible(false);
    Menu_LoadExample = AddCommand(PopMenu_Help, QStringLiteral("View example document"));
    PopMenu_Help->addSeparator();
    Menu_EmailSupport = AddCommand(PopMenu_Help, QStringLiteral("E-mail to support ..."));
    Menu_Feedback = AddCommand(PopMenu_Help, QStringLiteral("Program feedback ..."));
    Menu_Recommend = AddCommand(PopMenu_Help, QStringLiteral("Recommend to friends ..."));
    PopMenu_Help->addSeparator();
    Menu_MailingList = AddCommand(PopMenu_Help, QStringLiteral("Join mailing list ..."));
    Menu_Website = AddCommand(PopMenu_Help, QStringLiteral("Visit our website ..."));
    Menu_CheckVersion = AddCommand(PopMenu_Help, QStringLiteral("Check for new version ..."));
    PopMenu_Help->addSeparator();
    Menu_About = AddCommand(PopMenu_Help, QStringLiteral("About ..."));

    // Tray.
    PopMenu_SysTray = new QMenu(this);
    Menu_TrayShowHide = AddCommand(PopMenu_SysTray, QStringLiteral("&Show or Hide Window"));
    Menu_TrayAbout = AddCommand(PopMenu_SysTray, QStringLiteral("&About ..."));
    PopMenu_SysTray->addSeparator();
    Menu_TrayExit = AddCommand(PopMenu_SysTray, QStringLiteral("&Exit"));

    // Found list.
    PopMenu_FoundList = new QMenu(this);
    Menu_FoundListGo = AddCommand(PopMenu_FoundList, QStringLiteral("Go"));
    Menu_SeekPrevFound =
        AddCommand(PopMenu_FoundList, QStringLiteral("Previous match"), QKeySequence("Alt+Up"));
    Menu_SeekNextFound =
        AddCommand(PopMenu_FoundList, QStringLiteral("Next match"), QKeySequence("Alt+Down"));
    Menu_FoundListClear = AddCommand(PopMenu_FoundList, QStringLiteral("Clear all"));

    // The menu bar: six buttons with their popups, in this order.
    ToolBar_MainMenu = new QMenuBar(this);
    // Keeps the bar inside the window on platforms such as macOS, which would otherwise move it to
    // the top of the screen and leave its band empty.
    ToolBar_MainMenu->setNativeMenuBar(false);
    for (QMenu *m : {PopMenu_File, PopMenu_Outline, PopMenu_Editor, PopMenu_Attachments,
                     PopMenu_Tools, PopMenu_Help}) {
        QAction *button = ToolBar_MainMenu->addMenu(m);
        // Taken before push_back, so it equals the position the entry is about to get: File 0,
        // Outline 1, Text 2, and so on to Help 5. The lambda keeps it by value.
        int index = int(MenuButtons.size());
        MenuButtons.push_back({button, m});
        // The rules run just before the menu appears, so its entries reflect the state at that
        // moment. The same menu objects also serve as context menus: a right click in the editor
        // opens PopMenu_Editor and sets ActiveMenuButton to 2 as well.
        connect(m, &QMenu::aboutToShow, this, [this, index] {
            ActiveMenuButton = index;
            UpdateMenuEnabling();
        });
        // The value -1 means that none of the six menus is open.
        connect(m, &QMenu::aboutToHide, this, [this] { ActiveMenuButton = -1; });
    }
    // These two menus only need fresh states; they have no button in the menu bar and so leave
    // ActiveMenuButton alone.
    for (QMenu *m : {PopMenu_SysTray, PopMenu_FoundList})
        connect(m, &QMenu::aboutToShow, this, &TMainForm::UpdateMenuEnabling);
    BuildDropMenus();
}

// Opens one of the menus from code, by its position in MenuButtons. The bounds are tested before
// the vector is read, so -1, the idle value of ActiveMenuButton, throws just as 6 does with six
// menus.
void TMainForm::MenuButtonPopup(int index) {
    if (index < 0 || index >= int(MenuButtons.size()) || !MenuButtons[index].Button ||
        !MenuButtons[index].Popup)
        throw EAppException("Mainmenu based on IE4/CoolBar errors.");
    // Making the action active also opens its popup, which in turn runs the aboutToShow code from
    // BuildMenus.
    ToolBar_MainMenu->setActiveAction(MenuButtons[index].Button);
}

// Asks for the current item, which is what the tree commands work on, not for the list of
// highlighted items.
bool TMainForm::HasSelection() const {
    return MyTreeView1->currentItem() != nullptr;
}

// The common condition for commands that change the document: one is open and EditBlocked does not
// object. Rules that only read the document test DocHandle alone.
bool TMainForm::Editable() const {
    return DocHandle && !EditBlocked();
}

// The rules of every entry; an entry is enabled when its command is built and
// its rule holds.
void TMainForm::BindCommands() {
    // Small conditions from which the rules are put together. The rules capture them by value,
    // because they are stored in menuRules_ and run long after this method has returned; a capture
    // by reference would point to dead variables.
    auto doc = [this] { return DocHandle != nullptr; };
    auto editable = [this] { return Editable(); };
    auto always = [] { return true; };
    auto selected = [this] { return Editable() && HasSelection(); };
    // A rule of always does not mean enabled: SetEnabledIfBuilt still keeps an entry off while no
    // handler is bound to it.
    for (QAction *a :
         {Menu_NewDoc,          Menu_OpenDoc,       Menu_Exit,          Menu_Reopen,
          Menu_Options,         Menu_SaveConfig,    Menu_ReloadConfig,  Menu_ShowOutline,
          Menu_ShowAttachments, Menu_ShowFoundList, Menu_ShowRTFEditor, Menu_AdvancedUndelete,
          Menu_LoadExample,     Menu_EmailSupport,  Menu_Feedback,      Menu_Recommend,
          Menu_MailingList,     Menu_Website,       Menu_CheckVersion,  Menu_About,
          Menu_TrayShowHide,    Menu_TrayAbout,     Menu_TrayExit})
        AddMenuRule(a, always);
    // These need a document but not the right to change it, so they also work when editing is
    // blocked.
    for (QAction *a : {Menu_CloseDoc, Menu_SaveMirror, Menu_DocProperty})
        AddMenuRule(a, doc);
    // Menu_NewSub asks for no selected item, unlike the rename group below, so it is available in
    // an empty outline too.
    for (QAction *a :
         {Menu_SaveDoc, Menu_SaveMinimize, Menu_LockFile, Menu_DocPasswd, Menu_DocPackOptions,
          Menu_NewSub, Menu_EmptyRecycleBin, Menu_OptimizeForSize, Menu_ImportTreeBranch,
          Menu_ImportFromWinFolder, Menu_ImportCDROMIndexes, Menu_ImportBookmarksIE})
        AddMenuRule(a, editable);
    // Tests the read-only and view-only states itself instead of calling Editable, and asks in
    // addition for a lock to remove.
    AddMenuRule(Menu_UnlockFile,
                [this] { return DocHandle && !IsReadOnly() && !ViewOnly && IsLocked(); });
    for (QAction *a : {Menu_RenameNode, Menu_TimestampTitle, Menu_NodePasswd})
        AddMenuRule(a, selected);
    // With no item at all, a sibling is the first top-level item.
    for (QAction *a : {Menu_SiblingAbove, Menu_SiblingBelow})
        AddMenuRule(a, [=, this] {
            // The second half covers the empty tree, where nothing can be selected. If the tree
            // has items but none is current, both halves fail and the entries are off.
            return selected() || (editable() && MyTreeView1->topLevelItemCount() == 0);
        });
    // Missing node data counts as not removed. As the next two rules use this test with opposite
    // signs, delete and undelete are never enabled together.
    auto removed = [this] {
        const TNodeData *d = NodeDataOf(MyTreeView1->currentItem());
        return d && d->Removed();
    };
    AddMenuRule(Menu_DeleteNode, [=] { return selected() && !removed(); });
    AddMenuRule(Menu_UndeleteNode, [=] { return selected() && removed(); });
    // Up and right share one condition, an item before this one at the same level; the first item
    // of a level can move neither way. The selected test comes first so that PrevSibling is not
    // called without a current item.
    AddMenuRule(Menu_MoveNodeUp,
                [=, this] { return selected() && PrevSibling(MyTreeView1->currentItem()); });
    AddMenuRule(Menu_MoveNodeRight,
                [=, this] { return selected() && PrevSibling(MyTreeView1->currentItem()); });
    AddMenuRule(Menu_MoveNodeDown,
                [=, this] { return selected() && NextSibling(MyTreeView1->currentItem()); });
    // Needs a parent that itself has a parent. In a tree A > B > C, A has no parent, B has A,
    // which is at the top level, and C has B, which lies under A: only C can move left.
    AddMenuRule(Menu_MoveNodeLeft, [=, this] {
        QTreeWidgetItem *p = selected() ? MyTreeView1->currentItem()->parent() : nullptr;
        return p != nullptr && p->parent() != nullptr;
    });
    // The selection is tested first, so childCount is not called on a null item.
    auto hasChildren = [this] {
        return HasSelection() && MyTreeView1->currentItem()->childCount() > 0;
    };
    // Sorting changes the document and needs Editable, while expanding only changes the view and
    // works on any open document.
    AddMenuRule(Menu_SortOutline, [=] { return editable() && hasChildren(); });
    AddMenuRule(Menu_ExpandCollapse, [=] { return doc() && hasChildren(); });
    AddMenuRule(Menu_ReloadChildren, [=, this] { return doc() && HasSelection(); });
    auto canFind = [this] { return DocHandle && MyTreeView1->topLevelItemCount() > 0; };
    AddMenuRule(Menu_Find, canFind);
    // Find next and find previous repeat the last search, so they stay off until there is a text
    // to look for.
    AddMenuRule(Menu_FindNext, [=, this] { return canFind() && !FindText.isEmpty(); });
    AddMenuRule(Menu_FindPrev, [=, this] { return canFind() && !FindText.isEmpty(); });
    for (QAction *a : {Menu_ExportTreeBranch, Menu_ExportToText, Menu_ExportToHTML})
        AddMenuRule(a, [this] { return DocHandle && MyTreeView1->topLevelItemCount() > 0; });

    // The editor: usable = a document, an item and the editor shown; writable =
    // editable and the editor not read-only.
    auto usable = [this] {
        return DocHandle && HasSelection() && Panel_EditorArea->isVisibleTo(this);
    };
    // The editor can be read-only by itself even if the document may be changed, so both are
    // tested.
    auto writable = [this] { return Editable() && !RxRichEdit1->isReadOnly(); };
    auto hasText = [this] { return RxRichEdit1->textCursor().hasSelection(); };
    for (QAction *a :
         {Menu_EditorFont, Menu_EditorParagraph, Menu_EditorPaste, Menu_EditorPasteEspical,
          Menu_EditorInsTab, Menu_EditorInsDateTime, Menu_EditorInsHorizontalLine,
          Menu_EditorInsFileLinks, Menu_EditorInsFolderLink, Menu_EditorInsTextFile, Menu_InsObj,
          Menu_LoadTextFile})
        AddMenuRule(a, [=] { return usable() && writable(); });
    // Undo and redo also depend on the editor's own history: with nothing to take back the entry
    // is off even in a writable text.
    AddMenuRule(Menu_EditorUndo, [=, this] {
        return usable() && writable() && RxRichEdit1->document()->isUndoAvailable();
    });
    AddMenuRule(Menu_EditorRedo, [=, this] {
        return usable() && writable() && RxRichEdit1->document()->isRedoAvailable();
    });
    // These three act on the selected text, so they need a selection as well as a writable editor.
    for (QAction *a : {Menu_EditorCut, Menu_EditorClear, Menu_EditorRemoveSpecial})
        AddMenuRule(a, [=] { return usable() && writable() && hasText(); });
    // Copy leaves out the writable test and thus works in a document that cannot be changed. It
    // also does not ask for a current outline item, as usable does.
    AddMenuRule(Menu_EditorCopy,
                [=, this] { return doc() && hasText() && Panel_EditorArea->isVisibleTo(this); });
    AddMenuRule(Menu_EditorSelectAll,
                [=, this] { return doc() && Panel_EditorArea->isVisibleTo(this); });
    AddMenuRule(Menu_SaveToTextFile, usable);
    // A selection of a single character is not enough: "a" has size 1 and leaves the entry off,
    // "ab" has size 2 and enables it. Menu_CopyToCaption has the same limit.
    AddMenuRule(Menu_OpenAsURL, [=, this] {
        return doc() && Panel_EditorArea->isVisibleTo(this) &&
               RxRichEdit1->textCursor().selectedText().size() > 1;
    });
    AddMenuRule(Menu_CopyToCaption, [=, this] {
        return usable() && editable() && RxRichEdit1->textCursor().selectedText().size() > 1;
    });

    // Attachments: all need a document and a selected item.
    auto item = [=, this] { return doc() && HasSelection(); };
    auto listShown = [=, this] { return item() && Panel_AttachmentArea->isVisibleTo(this); };
    auto filesSelected = [=, this] { return listShown() && !ListView1->selectedItems().isEmpty(); };
    for (QAction *a : {Menu_ViewStyleIcons, Menu_ViewStyleSmallIcons, Menu_ViewStyleList,
                       Menu_ViewStyleDetails, Menu_RefreshFiles})
        AddMenuRule(a, listShown);
    // Adding attachments does not need the list to be visible, only a current item and the right
    // to change the document.
    for (QAction *a : {Menu_NewAttachment, Menu_AddAttachments, Menu_AddShortcuts})
        AddMenuRule(a, [=] { return item() && editable(); });
    for (QAction *a : {Menu_RenameAttachment, Menu_DeleteAttachments, Menu_UndeleteAttachments,
                       Menu_AttachmentComment})
        AddMenuRule(a, [=] { return filesSelected() && editable(); });
    for (QAction *a : {Menu_SelectAllFiles, Menu_InvertFileSelection})
        AddMenuRule(a, [=, this] { return listShown() && ListView1->topLevelItemCount() > 0; });
    // These use the selected files without a test for Editable, so they stay available in a
    // document that cannot be changed.
    for (QAction *a : {Menu_OpenAttachmentsDefault, Menu_BrowseWebPageInplace, Menu_OpenWithEditor,
                       Menu_OpenAttachments, Menu_ExportAttachments})
        AddMenuRule(a, filesSelected);

    // Tested at each update, not once here, so the entry can follow if the browser panel is
    // created later.
    AddMenuRule(Menu_ShowWebBrowser, [this] { return Panel_WebBrowser != nullptr; });
    // An empty result means that the file was not found, and the help entry is off then. The
    // search is repeated at each pass of UpdateMenuEnabling.
    AddMenuRule(Menu_UsersGuide, [this] {
        return !AppPaths::FindProgramFile(ProgramDir_, QStringLiteral("Quillmark.html")).isEmpty();
    });
    AddMenuRule(Menu_RevisionHistory, [this] {
        return !AppPaths::FindProgramFile(ProgramDir_, QStringLiteral("RevisionHistory.html"))
                    .isEmpty();
    });
    // The found-list rules look only at ListView2 and not at the document: going to a match needs
    // a selected row, while stepping and clearing need just one row in the list.
    AddMenuRule(Menu_FoundListGo, [this] { return !ListView2->selectedItems().isEmpty(); });
    for (QAction *a : {Menu_SeekPrevFound, Menu_SeekNextFound, Menu_FoundListClear})
        AddMenuRule(a, [this] { return ListView2->topLevelItemCount() > 0; });

    // The commands built so far.
    Bind(Menu_NewDoc, &TMainForm::Menu_NewDocClick);
    Bind(Btn_New, &TMainForm::Menu_NewDocClick);
    Bind(Menu_OpenDoc, &TMainForm::Menu_OpenDocClick);
    Bind(Btn_Open, &TMainForm::Menu_OpenDocClick);
    Bind(Menu_CloseDoc, &TMainForm::Menu_CloseDocClick);
    Bind(Btn_Close, &TMainForm::Menu_CloseDocClick);
    Bind(Menu_SaveDoc, &TMainForm::Menu_SaveDocClick);
    Bind(Btn_Save, &TMainForm::Menu_SaveDocClick);
    Bind(Menu_SaveMinimize, &TMainForm::Menu_SaveMinimizeClick);
    Bind(Btn_SaveMinimize, &TMainForm::Menu_SaveMinimizeClick);
    // Opening a submenu does not trigger its entry, so Bind would have no effect on Menu_Reopen.
    // The work is done when the submenu is about to show.
    connect(PopMenu_Reopen, &QMenu::aboutToShow, this,
            [this] { Guarded([this] { PopMenu_ReopenPopup(); }); });
    // The mark that Bind would have set. Without it the first UpdateMenuEnabling would grey out
    // the submenu, whatever its rule says.
    Menu_Reopen->setProperty(kBuilt, true);
    Bind(Menu_Exit, &TMainForm::Menu_ExitClick);
    Bind(Menu_TrayExit, &TMainForm::Menu_ExitClick);
    Bind(Menu_ShowOutline, &TMainForm::Menu_ShowOutlineClick);
    Bind(Menu_ShowAttachments, &TMainForm::Menu_ShowAttachmentsClick);
    Bind(Menu_ShowFoundList, &TMainForm::Menu_ShowFoundListClick);
    Bind(Menu_ShowRTFEditor, &TMainForm::Menu_ShowRTFEditorClick);
    Bind(Btn_ShowRTFEditor, &TMainForm::Menu_ShowRTFEditorClick);
    Bind(Menu_Options, &TMainForm::Menu_OptionsClick);
    Bind(Menu_SaveConfig, &TMainForm::Menu_SaveConfigClick);
    Bind(Menu_ReloadConfig, &TMainForm::Menu_ReloadConfigClick);
    Bind(Menu_LoadExample, &TMainForm::Menu_LoadExampleClick);
    Bind(Menu_UsersGuide, &TMainForm::Menu_UsersGuideClick);
    Bind(Menu_EmailSupport, &TMainForm::Menu_EmailSupportClick);
    Bind(Menu_Feedback, &TMainForm::Menu_FeedbackClick);
    Bind(Menu_Recommend, &TMainForm::Menu_RecommendClick);
    Bind(Menu_MailingList, &TMainForm::Menu_MailingListClick);
    Bind(Menu_Website, &TMainForm::Menu_WebsiteClick);
    Bind(Menu_CheckVersion, &TMainForm::Menu_CheckVersionClick);
    Bind(Menu_About, &TMainForm::Menu_AboutClick);
    Bind(Menu_TrayAbout, &TMainForm::Menu_AboutClick);
    Bind(Btn_About, &TMainForm::Menu_AboutClick);
    Bind(Menu_TrayShowHide, &TMainForm::ToggleWindowVisible);
    // The hide buttons use the same handlers as the entries in the Tools menu, so hiding a pane
    // runs the same code from both places.
    Bind(Btn_HideTree, &TMainForm::Menu_ShowOutlineClick);
    Bind(Btn_HideAttachments, &TMainForm::Menu_ShowAttachmentsClick);
    Bind(Btn_CloseFoundList, &TMainForm::Menu_ShowFoundListClick);
    BindOutlineCommands();
    BindDragEvents();
}

// Brings the entries in line with the current state. It runs when a menu opens, but a shortcut
// opens no menu and relies on the last pass: a disabled action ignores its key too. Code that
// changes what a rule depends on should call this if the key has to work at once.
void TMainForm::UpdateMenuEnabling() {
    // Runs all the rules, not just those of the menu being opened, so a slow rule would delay each
    // menu. The reference avoids copying the stored functions.
    for (auto &[action, rule] : menuRules_)
        SetEnabledIfBuilt(action, rule());
    // Sets the ticks from the panes themselves, so they are right however a pane was shown or
    // hidden. setChecked does not emit triggered, so the handlers bound to these entries do not
    // run.
    Menu_ShowOutline->setChecked(Panel_LeftArea->isVisibleTo(this));
    Menu_ShowAttachments->setChecked(Panel_AttachmentArea->isVisibleTo(this));
    Menu_ShowFoundList->setChecked(Panel_FoundList->isVisibleTo(this));
    // This tick comes from the configuration, as there is no pane whose visibility could tell.
    Menu_AdvancedUndelete->setChecked(ConfigOptions.DataSafe.DisplayRemoved);
}
