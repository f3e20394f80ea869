// TMainForm: the main window and the hub of the program. It owns the binding to
// the storage library, the main document handle, the configuration record and
// the prompt service; every command is one of its handlers. The handlers live
// in one file per concern:
//   main_form.cpp           construction, shared state, command binding
//   main_form_startup.cpp   start-up, command line, library errors, exceptions, shutdown
//   main_form_document.cpp  the document state the frame shows (open, close, predicates)
//   main_form_frame.cpp     building the bars, panes and status bar
//   main_form_menus.cpp     the six menus, the tray menu and their enabling
//   main_form_status.cpp    hint line, idle pass, state panel, counters
//   main_form_views.cpp     showing and hiding views, bands, geometry, options
//   main_form_shell.cpp     tray icon, toolbar glyphs, help and about commands
//   main_form_outline.cpp   the outline commands: add, rename, move, copy, delete, sort
//   main_form_drag.cpp      drag and drop on the outline, the drop menus, the drag timer
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "config_colors.h"
#include "config_commands.h"
#include "config_options.h"
#include "my_tree_view.h"
#include "outline_node.h"
#include "passwd_callback.h"
#include "prompt_service.h"
#include "qbx_wrapper.h"

class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class TAutoRemoveFile;
class QMimeData;
class TStatePanel;
class TStatusPanel;

// What start-up needs from outside; tests fill it to run the window against a
// given library, folder and configuration file with scripted answers.
struct TStartupOptions {
    std::string LibraryPath = "libqbx.so";     // a name is looked for beside the program first
    QString ProgramDir;                        // files next to the program; empty: its own folder
    QString ConfigPath;                        // empty: ConfigFilePath(ProgramDir)
    QStringList Arguments;                     // the command line without the program name
    std::shared_ptr<TPromptService> Prompt;    // null: real Qt dialogs
    std::function<bool(const QUrl &)> OpenUrl; // null: the desktop's handler
};

// The choices of the custom sort dialog, remembered for the run.
struct TCustomSortChoices {
    enum TBy { ByTitles, ByCreateTime, ByModifyTime };
    int By = ByTitles;
    bool Ascend = true;
    bool CaseSensitive = false;
    bool Recursive = false;
};

// Where a branch goes relative to a target item.
enum class TBranchPlace { SiblingAbove, SiblingBelow, ChildFirst, ChildLast };

// What a running drag carries.
enum class TDragKind { None, Item, Attachments };

// A menu-bar button and its popup.
struct _TBtnMenu {
    QAction *Button;
    QMenu *Popup;
};

class TMainForm : public QMainWindow, public TPasswordHost, public TConfigHost {
    Q_OBJECT
  public:
    // Builds the window, binds the library and runs start-up. Raises
    // EAppException when the library cannot be loaded or is too old.
    explicit TMainForm(TStartupOptions options);
    ~TMainForm() override;

    // The window that is running, or null.
    static TMainForm *Instance();

    // ---- binding and services (main_form.cpp, main_form_startup.cpp) ----
    TQBX_DllWrapper &Dll() { return *QBX_Dll; }
    TPromptService &Prompt() { return *Prompt_; }
    TConfigOptions &Options() { return ConfigOptions; }
    const QString &ProgramDir() const { return ProgramDir_; }
    const QString &ConfigPath() const { return ConfigPath_; }
    // Opens a link or file with the desktop (or the test's handler).
    bool OpenUrl(const QUrl &url);

    // Shows the library's last-error record, unless its message is empty
    // (a cancelled password prompt).
    void ShowLibraryError();
    // The one place that shows what escapes a command: the program's own error
    // records as a plain error box, anything else as the generic error box.
    void ApplicationException(std::exception_ptr error);
    // Runs a command, showing whatever it raises.
    void Guarded(const std::function<void()> &command);
    // Connects an action to a handler (guarded) and marks the command built.
    void Bind(QAction *action, void (TMainForm::*handler)());
    void Bind(QAction *action, std::function<void()> command);
    // True once after action was triggered by its shortcut key.
    bool TriggeredByKey(QAction *action);
    static bool IsBuilt(const QObject *command);

