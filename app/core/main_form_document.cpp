// The document's lifecycle: new, open (with the not-writable question),
// reopen list, save (purge, flush), save & minimize, auto-save, close with the
// question about unsaved changes, backup, and the editing-state predicates.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include "doc_names.h"
#include "file_stream.h"
#include "hint_line.h"
#include "main_form.h"
#include "my_exception.h"
#include "my_tools.h"

namespace {

// Label and pattern alternate, parted by bars, so this holds two filters: *.qmf and all files.
const QString kFileFilter = QStringLiteral("Quillmark File(*.qmf)|*.qmf|Any file(*.*)|*.*");

// The folder a remembered dialog path names; the program's defaults are
// relative to the working folder.
QString DialogFolder(const QString &remembered) {
    // Backslashes become slashes so that a path remembered as "docs\a.qmf" is split correctly; the
    // result is then the absolute path of "docs", resolved against the working folder.
    QString p = remembered;
    p.replace(u'\\', u'/');
    QFileInfo fi(p);
    // A trailing slash marks a folder even if it does not exist on disk, which isDir() alone would
    // miss. Anything else that is not an existing folder is taken as a file path and loses its
    // last part.
    if (p.endsWith(u'/') || fi.isDir()) return QDir(p).absolutePath();
    return fi.absolutePath();
}

// The file dialog of documents, in the remembered folder.
TFileDialogRequest DocumentDialog(const QString &title, int filterIndex,
                                  const QString &remembered) {
    TFileDialogRequest r;
    r.Title = title;
    r.DefaultExt = QStringLiteral("qmf");
    r.Filter = kFileFilter;
    r.FilterIndex = filterIndex;
    r.Directory = DialogFolder(remembered);
    return r;
}

// A probe file in path's folder can be made and removed again.
bool FolderWritable(const QString &path) {
    const QString probe = QFileInfo(path).absoluteDir().filePath(QStringLiteral("~$~$~$~$.~$~"));
    // An existing probe file cannot be created anew, so its own write permission gives the answer,
    // and the file is left where it is.
    if (QFileInfo::exists(probe)) return ::access(QFile::encodeName(probe).constData(), W_OK) == 0;
    QFile f(probe);
    // NewOnly makes the open fail rather than truncate a file that has appeared since the test
    // above. The removal counts too: a folder that lets files be made but not deleted is reported
    // as not writable.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    f.close();
    return f.remove();
}

} // namespace

// Having no document counts as read-only, and the short circuit keeps a null handle away from the
// library.
bool TMainForm::IsReadOnly() const {
    return !DocHandle || QBX_Dll->qbx_isreadonly(DocHandle);
}

bool TMainForm::IsLocked() const {
    return !DocHandle || QBX_Dll->qbx_islocked(DocHandle);
}

// Changes live in two places: in the library's document and in the editor, whose text reaches the
// library only when the note is stored. Both are asked, or CloseDocument() would drop freshly
// typed text without its question.
bool TMainForm::IsModified() const {
    if (!DocHandle) return false;
    return QBX_Dll->qbx_ismodified(DocHandle) || RxRichEdit1->document()->isModified();
}

// The quiet counterpart of CheckReadOnly(), for callers that want to skip work instead of raising
// an error. They differ with no document open: this returns true, while CheckReadOnly() returns
// without throwing.
bool TMainForm::EditBlocked() const {
    return !DocHandle || IsReadOnly() || IsLocked() || ViewOnly;
}

// Throws for the first condition met, in the order read-only, locked, view-only. A normal return
// does not prove that a document is open, so callers must know that by other means.
void TMainForm::CheckReadOnly() {
    if (!DocHandle) return;
    const char *where = "TMainForm::CheckReadOnly()";
    if (IsReadOnly())
        throw EMyLocaleException("TMainForm.CheckReadOnly",
                                 "The document is Readonly.\n\nTo edit, please reopen the "
                                 "document without Readonly attribute.",
                                 where, "", "");
    if (IsLocked())
        throw EMyLocaleException(
            "TMainForm.CheckLocked",
            "The document has been Locked.\nTo edit, please Unlock the document first.", where, "",
            "");
    if (ViewOnly)
        throw EMyLocaleException("TMainForm.CheckViewOnly",
                                 "The document is now in VIEW-ONLY state.\nTo edit, please wait "
                                 "for the work finishing.",
                                 where, "", "");
}

