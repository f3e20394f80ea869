// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TAttachmentsController: the attachment pane. It owns the list of the
// selected item's files, its title bar, the Attachment menu and its commands.
// The files:
//   attachments_controller.cpp  the pane, the command table, filling and sorting the list
//   attachment_commands.cpp     new, add, rename, delete, undelete, export, comment, shortcuts
//   attachment_open.cpp         opening with the default program and listening, the editor
//   attachment_rows.*           the cells of a row and the column sort
//   file_icon_cache.*           icons and type names, once per extension
//   app_wait.*                  the listening dialog and the program launcher
//   long_call.*                 long library calls on a worker with progress
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app_wait.h"
#include "feature_controller.h"
#include "file_icon_cache.h"
#include "qbx.h"

class QActionGroup;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TAttachmentRow;
struct TFindEntries;

// What the attachments need of the window beyond TWindowHost.
class TAttachmentsHost {
  public:
    virtual ~TAttachmentsHost() = default;
    // Shows the attachment view when it is hidden (it fills the list).
    virtual void ShowAttachmentView() = 0;
    // Shows the attachment name of the selected item in the editor.
    virtual void OpenAttachmentInEditor(const QString &name) = 0;
    // Files of the selected item were replaced from outside: the editor reloads.
    virtual void AttachmentsReimported(const QStringList &names) = 0;
    // The web browser pane's temporary folder, emptied for a new browse;
    // empty when there is no pane (the page then opens with its program).
    virtual QString NewBrowseFolder() = 0;
};

class TAttachmentsController : public TFeatureController {
    Q_OBJECT
  public:
    TAttachmentsController(TWindowHost &host, TAttachmentsHost &attachmentsHost,
                           QObject *parent = nullptr);
    ~TAttachmentsController() override;

    // The pane: title bar with its buttons over the list; hideButton is the
    // window's command that hides it.
    QWidget *BuildPane(QAction *hideButton);
    QWidget *Pane() const { return Panel_AttachmentArea; }
    QTreeWidget *List() const { return ListView1; }
    QMenu *Menu() const { return PopMenu_Attachments; }

    // Fills the list from the item folder.
    void LoadAttachmentList(const QString &itemPath);
    // Fills the list from an enumeration of the item folder's files.
    void FillAttachmentList(const QString &itemPath, const TFindEntries &found);
    void FillAttachmentList(const TFindEntries &found);
    // Whether an attachment name is the note's and stays out of the list.
    bool IsHiddenNoteFile(const QString &name) const;
    void Clear();
    // "selected / total" for the status bar (the title follows too).
    QString StatText();
    // The list options: view style, grid lines, hot track, colours, column order.
    void ApplyOptions();
    void RefreshCommands() override;

    // Selects exactly these attachments (stored names), the first current and shown.
    void SelectAttachments(const QStringList &names);
    // While set, only these names are listed; nullopt lists all.
    void SetMatchFilter(const std::optional<QStringList> &names);

    // Adds outside files to the item folder (the add command and shell drops).
    void AddAttachmentFiles(const QString &itemPath, const QStringList &paths);
    // The list takes a shell drop only while an item is selected.
    bool AcceptsDrop() const;
    // Files dropped from the file manager onto the list: added to the selected item.
    void DropFiles(const QStringList &files);

    // The current attachment: the focused row if selected, else the first selected.
    TAttachmentRow *CurrentRow() const;

    // How a file is opened with its associated program; tests put a program of theirs here.
    TProgramLauncher Launcher;
    // A program that ends sooner than this (ms) handed the file on: the dialog
    // then waits for the user instead.
    int HandOffMs = 3000;

    // ---- commands ----
    void Menu_ViewStyleClick(int style);
    void Menu_RefreshFilesClick();
    void Menu_NewAttachmentClick();
    void Menu_AddAttachmentsClick();
    void Menu_RenameAttachmentClick();
    void Menu_DeleteAttachmentsClick();
    void Menu_UndeleteAttachmentsClick();
    void Menu_AddShortcutsClick();
    void Menu_SelectAllFilesClick();
    void Menu_InvertFileSelectionClick();
    void Menu_OpenAttachmentsClick();
    void Menu_BrowseWebPageInplaceClick();
    void Menu_OpenWithEditorClick();
    void Menu_ExportAttachmentsClick();
    void Menu_AttachmentCommentClick();
    // Double-click and Enter: by the current attachment's extension.
    void OpenByRule();
    void ListView1ColumnClick(int column);
    void ListView1Edited(QTreeWidgetItem *row, const QString &oldName);

  signals:
    // The list or its selection changed: the counters follow.
    void StatChanged();
    // A file written into the browser's temporary folder, deleted with the
    // pane's other temporary files.
    void BrowseFileWritten(const QString &path);
    // A local file to show in the web browser pane.
    void BrowseRequested(const QString &path);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QStringList PickFilesToAdd(const QString &title, int &filterIndex);
    void DeclareCommands();
    void BuildMenu();
    void UpdateTitle();
    bool ViewVisible() const;
    QList<TAttachmentRow *> SelectedRows() const;
    QList<TAttachmentRow *> Rows() const;
    TAttachmentRow *RowNamed(const QString &name) const;
    // A row for the file entry of the item folder; null when it cannot be read.
    // stored: the name's bytes as the library gives them (empty: name's own).
    TAttachmentRow *MakeRow(const QString &itemPath, QBX_ENTRY file, const QString &name,
                            const QByteArray &stored = QByteArray());
    void SetRowIcon(TAttachmentRow *row, QBX_ENTRY file, const QString &target);
    // Lists (or replaces) the file name of the shown item, selected and focused.
    void ListFile(const QString &itemPath, const QString &name);
    void SelectOnly(QTreeWidgetItem *row);
    void UpdateStateImages();
    // For a command that changes the item's files: the editability guard,
    // then the selected item's folder; null when no item is selected. Raises
    // the library's error.
    QBX_ENTRY WritableItemFolder(QString &itemPath);
    void SortRows(int column);
    // Adds one file; false stops the whole operation.
    bool AddOneFile(const QString &itemPath, QBX_ENTRY folder, const QString &path,
                    class TAutoHintLine &hint);
    bool ImportFile(const QString &target, const QString &outside, const QString &shownName);
    bool ExportFile(const QString &source, const QString &outside, const QString &shownName);
    // Opening and listening (attachment_open.cpp).
    void OpenWithDefaultProgram();
    bool ConfirmRunnable(const QString &path);

    TAttachmentsHost &attachmentsHost_;
    QWidget *Panel_AttachmentArea = nullptr;
    QLabel *Label_AttachmentTitle = nullptr;
    QLabel *Image_AttachmentFlag = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QMenu *PopMenu_Attachments = nullptr;
    QActionGroup *viewStyleGroup_ = nullptr;
    TImageList ImageList_Large;
    TImageList ImageList_Small;
    std::unique_ptr<TFileIconCache> iconCache_;
    QString itemPath_; // the item the list shows
    std::optional<QStringList> matchFilter_;
    bool sortDescending_ = false; // flips on every column click
    bool hasShortcuts_ = false;
    int addFilterIndex_ = 1;
    int shortcutFilterIndex_ = 1;
};