    void Menu_LoadExampleClick();
    void Menu_ExitClick();

    // ---- document state (main_form_document.cpp) ----
    QBX_DOC DocHandle = nullptr;
    QString DocPath;
    bool ViewOnly = false;
    bool UserAbort = false;
    QString NotesFileName = QStringLiteral("_~_~_notes.rtf");
    QString EditorDisplayName; // a shortcut's outside file while it is in the editor
    std::vector<std::unique_ptr<TAutoRemoveFile>> TempFiles;

    bool OpenDocument(const QString &path, bool readOnly);
    // Opens and selects the item remembered for the document (with LocateLast).
    bool OpenAndLocate(const QString &path, bool readOnly);
    bool BackupDocument();
    // Drops the nodes of removed folders (after the recycle bin was emptied).
    void RemoveRemovedNodes();
    // Makes a folder of a free name below parentPath (path gets its full path);
    // null, with the error shown, when that fails.
    QBX_ENTRY CreateItemFolder(const QString &parentPath, QString &path);
    // Adds a new item as the last subitem of parent (a top-level item for none).
    void AddNewItem(QTreeWidgetItem *parent);
    void ApplyAutoSave();
    void Timer_AutoSaveTimer();
    void Menu_NewDocClick();
    void Menu_OpenDocClick();
    void PopMenu_ReopenPopup();
    void Menu_CloseDocClick();
    void Menu_SaveDocClick();
    void Menu_SaveMinimizeClick();
    QTimer *Timer_AutoSave = nullptr;
    // Closes the document, asking about unsaved changes when ask is set; false
    // when the user cancelled or the save failed.
    bool CloseDocument(bool ask = true);
    bool SaveDocument();
    bool IsReadOnly() const;
    bool IsLocked() const;
    bool IsModified() const;
    bool EditBlocked() const;
    void CheckReadOnly();

    // ---- the outline and the container (main_form_model.cpp) ----
    // The item folder path of node: "\Organizer\data\" + the folder names
    // from the top-level item down, each followed by a backslash.
    QString ItemPath(const QTreeWidgetItem *node) const;
    // A free folder name below parentPath (which must exist) as a full path; empty otherwise.
    QString NewItemFolderPath(const QString &parentPath);
    // Enumerates path into entries; the count of the kind asked for, or -1.
    int CollectChildren(const QString &path, uint32_t kinds, bool showRemoved,
                        TFindEntries &entries);
    bool LoadBranch(QTreeWidgetItem *parent, const QString &path);
    bool ReloadChildren(QTreeWidgetItem *node);
    bool CanEnterItem(QTreeWidgetItem *node);
    // Finds and selects the node of an item folder path; null when not found.
    QTreeWidgetItem *LocateNode(const QString &path);
    bool SaveItemNote(QTreeWidgetItem *node);
    bool IsShortcut(QBX_ENTRY entry) const;
    QString ShortcutTarget(QBX_ENTRY entry);
    bool WriteShortcut(const QString &tempPath, const QString &outsidePath);
    // Captions of every node again, after the caption option changed.
    void RefreshCaptions();
    // The caption a node shows by the options.
    QString CaptionOf(const TNodeData &data) const;
    // A new node for a folder, captioned.
    TOutlineNode *NewNode(TNodeData data) const;
    // Whether an attachment name is the note's and stays out of the list.
    bool IsHiddenNoteFile(const QString &name) const;
    // Loads the editor from NotesFileName of the item folder; false when there is none.
    bool LoadEditorFile(const QString &itemPath);
    // Fills the attachment list from the item folder.
    void LoadAttachmentList(const QString &itemPath);
    // Fills the attachment list from an enumeration of the item folder's files.
    void FillAttachmentList(const TFindEntries &found);
    void UpdatePathBar();
    // The attachment area's title and the status bar's attachment counter.
    void UpdateAttachmentStat();
    void UpdateEditorHint();
    void ClearItemPanes();
    // The selection change of the outline: the veto before and the loading after.
    bool MyTreeView1Changing(QTreeWidgetItem *node);
    void MyTreeView1Change(QTreeWidgetItem *node);
    void MyTreeView1LButtonDown(TShiftState shift, int x, int y, bool &allow);
    void MyTreeView1RButtonDown(TShiftState shift, int x, int y, bool &allow);
    void MyTreeView1ContextMenu(const QPoint &pos);
    // Cancels a drag of the outline that is under way.
    void CancelDrag();
    // The item a refused selection named; a drag does not start while set.
    const QTreeWidgetItem *DeniedNode = nullptr;
    // A right press that was refused: the context menu that follows it stays shut.
    bool treeMenuDenied_ = false;

