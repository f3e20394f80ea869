// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The document's lifecycle: new, open (with the not-writable question),
// reopen list, save (purge, flush), save & minimize, auto-save, close with the
// question about unsaved changes, backup, and the editing-state predicates.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <unistd.h>

#include "about_controller.h"
#include "attachments_controller.h"
#include "branch_copy.h"
#include "doc_names.h"
#include "document_dialog.h"
#include "document_guard.h"
#include "editor_controller.h"
#include "file_stream.h"
#include "find_controller.h"
#include "hint_line.h"
#include "item_files.h"
#include "main_form.h"
#include "my_exception.h"
#include "my_tools.h"
#include "my_tree_view.h"
#include "recovery_journal.h"

namespace {

// A probe file in path's folder can be made and removed again.
bool FolderWritable(const QString &path) {
    const QString probe = QFileInfo(path).absoluteDir().filePath(QStringLiteral("~$~$~$~$.~$~"));
    if (QFileInfo::exists(probe)) return ::access(QFile::encodeName(probe).constData(), W_OK) == 0;
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    f.close();
    return f.remove();
}

} // namespace

bool TMainForm::OpenDocument(const QString &given, bool readOnly) {
    if (!QFileInfo(given).isFile()) {
        Prompt().Message(QStringLiteral("File does not exist '") + given + u'\'', TMsgIcon::Error);
        return false;
    }
    // The document is known by its absolute, canonical path from here on (the
    // reopen list, the title, the backups), wherever the program was started.
    const QString path = QFileInfo(given).canonicalFilePath();
    // The read-only attribute is the missing owner write bit (the superuser
    // could write anyway, but the file says it wants no writes).
    const bool readOnlyAttr = !(QFile::permissions(path) & QFileDevice::WriteOwner);
    if (!readOnly && (readOnlyAttr || !QFileInfo(path).isWritable() || !FolderWritable(path))) {
        if (Prompt().MessageBox(QStringLiteral("The file you selected is not writable. \n\nDo you "
                                               "want to open it for read only ?"),
                                TMsgIcon::Question, TMsgButtons::YesNoCancel,
                                TMsgResult::Yes) != TMsgResult::Yes)
            return false;
        readOnly = true;
    }
    TAutoHintLine hint(*this, QStringLiteral("Loading file ..."), true, false);
    if (!CloseDocument(true)) return false;

    const bool opened = session_->Open(path, readOnly, ConfigOptions.DataSafe.IntegrityCheck);
    setWindowTitle(opened ? path : QStringLiteral("Quillmark"));
    if (!opened) {
        ShowLibraryError();
        return false;
    }
    // Before the backup, which would otherwise copy a state the recovery changes.
    StartJournal(path, readOnly, true);
    ShowOpenedDocument(path, readOnly);
    if (ConfigOptions.DataSafe.BackupOnOpen && !session_->EditBlocked()) BackupDocument();
    return true;
}

void TMainForm::ShowOpenedDocument(const QString &path, bool readOnly) {
    editor_->Clear();
    outline_->ReloadChildren(nullptr);
    // Nothing is selected yet, so there is no note to type into.
    editor_->ApplyEditRule();
    editor_->Editor()->setEnabled(true);
    if (Panel_LeftArea->isVisibleTo(this)) outline_->Tree()->setFocus();
    ConfigOptions.reopen.AddReopen(path, QString(), readOnly);
    editor_->UpdateEditorHint();
}

bool TMainForm::OpenAndLocate(const QString &path, bool readOnly) {
    // The reopen list knows documents by their canonical paths.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString item =
        ConfigOptions.reopen.GetReopenFolder(canonical.isEmpty() ? path : canonical);
    if (!OpenDocument(path, readOnly)) return false;
    if (ConfigOptions.reopen.LocateLast && !item.isEmpty()) LocatePath(item);
    return true;
}

