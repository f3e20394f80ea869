// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TMainForm: the main window, a hub. It binds the storage library, owns the
// open document (TDocumentSession), the current item, the options, the prompt
// service and the feature controllers; it builds the frame (bands, panes,
// status bar), assembles the menus and toolbars from the controllers' commands,
// runs the idle pass and the document lifecycle, and connects the controllers'
// signals. The files (app/window/):
//   main_form.cpp           construction, controllers, command lookup, events
//   main_form_startup.cpp   start-up, command line, library errors, exceptions, shutdown
//   main_form_document.cpp  new, open, save, close, backup, auto-save; the
//                           controllers' connections; the item panes loaded
//                           when the current item changes
//   main_form_find.cpp      what the search asks of the window (TFindHost)
//   main_form_frame.cpp     building the bands, the work area and the status bar
//   main_form_menus.cpp     the window's own commands and the menus
//   main_form_status.cpp    hint line, idle pass, state panel, counters
//   main_form_views.cpp     showing and hiding views, bands, geometry, options
//   main_form_shell.cpp     tray icon, toolbar glyphs
//   app_entry.cpp           the application object and running the window
//   install_check.cpp       --check-install (the program only)
// The features live in app/features/<feature>/, what they share in app/core/
// (doc/architecture.md).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "attachments_controller.h"
#include "browser_controller.h"
#include "command_table.h"
#include "config_colors.h"
#include "config_commands.h"
#include "config_options.h"
#include "current_item.h"
#include "document_session.h"
#include "find_controller.h"
#include "outline_controller.h"
#include "passwd_callback.h"
#include "prompt_service.h"
#include "protection_controller.h"
#include "qbx_wrapper.h"
#include "transfer_controller.h"
#include "window_host.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QToolBar;
class QTreeWidgetItem;
class QUrl;
class TAboutController;
class TAttachmentsController;
class TAutoRemoveFile;
class TBrowserController;
class TEditorController;
class TFeatureController;
class TFindController;
class TStatePanel;
class TStatusPanel;
class TTransferController;

// What start-up needs from outside; tests fill it to run the window against a
// given library, folder and configuration file with scripted answers.
struct TStartupOptions {
    std::string LibraryPath = QM_QBX_SONAME;   // a name is looked for beside the program first
    QString ProgramDir;                        // files next to the program; empty: its own folder
    QString ConfigPath;                        // empty: ConfigFilePath(ProgramDir)
    QStringList Arguments;                     // the command line without the program name
    std::shared_ptr<TPromptService> Prompt;    // null: real Qt dialogs
    std::function<bool(const QUrl &)> OpenUrl; // null: the desktop's handler
};

// A menu-bar button and its popup.
struct _TBtnMenu {
    QAction *Button;
    QMenu *Popup;
};