    // ---- outline commands (main_form_outline.cpp) ----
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
    // in the container and then in the tree; the new node, or null with the
    // library's error left to show.
    QTreeWidgetItem *MoveBranch(QTreeWidgetItem *source, QTreeWidgetItem *target,
                                TBranchPlace place, bool copy);
    // The first move or copy step of a command opens it, the command's end closes it.
    std::vector<std::unique_ptr<TBeginUpdate_TreeNodes>> UpdateBatch;
    // Closes the update batch when the command ends, however it ends.
    struct TUpdateBatchEnd {
        TMainForm &Form;
        ~TUpdateBatchEnd() { Form.UpdateBatch.clear(); }
    };
    TCustomSortChoices CustomSort;

    // ---- drag and drop (main_form_drag.cpp) ----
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
    // One tick of the drag timer with the pointer at pos (tree client coordinates).
    void Timer_DraggingTimer(const QPoint &pos);
    // Whether item is still a node of the outline (it may have been deleted).
    bool NodeAlive(const QTreeWidgetItem *item) const;
    TDragKind DragKind() const { return dragKind_; }
    QTreeWidgetItem *DragSourceNode = nullptr;
    QTreeWidgetItem *DropTargetNode = nullptr;
    QTimer *Timer_Dragging = nullptr;
    // The cursor the last drag-over asked for (AppIcons cursor id), 0 when refused.
    int DragCursor = 0;

    // ---- hint line, idle pass, counters (main_form_status.cpp) ----
    void SetHintLine(const QString &text, bool repaint, bool highlight);
    QString HintLine() const;
    void IdleUpdate();
    void UpdateStatePanel();
    void UpdateTreeNodeStat();
    void UpdateEditorStat();

    // ---- views, bands and geometry (main_form_views.cpp) ----
    void Menu_ShowOutlineClick();
    void Menu_ShowAttachmentsClick();
    void Menu_ShowFoundListClick();
    void Menu_ShowRTFEditorClick();
    void ShowOutline(bool show);
    void ShowAttachments(bool show);
    void ShowFoundList(bool show);
    int OutlineWidth() const;
    int AttachmentHeight() const;
    // Puts the three bands in place from the options (posted when the window shows).
    void ApplyBands();
    bool CoolBarVisible() const;
    void Menu_OptionsClick();
    void Menu_SaveConfigClick();
    void Menu_ReloadConfigClick();

    // TConfigHost
    void ShowPrompt(const QString &text) override;
    void ShowError(const QString &text) override;
    void CollectPlacement(TConfigOptions &options) override;
    void ApplyOptions(const TConfigOptions &options) override;
    QString SelectedItemPath() override;
    void RebuildOutline() override;
    void LocatePath(const QString &itemPath) override;

    // ---- menus (main_form_menus.cpp) ----
    std::vector<_TBtnMenu> MenuButtons;
    int ActiveMenuButton = -1;
    // Opens the popup of menu-bar button index.
    void MenuButtonPopup(int index);
    // Enables the menu entries whose commands are built, by their rules.
    void UpdateMenuEnabling();