// Returns true only with the new document open. The checks on the file and the read-only question
// come before the current document is closed, so a refusal there leaves it untouched; if the
// library fails to open the file after that, no document is open at all.
bool TMainForm::OpenDocument(const QString &path, bool readOnly) {
    if (!QFileInfo(path).isFile()) {
        Prompt().Message(QStringLiteral("File does not exist '") + path + u'\'', TMsgIcon::Error);
        return false;
    }
    // The read-only attribute is the missing owner write bit (the superuser
    // could write anyway, but the file says it wants no writes).
    const bool readOnlyAttr = !(QFile::permissions(path) & QFileDevice::WriteOwner);
    // The folder matters as well as the file, since BackupDocument() creates files beside the
    // document. A writable file in a write-protected folder therefore also brings up the question;
    // a caller already asking for read-only skips it.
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

    DocHandle = QBX_Dll->qbx_open(path.toUtf8().constData(), readOnly ? 1 : 0,
                                  &QbxCallbacks::GetPasswdCallback);
    setWindowTitle(DocHandle ? path : QStringLiteral("Quillmark"));
    if (!DocHandle) ShowLibraryError();
    if (DocHandle)
        QBX_Dll->qbx_set_integritycheck(DocHandle, ConfigOptions.DataSafe.IntegrityCheck);
    ViewOnly = false;
    if (!DocHandle) return false;

    RxRichEdit1->clear();
    // Emptying the editor must not count as an edit, because IsModified() looks at this flag.
    RxRichEdit1->document()->setModified(false);
    DocPath = path;
    ReloadChildren(nullptr);
    // Nothing is selected yet, so there is no note to type into.
    RxRichEdit1->setReadOnly(EditBlocked() || !MyTreeView1->currentItem());
    RxRichEdit1->setEnabled(true);
    if (Panel_LeftArea->isVisibleTo(this)) MyTreeView1->setFocus();
    // The list gets the mode really used: answering Yes to the question above has set readOnly, so
    // a later reopen starts read-only without asking.
    ConfigOptions.reopen.AddReopen(path, QString(), readOnly);
    UpdateEditorHint();
    // The backup's result is ignored on purpose of the return value: the document is open and
    // usable even when its backup failed, and BackupDocument() has shown its own message.
    if (ConfigOptions.DataSafe.BackupOnOpen && !EditBlocked()) BackupDocument();
    return true;
}

bool TMainForm::OpenAndLocate(const QString &path, bool readOnly) {
    // Read before opening, because OpenDocument() calls AddReopen() for the same path with an
    // empty string in place of the item.
    const QString item = ConfigOptions.reopen.GetReopenFolder(path);
    if (!OpenDocument(path, readOnly)) return false;
    if (ConfigOptions.reopen.LocateLast && !item.isEmpty()) LocatePath(item);
    return true;
}