bool TMainForm::SaveDocument(bool forcePurge) {
    if (!session_->IsOpen() || session_->EditBlocked()) return false;
    // Before anything reaches the file, the note included.
    if (bool savedElsewhere = false; !guard_->CheckDocumentFile(savedElsewhere))
        return savedElsewhere;
    const bool purge = forcePurge || ConfigOptions.DataSafe.PurgeOnSave;
    TAutoHintLine hint(*this, QStringLiteral("Saving file ..."), true, false);
    // A note that could not be stored makes the save fail, so closing stops
    // instead of dropping the text.
    const bool noteSaved = StoreCurrentNote() || !editor_->IsModified();
    if (purge) {
        hint.Message(QStringLiteral("Emptying recycle bin ..."));
        if (!session_->Purge()) ShowLibraryError();
        hint.Message(QStringLiteral("Saving file ..."));
    }
    if (!session_->Save()) {
        ShowLibraryError();
        return false;
    }
    if (purge) {
        session_->CheckReadOnly();
        outline_->RemoveRemovedNodes();
        // Purged attachments shown from the bin are gone too.
        if (const QString path = current_->Path();
            !path.isEmpty() && ConfigOptions.DataSafe.DisplayRemoved)
            attachments_->LoadAttachmentList(path);
    }
    if (ConfigOptions.DataSafe.ForceFlush && !session_->Flush()) {
        ShowLibraryError();
        return false;
    }
    // Turned on while changes were unsaved, the journal starts from this save.
    if (ConfigOptions.DataSafe.KeepRecovery && !journal_->Active())
        journal_->Begin(session_->Path(), session_->Handle(), true);
    return noteSaved;
}

bool TMainForm::CloseDocument(bool ask) {
    if (session_->IsOpen() && ask && session_->IsModified()) {
        TMsgResult r = Prompt().MessageBox(
            QStringLiteral("The document is modified.\n\nDo you want to save modifications before "
                           "close?"),
            TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Yes);
        if (r == TMsgResult::Cancel) return false;
        if (r == TMsgResult::Yes && !SaveDocument()) return false;
    }
    TAutoHintLine hint(*this, QStringLiteral("Unloading file ..."), true, false);
    // Saved, or the user let the changes go: the recovery files go too.
    journal_->End(true);
    const bool closed = session_->Close();
    Edit_NodePath->clear();
    // The unsaved note is dropped with the document; the selection change
    // must not try to store it.
    editor_->DropChanges();
    outline_->Clear();
    attachments_->Clear();
    find_->Clear();
    if (!closed) ShowLibraryError();
    setWindowTitle(QStringLiteral("Quillmark"));
    editor_->ResetFile();
    if (Panel_LeftArea->isVisibleTo(this)) outline_->Tree()->setFocus();
    editor_->ShowPlaceholder();
    editor_->UpdateEditorHint();
    UpdateTreeNodeStat();
    UpdateAttachmentStat();
    return closed;
}

void TMainForm::StartJournal(const QString &path, bool readOnly, bool offer) {
    // A read-only document (someone else's, or opened so) changes nothing:
    // nothing is journalled and nothing is offered.
    const bool on = ConfigOptions.DataSafe.KeepRecovery && !readOnly && !session_->EditBlocked();
    journal_->Begin(path, session_->Handle(), on);
    if (on && offer) guard_->OfferRecovery(path);
}

bool TMainForm::DocumentFileUnchanged() {
    bool saved = false;
    return guard_->CheckDocumentFile(saved);
}

void TMainForm::SwitchTo(QString path) {
    CloseDocument(false);
    OpenDocument(path, false);
}

bool TMainForm::BackupDocument() {
    if (!session_->IsOpen()) return false;
    TAutoHintLine hint(*this, QStringLiteral("Backuping file ..."), true, false);
    const QString folder = QFileInfo(session_->Path()).absolutePath();
    std::string temp;
    try {
        TTempFile t(folder.toUtf8().constData(), "~tz", true);
        temp = t.GetFileName();
    } catch (const EMyLocaleException &e) {
        Prompt().Message(QString::fromUtf8(e.Message()), TMsgIcon::Error);
        return false;
    }
    if (QBX_Dll->qbx_make_mirror(session_->Handle(), temp.c_str()) < 0) {
        ShowLibraryError();
        QFile::remove(QString::fromStdString(temp));
        return false;
    }
    QFileInfo doc(session_->Path());
    const QString backup =
        doc.absoluteDir().filePath(doc.completeBaseName() + QStringLiteral(".bak"));
    if (QFileInfo::exists(backup)) {
        QFile::setPermissions(backup, QFile::permissions(backup) | QFile::WriteOwner);
        QFile::remove(backup);
    }
    if (!QFile::rename(QString::fromStdString(temp), backup)) {
        Prompt().Message(QStringLiteral("Fails to rename the backup file '") +
                             QString::fromStdString(temp) + u'\'',
                         TMsgIcon::Information);
        return false;
    }
    return true;
}