    // ---- tray, glyphs, help (main_form_shell.cpp) ----
    void ToggleWindowVisible();
    bool TrayAvailable() const;
    void LoadToolbarGlyphs();
    void ShowAboutBox(QWidget *owner);
    void Menu_AboutClick();
    void Menu_UsersGuideClick();
    void Menu_EmailSupportClick();
    void Menu_FeedbackClick();
    void Menu_RecommendClick();
    void Menu_MailingListClick();
    void Menu_WebsiteClick();
    void Menu_CheckVersionClick();

    // TPasswordHost
    void BringToFront() override;
    bool AskPassword(const QString &object, QString &password) override;

    // ---- controls (names of the form) ----
    QToolBar *Band_MainMenu;
    QMenuBar *ToolBar_MainMenu;
    QToolBar *TB97_MainToolbar;
    QToolBar *Panel_PathBar;
    QLabel *Label_NodePath;
    QLineEdit *Edit_NodePath;

    QSplitter *Splitter3; // work area over found list
    QWidget *Panel_WorkArea;
    QSplitter *Splitter1; // outline | right area
    QWidget *Panel_LeftArea;
    QLabel *Label_OutlineTitle;
    TMyTreeView *MyTreeView1;
    QWidget *Panel_RightArea;
    QSplitter *Splitter2; // editor (or browser) over attachments
    QWidget *Panel_EditorArea;
    QToolBar *ToolBar_Editor;
    QComboBox *CBox_FontName;
    QComboBox *CBox_FontSize;
    QToolButton *Btn_FontColorTool;
    QTextEdit *RxRichEdit1;
    QWidget *Panel_WebBrowser = nullptr; // created on first use
    QWidget *Panel_AttachmentArea;
    QLabel *Label_AttachmentTitle;
    QTreeWidget *ListView1;
    QWidget *Panel_FoundList;
    QTreeWidget *ListView2;

    QStatusBar *Panel_StatusBar;
    TStatusPanel *Panel_HintLine;
    TStatusPanel *Panel_TreeNodeStat;
    TStatusPanel *Panel_EditorStat;
    TStatusPanel *Panel_AttachmentStat;
    TStatePanel *Panel_ModifyFlag;

    QSystemTrayIcon *TrayIcon = nullptr;

    // Menus.
    QMenu *PopMenu_File, *PopMenu_Reopen, *PopMenu_Outline, *PopMenu_Editor, *PopMenu_FontColor,
        *PopMenu_Attachments, *PopMenu_Tools, *PopMenu_Help, *PopMenu_SysTray, *PopMenu_FoundList,
        *PopMenu_DropTreeNode, *PopMenu_DropListItem;
    // Drop menus.
    QAction *Menu_MoveSiblingAbove, *Menu_MoveSiblingBelow, *Menu_MoveChildFirst,
        *Menu_MoveChildLast, *Menu_CopySiblingAbove, *Menu_CopySiblingBelow, *Menu_CopyChildFirst,
        *Menu_CopyChildLast, *Menu_DropTreeCancel, *Menu_DropMoveAttachments,
        *Menu_DropCopyAttachments, *Menu_DropListCancel;