// The current note is stored first, then the recycle bin is emptied if so configured, then the
// file is written, so that both changes are part of what is saved. False means that something was
// not saved or that editing is blocked; CloseDocument() relies on this to keep the document open.
bool TMainForm::SaveDocument() {
    if (!DocHandle || EditBlocked()) return false;
    const bool purge = ConfigOptions.DataSafe.PurgeOnSave;
    TAutoHintLine hint(*this, QStringLiteral("Saving file ..."), true, false);
    // A note that could not be stored makes the save fail, so closing stops
    // instead of dropping the text.
    const bool noteSaved =
        SaveItemNote(MyTreeView1->currentItem()) || !RxRichEdit1->document()->isModified();
    if (purge) {
        hint.Message(QStringLiteral("Emptying recycle bin ..."));
        // A failed purge is reported but does not stop the save, as the user's text matters more
        // than the emptied bin.
        if (!QBX_Dll->qbx_purge(DocHandle, 1)) ShowLibraryError();
        hint.Message(QStringLiteral("Saving file ..."));
    }
    if (!QBX_Dll->qbx_save(DocHandle)) {
        ShowLibraryError();
        return false;
    }
    // The tree drops its removed nodes only after the file has been written; a failed save returns
    // earlier and leaves them on show.
    if (purge) {
        CheckReadOnly();
        RemoveRemovedNodes();
    }
    if (ConfigOptions.DataSafe.ForceFlush && !QBX_Dll->qbx_flush(DocHandle)) {
        ShowLibraryError();
        return false;
    }
    // The file may have been written even when this is false: the rest of the document is saved,
    // but the text still in the editor is not.
    return noteSaved;
}

void TMainForm::RemoveRemovedNodes() {
    // Depth first, so a removed folder's removed subfolders go with it.
    std::function<void(QTreeWidgetItem *)> sweep = [&](QTreeWidgetItem *parent) {
        const int count = parent ? parent->childCount() : MyTreeView1->topLevelItemCount();
        // Counting down keeps the indexes valid while nodes are deleted. With children 0, 1 and 2,
        // deleting 1 moves 2 into its place, but 2 has been visited already; counting up would
        // skip it.
        for (int i = count - 1; i >= 0; --i) {
            QTreeWidgetItem *n = parent ? parent->child(i) : MyTreeView1->topLevelItem(i);
            sweep(n);
            const TNodeData *d = NodeDataOf(n);
            if (d && d->Removed()) {
                QTreeWidgetItem *current = MyTreeView1->currentItem();
                // The current item is cleared before it, or a folder above it, is deleted, so the
                // tree does not choose a new current item by itself in the middle of the deletion.
                if (current == n || IsAncestor(n, current)) MyTreeView1->setCurrentItem(nullptr);
                // Deleting an item also takes it out of its parent and deletes all its children,
                // even those not marked as removed.
                delete n;
            }
        }
    };
    TBeginUpdate_TreeNodes update(MyTreeView1);
    sweep(nullptr);
}

// False has two meanings: after Cancel or a failed save the document is still open, but after a
// failed library close it is already gone from the form. With ask false, or on the answer No,
// unsaved changes are dropped. With no document open, it just resets the views.
bool TMainForm::CloseDocument(bool ask) {
    if (DocHandle && ask && IsModified()) {
        TMsgResult r = Prompt().MessageBox(
            QStringLiteral("The document is modified.\n\nDo you want to save modifications before "
                           "close?"),
            TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Yes);
        if (r == TMsgResult::Cancel) return false;
        if (r == TMsgResult::Yes && !SaveDocument()) return false;
    }
    TAutoHintLine hint(*this, QStringLiteral("Unloading file ..."), true, false);
    bool closed = true;
    QBX_DOC doc = DocHandle;
    DocHandle = nullptr; // nothing may reach the handle once its close has begun
    if (doc) closed = QBX_Dll->qbx_close(doc);
    DocPath.clear();
    Edit_NodePath->clear();
    {
        // The unsaved note is dropped with the document; the selection change
        // must not try to store it.
        RxRichEdit1->document()->setModified(false);
        MyTreeView1->setCurrentItem(nullptr);
        MyTreeView1->clear();
    }
    DeniedNode = nullptr;
    ListView1->clear();
    ListView2->clear();
    ViewOnly = false;
    // Shown only now, when the handle, the tree and the lists have been cleared, so nothing that
    // runs during the message can act on the closing document.
    if (!closed) ShowLibraryError();
    setWindowTitle(QStringLiteral("Quillmark"));
    NotesFileName = kNoteFileName;
    EditorDisplayName.clear();
    if (Panel_LeftArea->isVisibleTo(this)) MyTreeView1->setFocus();
    ShowPlaceholder();
    UpdateEditorHint();
    UpdateTreeNodeStat();
    UpdateAttachmentStat();
    return closed;
}