void TMainForm::ApplyAutoSave() {
    const int ms = ConfigOptions.AutoSaveIntervalMs();
    if (ms > 0) {
        Timer_AutoSave->setInterval(ms);
        Timer_AutoSave->start();
    } else {
        Timer_AutoSave->stop();
    }
}

void TMainForm::Timer_AutoSaveTimer() {
    // A tick can come while a dialog's or a drag's own event loop runs, which
    // may be in the middle of a library call (a password prompt) or a command:
    // the save waits for the next tick then.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        outline_->DragRunning())
        return;
    SaveDocument();
}

void TMainForm::Menu_NewDocClick() {
    TFileDialogRequest r = DocumentDialog(QStringLiteral("Create a new document"), 1,
                                          ConfigOptions.PathHistory.Branch);
    r.FileName = QStringLiteral("quillmark_") + QString::number(newCounter_++);
    r.OverwritePrompt = true;
    QString path;
    if (!Prompt().SaveFile(r, path) || path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".qmf");
    ConfigOptions.PathHistory.Branch = path;
    // The current document must be let go of before its file may be replaced.
    if (!CloseDocument(true)) return;
    {
        TAutoHintLine hint(*this, QStringLiteral("Loading file ..."), true, false);
        // The library empties the file only once it holds the file's lock: a
        // document open in another program is refused and stays as it is.
        const bool created = session_->Create(path, ConfigOptions.DataSafe.IntegrityCheck);
        setWindowTitle(created ? path : QStringLiteral("Quillmark"));
        if (!created) session_->RaiseLastError();
        StartJournal(path, false, false);
        ShowOpenedDocument(path, false); // a new document needs no backup
    }
    // The new document is saved even when its first item could not be made.
    Guarded([this] { outline_->AddNewItem(nullptr); });
    SaveDocument();
}

void TMainForm::Menu_OpenDocClick() {
    QString remembered = ConfigOptions.PathHistory.AppFile;
    TFileDialogRequest r =
        DocumentDialog(QStringLiteral("Open an existing document"), openFilterIndex_, remembered);
    remembered.replace(u'\\', u'/');
    if (!remembered.endsWith(u'/')) r.FileName = QFileInfo(remembered).fileName();
    r.MultiSelect = false;
    r.ShowReadOnly = true;
    r.ReadOnlyChecked = false;
    QStringList files;
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return;
    ConfigOptions.PathHistory.AppFile = files.first();
    openFilterIndex_ = r.FilterIndex;
    OpenAndLocate(files.first(), r.ReadOnlyChecked);
}

void TMainForm::PopMenu_ReopenPopup() {
    PopMenu_Reopen->clear();
    const auto entries = ConfigOptions.reopen.Entries();
    for (int i = 0; i < entries.size(); ++i) {
        const TReopenEntry &e = entries[i];
        if (e.DocPath.isEmpty()) continue;
        // "&%X ": the index as a hexadecimal accelerator, then the path.
        const QString caption = u'&' + QString::number(i, 16).toUpper() + u' ' +
                                QString(e.DocPath).replace(u'&', QStringLiteral("&&"));
        QAction *a = PopMenu_Reopen->addAction(caption);
        QString tip = QStringLiteral("Reopen: '") + e.DocPath + u'\'';
        if (e.ReadOnly) tip += QStringLiteral(" [ReadOnly]");
        a->setStatusTip(tip);
        a->setEnabled(QFileInfo(e.DocPath).isFile());
        const QString path = e.DocPath;
        const bool ro = e.ReadOnly;
        connect(a, &QAction::triggered, this,
                [this, path, ro] { Guarded([&] { OpenAndLocate(path, ro); }); });
    }
}

void TMainForm::Menu_CloseDocClick() {
    CloseDocument(true);
}

void TMainForm::Menu_SaveDocClick() {
    SaveDocument();
}

void TMainForm::Menu_SaveMinimizeClick() {
    showMinimized();
    SaveDocument();
    if (TrayAvailable()) hide();
}

// ---- the item panes: what the window shows of the selected item ----