    // File menu.
    QAction *Menu_NewDoc, *Menu_OpenDoc, *Menu_Reopen, *Menu_CloseDoc, *Menu_SaveDoc,
        *Menu_SaveMirror, *Menu_SaveMinimize, *Menu_LockFile, *Menu_UnlockFile, *Menu_DocPasswd,
        *Menu_DocPackOptions, *Menu_DocProperty, *Menu_Print, *Menu_Exit;
    // Outline menu.
    QAction *Menu_NewSub, *Menu_SiblingAbove, *Menu_SiblingBelow, *Menu_MoveNode, *Menu_MoveNodeUp,
        *Menu_MoveNodeDown, *Menu_MoveNodeLeft, *Menu_MoveNodeRight, *Menu_RenameNode,
        *Menu_DeleteNode, *Menu_UndeleteNode, *Menu_SortOutline, *Menu_Find, *Menu_FindNext,
        *Menu_FindPrev, *Menu_ImportFrom, *Menu_ImportTreeBranch, *Menu_ImportFromWinFolder,
        *Menu_ImportCDROMIndexes, *Menu_ImportBookmarksIE, *Menu_ExportTo, *Menu_ExportTreeBranch,
        *Menu_ExportToText, *Menu_ExportToHTML, *Menu_OutlineUtilities, *Menu_ExpandCollapse,
        *Menu_ReloadChildren, *Menu_TimestampTitle, *Menu_NodePasswd;
    // Editor menu.
    QAction *Menu_EditorFont, *Menu_EditorParagraph, *Menu_EditorUndo, *Menu_EditorRedo,
        *Menu_EditorCut, *Menu_EditorCopy, *Menu_EditorPaste, *Menu_EditorPasteEspical,
        *Menu_EditorClear, *Menu_EditorSelectAll, *Menu_EditorInsert, *Menu_EditorInsTab,
        *Menu_EditorInsDateTime, *Menu_EditorInsHorizontalLine, *Menu_EditorInsFileLinks,
        *Menu_EditorInsFolderLink, *Menu_EditorInsTextFile, *Menu_InsObj, *Menu_EditorUtilities,
        *Menu_EditorRemoveSpecial, *Menu_EditorUnixToDos, *Menu_OpenAsURL, *Menu_CopyToCaption,
        *Menu_SaveToTextFile, *Menu_LoadTextFile;
    // Attachment menu.
    QAction *Menu_ViewStyle, *Menu_ViewStyleIcons, *Menu_ViewStyleSmallIcons, *Menu_ViewStyleList,
        *Menu_ViewStyleDetails, *Menu_RefreshFiles, *Menu_NewAttachment, *Menu_AddAttachments,
        *Menu_AddShortcuts, *Menu_RenameAttachment, *Menu_DeleteAttachments,
        *Menu_UndeleteAttachments, *Menu_SelectAllFiles, *Menu_InvertFileSelection, *Menu_OpenWith,
        *Menu_OpenAttachmentsDefault, *Menu_BrowseWebPageInplace, *Menu_OpenWithEditor,
        *Menu_OpenAttachments, *Menu_ExportAttachments, *Menu_AttachmentComment;
    // Tools menu.
    QAction *Menu_ShowOutline, *Menu_ShowAttachments, *Menu_ShowFoundList, *Menu_ShowRTFEditor,
        *Menu_ShowWebBrowser, *Menu_AdvancedUndelete, *Menu_EmptyRecycleBin, *Menu_OptimizeForSize,
        *Menu_Options, *Menu_SaveConfig, *Menu_ReloadConfig;
    // Help menu.
    QAction *Menu_UsersGuide, *Menu_RevisionHistory, *Menu_LoadExample, *Menu_EmailSupport,
        *Menu_Feedback, *Menu_Recommend, *Menu_MailingList, *Menu_Website, *Menu_CheckVersion,
        *Menu_About;
    // Tray menu.
    QAction *Menu_TrayShowHide, *Menu_TrayAbout, *Menu_TrayExit;
    // Found list menu.
    QAction *Menu_FoundListGo, *Menu_SeekPrevFound, *Menu_SeekNextFound, *Menu_FoundListClear;