// The copy is written under a temporary name and renamed when complete, so a failed copy leaves
// the previous backup as it was. Using the document's own folder keeps both names on one file
// system, where a rename needs no copying.
bool TMainForm::BackupDocument() {
    if (!DocHandle) return false;
    TAutoHintLine hint(*this, QStringLiteral("Backuping file ..."), true, false);
    const QString folder = QFileInfo(DocPath).absolutePath();
    std::string temp;
    try {
        TTempFile t(folder.toUtf8().constData(), "~tz", true);
        temp = t.GetFileName();
    } catch (const EMyLocaleException &e) {
        Prompt().Message(QString::fromUtf8(e.Message()), TMsgIcon::Error);
        return false;
    }
    if (QBX_Dll->qbx_make_mirror(DocHandle, temp.c_str()) < 0) {
        ShowLibraryError();
        QFile::remove(QString::fromStdString(temp));
        return false;
    }
    QFileInfo doc(DocPath);
    // Only the last suffix is replaced: "notes.qmf" gives "notes.bak" and "a.b.qmf" gives
    // "a.b.bak".
    const QString backup =
        doc.absoluteDir().filePath(doc.completeBaseName() + QStringLiteral(".bak"));
    // QFile::rename() does not overwrite, so the old backup has to go first. It is given the
    // owner's write bit because some platforms refuse to delete a read-only file.
    if (QFileInfo::exists(backup)) {
        QFile::setPermissions(backup, QFile::permissions(backup) | QFile::WriteOwner);
        QFile::remove(backup);
    }
    // On failure the temporary file is kept and named in the message, so the finished copy can
    // still be found.
    if (!QFile::rename(QString::fromStdString(temp), backup)) {
        Prompt().Message(QStringLiteral("Fails to rename the backup file '") +
                             QString::fromStdString(temp) + u'\'',
                         TMsgIcon::Information);
        return false;
    }
    return true;
}

// Must run again after the interval option changes. Zero or less turns auto-save off, and start()
// on a running timer begins a full new interval.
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
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || dragRunning_)
        return;
    // No test for an open document is needed here, since SaveDocument() returns at once when there
    // is none or editing is blocked.
    SaveDocument();
}

void TMainForm::Menu_NewDocClick() {
    TFileDialogRequest r = DocumentDialog(QStringLiteral("Create a new document"), 1,
                                          ConfigOptions.PathHistory.Branch);
    // The counter moves on even if the dialog is cancelled, so each call proposes a different
    // name.
    r.FileName = QStringLiteral("quillmark_") + QString::number(newCounter_++);
    r.OverwritePrompt = true;
    QString path;
    if (!Prompt().SaveFile(r, path) || path.isEmpty()) return;
    // Only a name without a suffix gets one: "notes" becomes "notes.qmf", while "notes.txt" stays.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".qmf");
    ConfigOptions.PathHistory.Branch = path;
    // The current document must be let go of before its file may be replaced.
    if (!CloseDocument(true)) return;
    QFile f(path);
    // OpenDocument() rejects a path with no file behind it, so an empty file is put there first.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Prompt().Message(QStringLiteral("Fails to create the file '") + path + u'\'',
                         TMsgIcon::Error);
        return;
    }
    f.close();
    const bool backup = ConfigOptions.DataSafe.BackupOnOpen;
    // A backup now would replace an existing .bak of the same name with a copy of an empty
    // document. The user's setting is put back right after the open, whether it succeeded or not.
    ConfigOptions.DataSafe.BackupOnOpen = false;
    const bool opened = OpenDocument(path, false);
    ConfigOptions.DataSafe.BackupOnOpen = backup;
    if (!opened) return;
    AddNewItem(nullptr);
    SaveDocument();
}