void TMainForm::ConnectControllers() {
    // Before the panes load: leaving a found entry lifts the attachment filter.
    connect(current_, &TCurrentItem::Changed, this, &TMainForm::LoadItemPanes);
    connect(editor_, &TEditorController::CaretMoved, this, &TMainForm::UpdateEditorStat);
    // Typing only restarts the journal's timer; the text is written when it fires.
    connect(editor_->Editor(), &QTextEdit::textChanged, this, [this] {
        if (editor_->IsModified()) journal_->NoteChanged();
    });
    connect(editor_, &TEditorController::OutsideFileShown, this, &TMainForm::UpdatePathBar);
    connect(editor_, &TEditorController::TitleApplied, this, [this](const QString &title) {
        if (QTreeWidgetItem *node = outline_->CurrentItem()) outline_->StoreTitle(node, title);
    });
    connect(editor_, &TEditorController::AttachmentStored, this,
            [this](const QString &itemPath) { attachments_->LoadAttachmentList(itemPath); });
    connect(attachments_, &TAttachmentsController::StatChanged, this,
            &TMainForm::UpdateAttachmentStat);
    connect(attachments_, &TAttachmentsController::BrowseFileWritten, browser_,
            &TBrowserController::KeepTempFile);
    connect(attachments_, &TAttachmentsController::BrowseRequested, browser_,
            &TBrowserController::ShowFileInPane);
    connect(find_, &TFindController::AttachmentFilterChanged, attachments_,
            &TAttachmentsController::SetMatchFilter);
    // Locked or unlocked: the editor takes typing exactly when nothing blocks it.
    connect(protection_, &TProtectionController::EditStateChanged, this, [this] {
        current_->EditRuleMayHaveChanged();
        IdleUpdate();
    });
    // Links opened in place and the user's guide show in the browser pane;
    // the guide goes to the default browser when there is no pane (the web
    // package is not installed), and gives its address when there is none.
    connect(editor_, &TEditorController::OpenInplaceRequested, this, [this](const QString &url) {
        if (browser_->Navigate(url)) browser_->ShowBrowserPane();
    });
    connect(about_, &TAboutController::UsersGuideRequested, this, [this](const QString &path) {
        if (!browser_->ShowPage(path)) about_->OpenLink(QUrl::fromLocalFile(path));
    });
    outline_->BindDragEvents();
    // Files from the file manager: a document opens, other files are attached.
    connect(outline_, &TOutlineController::FilesDropped, this,
            [this](QTreeWidgetItem *node, const QStringList &files) {
                Guarded([&] {
                    raise();
                    activateWindow();
                    if (session_->IsOpen() && !session_->Editable()) {
                        Prompt().Message(QStringLiteral("Can not modify the Readonly document !"),
                                         TMsgIcon::Error);
                        return;
                    }
                    if (files.size() == 1 &&
                        files.front().endsWith(QLatin1String("qmf"), Qt::CaseInsensitive) &&
                        QFileInfo(files.front()).isFile()) {
                        OpenAndLocate(files.front(), false);
                        return;
                    }
                    if (session_->IsOpen() && node)
                        attachments_->AddAttachmentFiles(ItemPathOf(node), files);
                });
            });
    if (auto *list = qobject_cast<TDragSourceList *>(attachments_->List()))
        list->OnStartDrag = [this, list](TDragSourceList *) { outline_->StartListDrag(list); };
}

QTreeWidget *TMainForm::AttachmentList() {
    return attachments_->List();
}

void TMainForm::ShowAttachmentView() {
    if (Panel_AttachmentArea->isVisibleTo(this)) return;
    ShowAttachments(true);
    if (const QString path = current_->Path(); !path.isEmpty())
        attachments_->LoadAttachmentList(path);
}

void TMainForm::OpenAttachmentInEditor(const QString &name) {
    const QString path = current_->Path();
    if (path.isEmpty()) return;
    StoreCurrentNote();
    editor_->ShowItemFile(path, name);
    Menu_ShowRTFEditorClick();
    editor_->UpdateEditorHint();
    UpdatePathBar();
}

void TMainForm::AttachmentsReimported(const QStringList &) {
    // The editor shows the note or one of the files: it reads it again.
    const QString path = current_->Path();
    if (!path.isEmpty() && Panel_EditorArea->isVisibleTo(this) && !editor_->IsModified())
        editor_->LoadEditorFile(path);
}

// Attachments viewed in the web browser go through the pane's temporary
// files, which the pane deletes at its next browse and when the document closes.
QString TMainForm::NewBrowseFolder() {
    if (!browser_->CreateBrowser()) return QString();
    browser_->ClearTempFiles();
    return browser_->BrowseFolder();
}

void TMainForm::ClearItemPanes() {
    editor_->Clear();
    attachments_->Clear();
    Edit_NodePath->clear();
}