class TDocumentGuard;
class TRecoveryJournal;
class TMainForm : public QMainWindow,
                  public TWindowHost,
                  public TOutlineHost,
                  public TAttachmentsHost,
                  public TPasswordHost,
                  public TProtectionHost,
                  public TTransferHost,
                  public TConfigHost,
                  public TBrowserHost,
                  public TFindHost {
    Q_OBJECT
  public:
    // Builds the window, binds the library and runs start-up. Raises
    // EAppException when the library cannot be loaded or is too old.
    explicit TMainForm(TStartupOptions options);
    ~TMainForm() override;

    // The window that is running, or null.
    static TMainForm *Instance();

    // ---- commands and controllers ----
    // The command (menu entry and key) of that identity in any controller or
    // the window's own table; null when there is none.
    QAction *Command(const QString &id) const;
    // The toolbar or title-bar button of a command, null when it has none.
    QAction *Button(const QString &id) const;
    // Every command table: the window's own first, then each controller's.
    std::vector<const TCommandTable *> CommandTables() const;
    TOutlineController &Outline() { return *outline_; }
    TEditorController &Editor() { return *editor_; }
    TAttachmentsController &Attachments() { return *attachments_; }
    TFindController &Find() { return *find_; }
    TBrowserController &Browser() { return *browser_; }
    // The recovery journal of the open document's unsaved changes.
    TRecoveryJournal &Journal() { return *journal_; }

    // ---- TWindowHost ----
    TQBX_DllWrapper &Dll() override { return *QBX_Dll; }
    TPromptService &Prompt() override { return *Prompt_; }
    TConfigOptions &Options() override { return ConfigOptions; }
    TDocumentSession &Session() override { return *session_; }
    TCurrentItem &Current() override { return *current_; }
    QWidget *Window() override { return this; }
    const QString &ProgramDir() const override { return ProgramDir_; }
    const QString &ConfigPath() const { return ConfigPath_; }
    void SetHintLine(const QString &text, bool repaint, bool highlight) override;
    QString HintLine() const override;
    // Shows the library's last-error record, unless its message is empty
    // (a cancelled password prompt).
    void ShowLibraryError() override;
    // Runs a command, showing whatever it raises.
    void Guarded(const std::function<void()> &command) override;
    // True once after action was triggered by its shortcut key.
    bool TriggeredByKey(QAction *action) override;
    // Opens a link or file with the desktop (or the test's handler).
    bool OpenUrl(const QUrl &url) override;
    void IdleUpdate() override;
    bool StoreCurrentNote() override;
    bool OutlineEmpty() const override;

    // The one place that shows what escapes a command: the program's own error
    // records as a plain error box, anything else as the generic error box.
    void ApplicationException(std::exception_ptr error);

    // ---- the document lifecycle (main_form_document.cpp) ----
    bool OpenDocument(const QString &path, bool readOnly);
    // Opens and selects the item remembered for the document (with LocateLast).
    bool OpenAndLocate(const QString &path, bool readOnly);
    bool BackupDocument() override;
    // Closes the document, asking about unsaved changes when ask is set; false
    // when the user cancelled or the save failed.
    bool CloseDocument(bool ask = true);
    // forcePurge empties the recycle bin even when PurgeOnSave is off.
    bool SaveDocument(bool forcePurge = false) override;
    void ApplyAutoSave();
    void Timer_AutoSaveTimer();
    void Menu_NewDocClick();
    void Menu_OpenDocClick();
    void PopMenu_ReopenPopup();
    void Menu_CloseDocClick();
    void Menu_SaveDocClick();
    void Menu_SaveMinimizeClick();
    void Menu_LoadExampleClick();
    void Menu_ExitClick();
    // The selected item changed: its note, its attachments, the path bar.
    void LoadItemPanes(const QString &itemPath);
    // The files of an item whose note or attachments are in use (removed when
    // the document closes and the program ends).
    std::vector<std::unique_ptr<TAutoRemoveFile>> TempFiles;

    // ---- views, bands and geometry (main_form_views.cpp) ----
    void Menu_ShowOutlineClick();
    void Menu_ShowAttachmentsClick();
    void Menu_ShowFoundListClick();
    void Menu_ShowRTFEditorClick();
    void ShowOutline(bool show);
    void ShowAttachments(bool show);
    void ShowFoundList(bool show) override;
    int OutlineWidth() const;
    int AttachmentHeight() const;
    // Puts the three bands in place from the options (posted when the window shows).
    void ApplyBands();
    bool CoolBarVisible() const;
    void Menu_OptionsClick();
    void Menu_SaveConfigClick();
    void Menu_ReloadConfigClick();

    // ---- menus (main_form_menus.cpp) ----
    // Opens the popup of menu-bar button index.
    void MenuButtonPopup(int index);
    int MenuButtonCount() const { return int(MenuButtons.size()); }
    QMenu *MenuPopup(int index) const { return MenuButtons.at(size_t(index)).Popup; }
    // The index of the menu-bar button whose popup is open, -1 when none is.
    int ActiveMenuButton = -1;
    // Enables every command by its rule.
    void UpdateMenuEnabling();

    // ---- tray and glyphs (main_form_shell.cpp) ----
    void ToggleWindowVisible();
    bool TrayAvailable() const;
    void LoadToolbarGlyphs();

    // TConfigHost
    void ShowPrompt(const QString &text) override;
    void ShowError(const QString &text) override;
    void CollectPlacement(TConfigOptions &options) override;
    void ApplyOptions(const TConfigOptions &options) override;
    void RebuildOutline() override;
    void LocatePath(const QString &itemPath) override;

    // TProtectionHost (and SaveDocument, BackupDocument above)
    int OutlineItemCount() override;
    bool DocumentFileUnchanged() override;

    // TTransferHost
    QString FirstItemPath() override;
    QString NewItemFolderPath(const QString &parentPath) override;
    void ReloadItemChildren(const QString &itemPath) override;
    // TBrowserHost
    void ShowEditorArea(bool show) override;

    // TPasswordHost
    void BringToFront() override;
    bool AskPassword(const QString &object, QString &password) override;

    // TOutlineHost
    void ClearItemPanes() override;
    void UpdatePathBar() override;
    void ApplyPathBar() override;
    QTreeWidget *AttachmentList() override;
    void PopupMenu(const QString &name, const QPoint &globalPos) override;

    // TFindHost (main_form_find.cpp; ShowFoundList above)
    QTreeWidget *OutlineTree() override;
    void SelectOutlineItem(QTreeWidgetItem *node) override;
    QTreeWidgetItem *LocateItem(const QString &itemPath) override;
    QTextEdit *NoteEditor() override;
    bool HiddenNoteFile(const QString &name) override;
    void ShowAttachmentView() override;
    void SelectAttachments(const QStringList &names) override;
    bool FoundListShown() override;
    // TAttachmentsHost (and ShowAttachmentView above)
    void OpenAttachmentInEditor(const QString &name) override;
    void AttachmentsReimported(const QStringList &names) override;
    QString NewBrowseFolder() override;

  protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    // Start-up, in order.
    void CreateControllers();
    void BuildFrame();
    void DeclareCommands();
    void BuildMenus();
    void BuildMainToolbar();
    void BuildBands();
    void BuildStatusBar();
    void BuildTrayIcon();
    void ConnectControllers();
    void InitWindow();
    void ProcessCommandLine();
    void Shutdown();

    // The panes and the title of the document just opened or created.
    void ShowOpenedDocument(const QString &path, bool readOnly);
    // Starts the recovery journal of the document just opened, and offers
    // what an earlier run that did not close properly left of it.
    void StartJournal(const QString &path, bool readOnly, bool offer);
    // The document at path opened in place of the open one, whose changes
    // are dropped (they were saved elsewhere, or the user let them go).
    void SwitchTo(QString path);
    void UpdateStatePanel();
    void UpdateTreeNodeStat();
    void UpdateEditorStat();
    void UpdateAttachmentStat();
    // Window state saved and applied with the configuration.
    void ApplyWindowGeometry(const TConfigOptions &options);

    std::unique_ptr<TQBX_DllWrapper> QBX_Dll;
    std::shared_ptr<TPromptService> Prompt_;
    std::function<bool(const QUrl &)> OpenUrl_;
    TConfigOptions ConfigOptions;
    QString ProgramDir_;
    QString ConfigPath_;
    QStringList Arguments_;
    TDocumentSession *session_ = nullptr;
    TCurrentItem *current_ = nullptr;
    TRecoveryJournal *journal_ = nullptr;
    std::unique_ptr<TDocumentGuard> guard_;

    // The window's own commands (document, views, configuration, help, tray).
    std::unique_ptr<TCommandTable> commands_;
    // The features, in the order their commands are refreshed.
    TOutlineController *outline_ = nullptr;
    TEditorController *editor_ = nullptr;
    TAttachmentsController *attachments_ = nullptr;
    TFindController *find_ = nullptr;
    TTransferController *transfer_ = nullptr;
    TBrowserController *browser_ = nullptr;
    TProtectionController *protection_ = nullptr;
    TAboutController *about_ = nullptr;
    std::vector<TFeatureController *> controllers_;

    // The frame.
    QToolBar *Band_MainMenu = nullptr;
    QMenuBar *ToolBar_MainMenu = nullptr;
    QToolBar *TB97_MainToolbar = nullptr;
    QToolBar *Panel_PathBar = nullptr;
    QLabel *Label_NodePath = nullptr;
    QLineEdit *Edit_NodePath = nullptr;
    QSplitter *Splitter3 = nullptr; // work area over found list
    QWidget *Panel_WorkArea = nullptr;
    QSplitter *Splitter1 = nullptr; // outline | right area
    QWidget *Panel_LeftArea = nullptr;
    QWidget *Panel_RightArea = nullptr;
    QSplitter *Splitter2 = nullptr; // editor (or browser) over attachments
    QWidget *Panel_EditorArea = nullptr;
    QWidget *Panel_AttachmentArea = nullptr;
    QWidget *Panel_FoundList = nullptr;
    QStatusBar *Panel_StatusBar = nullptr;
    TStatusPanel *Panel_HintLine = nullptr;
    TStatusPanel *Panel_TreeNodeStat = nullptr;
    TStatusPanel *Panel_EditorStat = nullptr;
    TStatusPanel *Panel_AttachmentStat = nullptr;
    TStatePanel *Panel_ModifyFlag = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    QTimer *Timer_AutoSave = nullptr;

    // The menus the window assembles from the controllers' commands.
    QMenu *PopMenu_File = nullptr, *PopMenu_Reopen = nullptr, *PopMenu_Outline = nullptr,
          *PopMenu_Tools = nullptr, *PopMenu_Help = nullptr, *PopMenu_SysTray = nullptr;
    std::vector<_TBtnMenu> MenuButtons;

    QList<QToolBar *> bandOrder_; // the bands top to bottom, left to right
    int storedOutlineWidth_ = 200;
    int storedAttachmentHeight_ = 120;
    int storedFoundListHeight_ = 120;
    bool wasMaximized_ = false;
    bool inIdle_ = false;
    int newCounter_ = 0;      // suggested names of new documents
    int openFilterIndex_ = 1; // the open dialog's last filter
    bool shutDown_ = false;
    bool started_ = false;
    QAction *keyTriggered_ = nullptr; // the action whose shortcut was pressed last
};