    // Main toolbar.
    QAction *Btn_New, *Btn_Open, *Btn_Save, *Btn_Delete, *Btn_FindPrev, *Btn_Find, *Btn_FindNext,
        *Btn_ShowRTFEditor, *Btn_ShowWebBrowser, *Btn_SaveMinimize, *Btn_Close, *Btn_About;
    // Outline title bar.
    QAction *Btn_NewSibling, *Btn_NewChild, *Btn_MoveNodeUp, *Btn_MoveNodeDown, *Btn_MoveNodeLeft,
        *Btn_MoveNodeRight, *Btn_HideTree;
    // Attachment title bar.
    QAction *Btn_NewAttachment, *Btn_AddAttachments, *Btn_AddShortcuts, *Btn_ExportAttachments,
        *Btn_OpenAttachments, *Btn_HideAttachments;
    // Found list title bar.
    QAction *Btn_SeekPrevFound, *Btn_SeekNextFound, *Btn_CloseFoundList;
    // Editor toolbar.
    QAction *Btn_FontColor, *Btn_FontBold, *Btn_FontItalic, *Btn_FontUnderline, *Btn_AlignLeft,
        *Btn_AlignCenter, *Btn_AlignRight, *Btn_Cut, *Btn_Copy, *Btn_Paste, *Btn_Undo, *Btn_Redo;

    // The remembered search text (find previous and next need one).
    QString FindText;

  protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    // Start-up, in order.
    void BuildFrame();
    void BuildMenus();
    void BuildDropMenus();
    void BindOutlineCommands();
    void BindDragEvents();
    // Runs a drop menu command on DragSourceNode and DropTargetNode.
    void DropBranch(TBranchPlace place, bool copy, const QString &hint);
    void DropAttachments(bool move);
    // Puts a drag's hints on the tree and the list, or their usual ones back.
    void SetDragHints(TDragKind kind);
    void SetDropHighlight(QTreeWidgetItem *node);
    void EndDrag();
    void RunDrag(QWidget *source, TDragKind kind);
    void BuildMainToolbar();
    void BuildBands();
    QWidget *BuildOutlineArea();
    QWidget *BuildEditorArea();
    QWidget *BuildAttachmentArea();
    QWidget *BuildFoundList();
    void BuildStatusBar();
    void BuildTrayIcon();
    void FillFontLists();
    void InitWindow();
    void ProcessCommandLine();
    void Shutdown();
    void ShowPlaceholder();

    QAction *NewAction(const QString &caption, const QString &hint = QString());
    QAction *AddCommand(QMenu *menu, const QString &caption, const QKeySequence &shortcut = {},
                        const QString &hint = QString());
    void SetEnabledIfBuilt(QObject *command, bool enabled);
    void AddMenuRule(QAction *action, std::function<bool()> rule);
    void BindCommands();

    // Window state saved and applied with the configuration.
    void ApplyWindowGeometry(const TConfigOptions &options);
    bool HasSelection() const;
    bool Editable() const;

    std::unique_ptr<TQBX_DllWrapper> QBX_Dll;
    std::shared_ptr<TPromptService> Prompt_;
    std::function<bool(const QUrl &)> OpenUrl_;
    TConfigOptions ConfigOptions;
    QString ProgramDir_;
    QString ConfigPath_;
    QStringList Arguments_;

    std::vector<std::pair<QAction *, std::function<bool()>>> menuRules_;
    QList<QToolBar *> bandOrder_; // the bands top to bottom, left to right
    QActionGroup *editorBrowserGroup_ = nullptr;
    QActionGroup *viewStyleGroup_ = nullptr;
    int storedOutlineWidth_ = 200;
    int storedAttachmentHeight_ = 120;
    int storedFoundListHeight_ = 120;
    bool wasMaximized_ = false;
    bool inIdle_ = false;
    int newCounter_ = 0;      // suggested names of new documents
    int mirrorCounter_ = 0;   // suggested names of copies
    int openFilterIndex_ = 1; // the open dialog's last filter
    bool shutDown_ = false;
    bool started_ = false;
    QAction *keyTriggered_ = nullptr; // the action whose shortcut was pressed last
    int unknownCounter_ = 0;          // names of titles stored empty with ShowQbxPath
    TDragKind dragKind_ = TDragKind::None;
    bool dragRunning_ = false; // a real drag (QDrag::exec) is under way
    QElapsedTimer dragExpandClock_;
    QTreeWidgetItem *dropHighlight_ = nullptr;
};