void TMainForm::LoadItemPanes(const QString &path) {
    Guarded([&] {
        TWaitCursor wait;
        const bool doc = session_->IsOpen();
        editor_->ResetFile();
        ClearItemPanes();
        if (!path.isEmpty()) {
            // An item without a note, or with an empty one, shows its web
            // page when it has one.
            const bool loaded = editor_->LoadEditorFile(path);
            // Blank: nothing but spaces and control characters (stops at the
            // first other one, so a long note costs nothing).
            auto blank = [this] {
                const QTextDocument *d = editor_->Editor()->document();
                for (int i = 0, n = d->characterCount(); i < n; ++i) {
                    const QChar c = d->characterAt(i);
                    if (!c.isSpace() && c.category() != QChar::Other_Control) return false;
                }
                return true;
            };
            const bool page = !ConfigOptions.BrowseInplace.DefWebFileMatches.isEmpty() &&
                              (!loaded || blank()) && browser_->ShowItemWebPage(path);
            if (page)
                browser_->ShowBrowserPane();
            else
                browser_->ShowEditorPane();
            if (ConfigOptions.ListView.AutoHide) {
                // One enumeration both decides whether the area shows and fills it.
                TFindEntries files;
                int shown = 0;
                const int count = session_->CollectChildren(
                    path, kCollectFiles, ConfigOptions.DataSafe.DisplayRemoved, files);
                if (count < 0) ShowLibraryError();
                if (count > 0)
                    for (const QString &f : files.FileNames)
                        if (!attachments_->IsHiddenNoteFile(f)) ++shown;
                ShowAttachments(shown > 0);
                if (shown > 0) attachments_->FillAttachmentList(path, files);
            } else if (Panel_AttachmentArea->isVisibleTo(this)) {
                attachments_->LoadAttachmentList(path);
            }
            ConfigOptions.reopen.SetReopenFolder(session_->Path(), path);
        }
        editor_->ApplyEditRule();
        if (!doc) editor_->ShowPlaceholder();
        editor_->UpdateEditorHint();
        UpdatePathBar();
        UpdateTreeNodeStat();
        UpdateAttachmentStat();
    });
}

void TMainForm::UpdatePathBar() {
    if (!Panel_PathBar->isVisibleTo(this)) return;
    QTreeWidgetItem *node = outline_->CurrentItem();
    const TNodeData *d = NodeDataOf(node);
    if (!session_->IsOpen() || !d) {
        Edit_NodePath->clear();
    } else if (!editor_->OutsideFileName().isEmpty()) {
        // The editor shows an outside file: the bar says which one.
        Edit_NodePath->setText(editor_->OutsideFileName());
    } else if (ConfigOptions.TreeView.ShowQbxPath) {
        Edit_NodePath->setText(d->Hint.isEmpty() ? kNewItemCaption : d->Hint);
    } else {
        Edit_NodePath->setText(current_->Path());
    }
}

void TMainForm::ApplyPathBar() {
    ApplyBands();
    Label_NodePath->setText(ConfigOptions.TreeView.ShowQbxPath ? QStringLiteral("Caption")
                                                               : QStringLiteral("Path"));
}

void TMainForm::LocatePath(const QString &itemPath) {
    outline_->LocateNode(itemPath);
}

int TMainForm::OutlineItemCount() {
    return outline_->SubitemTotal(nullptr);
}

QString TMainForm::FirstItemPath() {
    QTreeWidgetItem *first = outline_->Tree()->topLevelItem(0);
    return first ? ItemPathOf(first) : QString();
}

QString TMainForm::NewItemFolderPath(const QString &parentPath) {
    return outline_->NewItemFolderPath(parentPath);
}

void TMainForm::ReloadItemChildren(const QString &itemPath) {
    bool unloaded = false;
    QTreeWidgetItem *node = outline_->LoadedNodeOf(itemPath, unloaded);
    if (unloaded) return; // the branch shows the library's state when it loads
    // No node of that path: the outline root, whose reload is the whole outline.
    const bool expanded = node && node->isExpanded();
    outline_->ReloadChildren(node);
    if (expanded) node->setExpanded(true);
}

bool TMainForm::StoreCurrentNote() {
    const QString path = current_->Path();
    return !path.isEmpty() && editor_->IsModified() && editor_->SaveItemNote(path);
}

void TMainForm::RebuildOutline() {
    if (session_->IsOpen()) outline_->ReloadChildren(nullptr);
}