void TMainForm::Menu_OpenDocClick() {
    QString remembered = ConfigOptions.PathHistory.AppFile;
    TFileDialogRequest r =
        DocumentDialog(QStringLiteral("Open an existing document"), openFilterIndex_, remembered);
    remembered.replace(u'\\', u'/');
    // A remembered path ending in a slash names a folder, so there is no file name to propose.
    if (!remembered.endsWith(u'/')) r.FileName = QFileInfo(remembered).fileName();
    r.MultiSelect = false;
    r.ShowReadOnly = true;
    r.ReadOnlyChecked = false;
    QStringList files;
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return;
    ConfigOptions.PathHistory.AppFile = files.first();
    // The filter and the read-only tick are read back from the request, which holds the user's
    // choices after the dialog. The filter is kept for the next time the dialog opens.
    openFilterIndex_ = r.FilterIndex;
    OpenAndLocate(files.first(), r.ReadOnlyChecked);
}

void TMainForm::PopMenu_ReopenPopup() {
    PopMenu_Reopen->clear();
    const auto entries = ConfigOptions.reopen.Entries();
    for (int i = 0; i < entries.size(); ++i) {
        const TReopenEntry &e = entries[i];
        // A skipped entry still uses up its number: if entry 1 is empty, the menu goes from 0 to
        // 2. Entry 10 appears as A.
        if (e.DocPath.isEmpty()) continue;
        // "&%X ": the index as a hexadecimal accelerator, then the path.
        const QString caption = u'&' + QString::number(i, 16).toUpper() + u' ' +
                                QString(e.DocPath).replace(u'&', QStringLiteral("&&"));
        // Ampersands in the path were doubled because a single one marks an accelerator: "R&D"
        // would otherwise lose its sign and underline the D.
        QAction *a = PopMenu_Reopen->addAction(caption);
        QString tip = QStringLiteral("Reopen: '") + e.DocPath + u'\'';
        if (e.ReadOnly) tip += QStringLiteral(" [ReadOnly]");
        a->setStatusTip(tip);
        a->setEnabled(QFileInfo(e.DocPath).isFile());
        // The action is triggered after this method has returned and the local list is gone, so
        // the lambda captures copies instead of the reference e.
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
    // Hidden only where there is a tray; without one the user would have no means to bring the
    // window back, so it stays minimized.
    if (TrayAvailable()) hide();
}

void TMainForm::AddNewItem(QTreeWidgetItem *parent) {
    const QString parentPath = ItemPath(parent);
    // The last argument asks for a missing folder to be created. That is allowed for the top
    // level, which a new document may not have yet, but an item's own folder must already exist.
    if (!QBX_Dll->qbx_get_folder(DocHandle, parentPath.toUtf8().constData(), parent ? 0 : 1))
        return;
    QString path;
    if (!CreateItemFolder(parentPath, path)) return;
    // The folder keeps an empty hint, which shows as "new item" anyway.
    TOutlineNode *node = NewNode({path.mid(parentPath.size()), kNewItemCaption, 0});
    if (parent)
        parent->addChild(node);
    else
        MyTreeView1->addTopLevelItem(node);
    MyTreeView1->setCurrentItem(node);
    // Selecting the node can run handlers that move the selection elsewhere, so editing starts
    // only if the new node is still the current one.
    if (ConfigOptions.TreeView.AutoEditing && MyTreeView1->currentItem() == node)
        MyTreeView1->editItem(node, 0);
}

// Returns null after showing the reason, so callers just stop. The path is set before the folder
// is created and is meaningful only when the result is not null.
QBX_ENTRY TMainForm::CreateItemFolder(const QString &parentPath, QString &path) {
    path = NewItemFolderPath(parentPath);
    if (path.isEmpty()) {
        Prompt().Message(QStringLiteral("There is no free folder name left in '") + parentPath +
                             u'\'',
                         TMsgIcon::Error);
        return nullptr;
    }
    QBX_ENTRY folder = QBX_Dll->qbx_get_folder(DocHandle, path.toUtf8().constData(), 1);
    if (!folder) ShowLibraryError();
    return folder;
}
