// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer_controller.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTextDocument>
#include <QWidget>

#include "app_exception.h"
#include "app_paths.h"
#include "bookmarks_file.h"
#include "branch_copy.h"
#include "copy_encryption.h"
#include "doc_names.h"
#include "document_dialog.h"
#include "folder_import.h"
#include "hint_line.h"
#include "item_files.h"
#include "long_call.h"
#include "outline_node.h"
#include "passwd_callback.h"
#include "rtf_text.h"
#include "rtf_writer.h"
#include "text_export.h"

// Commands that bring items into the open document and write branches out of it, run on the
// window's own thread. An import checks that the document may change, asks for a source, settles a
// parent item, copies, then reloads the outline even after a failure, since what was copied stays.
// An export picks an item, stores the current note and either copies the branch into a new
// document or walks its notes into one text. During the copying a TBusyScope holds the window's
// input back, while AbortRequested, polled through callbacks, handles events and turns Esc into a
// question. Session().UserAbort and lastPaint_ link these two.
const QString TTransferController::PageTemplate = QStringLiteral("exportpageframe.html");
const QString TTransferController::NoteTemplate = QStringLiteral("exportnoteframe.html");

namespace {

// Notes bigger than this are not notes a text export can hold.
constexpr qint64 kMaxNoteBytes = 256LL * 1024 * 1024;
// How often long work lets the window paint and hear Esc.
constexpr qint64 kPaintEveryMs = 50;

// Long work on the window's own thread: the document is view-only, the wait
// cursor shows, the window's input is held back except Esc (which asks the
// work to stop) while other windows (the question that follows) still work.
class TBusyScope : public QObject {
  public:
    // The former ViewOnly is kept so that a document which was view-only before the work stays so
    // afterwards. UserAbort is cleared here so that an Esc from earlier work cannot stop this one.
    // The filter sits on the application rather than on the window, because events go directly to
    // child widgets.
    TBusyScope(TDocumentSession &session, QWidget *window) : session_(session), window_(window) {
        wasViewOnly_ = session_.ViewOnly;
        session_.ViewOnly = true;
        session_.UserAbort = false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        qApp->installEventFilter(this);
    }
    // Runs on early returns and on exceptions as well, so a raised library error does not leave
    // the wait cursor or the input filter behind. An Esc that came too late to be polled is
    // dropped here.
    ~TBusyScope() override {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
        session_.ViewOnly = wasViewOnly_;
        session_.UserAbort = false;
    }

  protected:
    // Returning false lets an event through, returning true swallows it. Only the input kinds
    // listed below are held back; paint, timer and other events take the default branch, so the
    // window still redraws when AbortRequested runs the event loop.
    bool eventFilter(QObject *watched, QEvent *e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
        case QEvent::Shortcut:
            break;
        default:
            return false;
        }
        // Null for objects that are not widgets. Qt hands key and mouse input to a native window
        // object first and then to a widget; the first delivery passes and the second is caught
        // here, so one Esc press is seen on a widget of window_.
        auto *w = qobject_cast<QWidget *>(watched);
        // A shortcut goes to its action: none of the window's may run now.
        if (!w && e->type() != QEvent::Shortcut) return false;
        // A message box or progress dialog is a window of its own, so its widgets report a
        // different window() and keep their input. Without this test the abort question could not
        // be answered.
        if (w && w->window() != window_) return false;
        // Esc merely sets a flag here. The work goes on until its next poll in AbortRequested, so
        // it stops between two steps and not in the middle of a library call.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
            session_.UserAbort = true;
        // Ignoring matters for Close: a close event left accepted would let the window go away
        // under the running work, even though the filter swallowed it.
        e->ignore();
        return true;
    }

  private:
    TDocumentSession &session_;
    QWidget *window_;
    bool wasViewOnly_ = false;
};

// Gives the number with the matching word: 1 with "item" and "items" becomes "1 item", while 0 and
// 2 become "0 items" and "2 items".
QString Plural(int n, const char *one, const char *many) {
    return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// The flag tells an empty template from one that could not be opened, as both return empty bytes.
// An empty path, meaning that no template was found, leaves ok false without trying to open
// anything.
QByteArray ReadTemplate(const QString &path, bool &ok) {
    ok = false;
    if (path.isEmpty()) return QByteArray();
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

} // namespace

// One row per command: id, caption, key, hint, the rule that enables it and the handler.
TTransferController::TTransferController(TWindowHost &host, TTransferHost &transferHost,
                                         QObject *parent)
    : TFeatureController(host, parent), transferHost_(transferHost) {
    DeclareCommands();
}

// Imports are enabled by Editable(), exports by an open document with a non-empty outline, so a
// document that cannot be edited can still be exported. The handlers are public and can be called
// without the table, which is why they test their preconditions again: imports through
// CheckReadOnly, exports through Doc() and the item path.
void TTransferController::DeclareCommands() {
    auto editable = [this] { return Editable(); };
    auto hasItems = [this] { return Doc() && !Host.OutlineEmpty(); };
    TCommandTable &t = commands_;
    t.Add("Menu_ImportTreeBranch", "Quillmark document ...", {},
          "|Import the items of another document under the selected item", editable,
          [this] { Menu_ImportTreeBranchClick(); });
    t.Add("Menu_ImportFromWinFolder", "Folder ...", {},
          "|Import a folder tree as a listing or with the file bodies", editable,
          [this] { Menu_ImportFromWinFolderClick(); });
    t.Add("Menu_ImportCDROMIndexes", "Offline CDROM indexes ...", {},
          "|Import the listing of a CD or DVD", editable,
          [this] { Menu_ImportCDROMIndexesClick(); });
    t.Add("Menu_ImportBookmarksIE", "IE bookmarks ...", {},
          "|Import a folder of \".url\" bookmark files", editable,
          [this] { Menu_ImportBookmarksIEClick(); });
    t.Add("Menu_ImportBookmarksFile", "Bookmarks file ...", {},
          "|Import the bookmarks file a web browser exports", editable,
          [this] { Menu_ImportBookmarksFileClick(); });
    t.Add("Menu_ExportTreeBranch", "Quillmark document ...", {},
          "|Export the selected branch to a new document", hasItems,
          [this] { Menu_ExportTreeBranchClick(); });
    t.Add("Menu_ExportToText", "Text file ...", {}, "|Export the notes of the selected branch",
          hasItems, [this] { Menu_ExportToTextClick(); });
    t.Add("Menu_ExportToHTML", "HTML file ...", {},
          "|Export the notes of the selected branch as a web page", hasItems,
          [this] { Menu_ExportToHTMLClick(); });
}

// Each option adds its own flag, so removed files and removed folders are chosen independently;
// with both off the result is 0. Branch import and branch export pass the same flags to
// TBranchCopy::Run.
int TTransferController::CopyFlags() const {
    return (Options().CopyMove.RemovedFiles ? TBranchCopy::CopyRemovedFiles : 0) |
           (Options().CopyMove.RemovedFolders ? TBranchCopy::CopyRemovedFolders : 0);
}

QString TTransferController::ExportItemPath() {
    const QString selected = Current().Path();
    return selected.isEmpty() ? transferHost_.FirstItemPath() : selected;
}

// Unlike ExportItemPath, this does not fall back to the first item: with nothing selected a new
// import becomes a top-level item. The result ends up both as the parent of the new item and as
// the path that is reloaded afterwards, so callers keep it.
QString TTransferController::ImportParentPath() {
    const QString selected = Current().Path();
    if (!selected.isEmpty()) return selected;
    // An empty outline has no root folder yet.
    Session().FolderOrRaise(QStringLiteral("\\Organizer\\"), true);
    Session().FolderOrRaise(kOutlineRoot, true);
    return kOutlineRoot;
}

// The host hands out a path without a trailing backslash, while the result carries one, because
// the import code and the walks build child paths by appending to it. Callers must stop on an
// empty result; the user has been told by then. If setting the title fails, the error is raised
// after the folder was made.
QString TTransferController::NewImportItem(const QString &parentPath, const QString &title) {
    const QString path = transferHost_.NewItemFolderPath(parentPath);
    if (path.isEmpty()) {
        Prompt().Message(QStringLiteral("There is no free folder name left in '") + parentPath +
                             u'\'',
                         TMsgIcon::Error);
        return QString();
    }
    QBX_ENTRY folder = Session().FolderOrRaise(path + u'\\', true);
    if (!Dll().qbx_entry_sethint(folder, U8(title).constData())) RaiseLastError();
    return path + u'\\';
}

// Events are handled at most once per kPaintEveryMs, so polling for many small files costs little.
// With lastPaint_ at 0 the first poll handles events at once; after that, polls 20 ms and 40 ms
// later skip it and one at 50 ms does it again. Without processEvents no Esc would reach
// TBusyScope's filter.
bool TTransferController::AbortRequested(const QString &question) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastPaint_ >= kPaintEveryMs) {
        lastPaint_ = now;
        QCoreApplication::processEvents();
    }
    if (!Session().UserAbort) return false;
    // Cleared before asking, so that answering No lets the work go on and a later Esc asks afresh.
    // Left set, the flag would bring the question back at the next poll. No is also the default
    // answer, so a stray Enter does not stop the work.
    Session().UserAbort = false;
    return Prompt().MessageBox(question, TMsgIcon::Question, TMsgButtons::YesNo, TMsgResult::No) ==
           TMsgResult::Yes;
}

TTransferController::TRunCall TTransferController::LongRunner() {
    return [this](QBX_DOC doc, const QString &label, qint64 size,
                  const std::function<int32_t()> &call) {
        // The progress dialog takes over from the busy window; the outline's
        // hint line is the transfer's again afterwards.
        const int32_t r = LongCall::Run(Host, doc, label, size, call);
        // Zero makes the next AbortRequested handle events immediately, whatever time the call
        // took, so the window is repainted as soon as the progress dialog is gone.
        lastPaint_ = 0;
        return r;
    };
}

// With details on, the line reads like "Importing [12] notes.txt ...", otherwise "Importing [12]
// ...". The name is filled in last on purpose: each arg() call replaces the lowest marker left in
// the text, so a file name that contains "%2" would be damaged if it went in before the count.
void TTransferController::ShowProgress(const QString &verb, const QString &what, int count) {
    if (Options().PromptLine.ProgressDetails)
        SetHintLine(QStringLiteral("%1 [%2] %3 ...").arg(verb).arg(count).arg(what), true, true);
    else
        SetHintLine(QStringLiteral("%1 [%2] ...").arg(verb).arg(count), true, true);
}

// The copy's own message wins, and the library's last error is asked only when there is none. A
// stop the user asked for shows the information icon, a real failure the error icon. The texts go
// through one arg() call, which replaces all markers in a single pass, so percent signs in an
// entry name stay as they are.
void TTransferController::ReportCopyFailure(const TBranchCopy &copy, const QString &what) {
    QString why = copy.Error();
    if (why.isEmpty()) {
        const TLibraryError e = Dll().LastError();
        // A cancelled password prompt leaves no message: the user knows.
        if (e.Id.empty() && e.Msg.empty() && !copy.Stopped())
            why = QStringLiteral("cancelled");
        else
            why = QString::fromStdString(e.Msg);
    }
    Prompt().Message(QStringLiteral("The %1 stopped at '%2': %3.\n\n"
                                    "What was copied before it stays (%4 and %5).")
                         .arg(what, copy.FailedEntry(), why,
                              Plural(copy.FoldersCopied(), "item", "items"),
                              Plural(copy.FilesCopied(), "file", "files")),
                     copy.Stopped() ? TMsgIcon::Information : TMsgIcon::Error);
}

void TTransferController::ReportImportFailure(const TFolderImport &import) {
    Prompt().Message(QStringLiteral("The import stopped at '%1': %2.\n\n"
                                    "What was imported before it stays (%3 and %4).")
                         .arg(import.FailedPath(), import.Error(),
                              Plural(import.Folders(), "item", "items"),
                              Plural(import.Files(), "file", "files")),
                     import.Stopped() ? TMsgIcon::Information : TMsgIcon::Error);
}

// ---- documents ----

void TTransferController::Menu_ImportTreeBranchClick() {
    CheckReadOnly();
    // Three choices in order: the selected item, the first top-level item, and for an empty
    // outline the root folder, which ImportParentPath creates. The copied items go directly below
    // this target; no new item is made to hold them, unlike in the folder and bookmark imports.
    QString target = Current().Path();
    if (target.isEmpty()) target = transferHost_.FirstItemPath();
    if (target.isEmpty()) target = ImportParentPath();

    TFileDialogRequest r = DocumentDialog(QStringLiteral("Import branch"), importFilterIndex_,
                                          Options().PathHistory.Branch);
    QStringList files;
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return;
    // Taken from the request after the dialog, so the next import opens with the filter chosen
    // this time. A cancelled dialog leaves both the filter and the stored path unchanged.
    importFilterIndex_ = r.FilterIndex;
    const QString path = files.first();
    Options().PathHistory.Branch = path;

    SetHintLine(QStringLiteral("Importing file ..."), true, true);
    QBX_DOC source = nullptr;
    {
        TBusyScope busy(Session(), Host.Window());
        source = Dll().qbx_open(QFile::encodeName(path).constData(), 1,
                                &QbxCallbacks::GetPasswdCallback);
    }
    if (!source) RaiseLastError();
    bool ok = false;
    TBranchCopy copy(Dll(), source, Doc());
    // Told at the start whether the target is stored encrypted, then consulted twice: once below
    // for a source encrypted as a whole, and during the copy for each encrypted branch the copy
    // reports. A refusal for the whole source ends the command before anything is copied.
    TImportEncryption encryption(Prompt(), StoredEncrypted(Dll(), Doc(), target));
    if (Dll().qbx_isencrypted(source) && !encryption.SourceEncrypted()) {
        Dll().qbx_close(source);
        return;
    }
    copy.EncryptedBranch = [&](const QString &title) { return encryption.Met(title); };
    {
        TBusyScope busy(Session(), Host.Window());
        lastPaint_ = 0;
        // The Progress callback borrows this counter by reference and it dies with the block, so
        // copy.Run has to stay inside the same block although copy itself lives on for the report.
        int count = 0;
        copy.Progress = [&](const QString &what) {
            ShowProgress(QStringLiteral("Importing"), what, ++count);
        };
        copy.Aborted = [&] { return AbortRequested(QStringLiteral("Abort importing ?")); };
        copy.RunCall = LongRunner();
        ok = copy.Run(kOutlineRoot, target, CopyFlags());
    }
    // The second document lives only for the command.
    Dll().qbx_close(source);
    if (!ok) ReportCopyFailure(copy, QStringLiteral("import"));
    RefreshOutline(target);
}

void TTransferController::Menu_ExportTreeBranchClick() {
    const QString item = ExportItemPath();
    if (!Doc() || item.isEmpty()) return;
    TFileDialogRequest r =
        DocumentDialog(QStringLiteral("Export branch"), 1, Options().PathHistory.Branch);
    // Suggests branch_0, branch_1 and so on for the life of the controller. The counter moves on
    // even when the dialog is cancelled, so numbers may be skipped.
    r.FileName = QStringLiteral("branch_%1").arg(branchCounter_++);
    QString path;
    if (!Prompt().SaveFile(r, path) || path.isEmpty()) return;
    Options().PathHistory.Branch = path;
    // Canonical paths resolve links and "..", so another spelling of the open document's path is
    // recognised too. A file that does not exist has an empty canonical path, and two empty ones
    // would compare equal; the exists() test keeps that from refusing a new file. This must come
    // before qbx_create, which empties the file it is given.
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(Session().Path()).canonicalFilePath() &&
        QFileInfo::exists(path)) {
        Prompt().Message(QStringLiteral("A branch cannot be exported into the open document."),
                         TMsgIcon::Error);
        return;
    }
    // Stored before TBusyScope turns the session view-only and before the copy reads the branch,
    // so that the export sees the note as it now stands.
    Host.StoreCurrentNote();

    QBX_ENTRY folder = Session().FolderOrRaise(item);
    SetHintLine(QStringLiteral("Exporting ..."), true, true);
    // The branch's top item is rebuilt by hand in the new document, while copy.Run fills in what
    // lies below it. The name forms its path and the hint is set at once; the attribute word and
    // the times wait until the copy is done.
    const QByteArray name = Dll().qbx_entry_getname(folder);
    const QByteArray hint = Dll().qbx_entry_gethint(folder);
    const int32_t attr = Dll().qbx_entry_getattr(folder);
    // The library takes the file's lock before it empties it.
    QBX_DOC out =
        Dll().qbx_create(QFile::encodeName(path).constData(), &QbxCallbacks::GetPasswdCallback);
    if (!out) RaiseLastError();
    // The exported item becomes a top-level item of the new document however deep it was: an item
    // named "7" three levels down ends up as the outline root followed by "7\".
    const QString top = kOutlineRoot + QString::fromUtf8(name) + u'\\';
    QBX_ENTRY made = nullptr;
    if (Dll().qbx_get_folder(out, "\\Organizer\\", 1))
        made = Dll().qbx_get_folder(out, U8(top).constData(), 1);
    if (!made || !Dll().qbx_entry_sethint(made, hint.constData())) {
        const TLibraryError error = Dll().LastError(); // before the close clears it
        Dll().qbx_close(out);
        RaiseLibraryError(error);
    }
    TBranchCopy copy(Dll(), Doc(), out);
    TCopyEncryption encryption(Dll(), Prompt(), Host.Window(), out, path);
    copy.EncryptedBranch = [&](const QString &title) { return encryption.Met(title); };
    bool ok = false;
    {
        TBusyScope busy(Session(), Host.Window());
        lastPaint_ = 0;
        int count = 0;
        copy.Progress = [&](const QString &what) {
            ShowProgress(QStringLiteral("Exporting"), what, ++count);
        };
        copy.Aborted = [&] { return AbortRequested(QStringLiteral("Abort exporting ?")); };
        copy.RunCall = LongRunner();
        ok = copy.Run(item, top, CopyFlags());
    }
    // The attribute word last: a read-only item would refuse its children.
    made = Dll().qbx_get_folder(out, U8(top).constData(), 0);
    // Failure here does not stop the export: if the item cannot be found again or refuses its
    // attributes, the times are left alone and the document is still saved.
    if (made && Dll().qbx_entry_setattr(made, attr)) {
        // The times last, as every change above set the modification time.
        for (int32_t which : {0, 1})
            Dll().qbx_entry_settime(made, which, Dll().qbx_entry_gettime(folder, which));
    }
    SetHintLine(QStringLiteral("Finishing ..."), true, false);
    // A failed export keeps what it copied, in a document that says so. A
    // failed save is shown, not raised: the copy is still closed and reported.
    const bool saved = Dll().qbx_save(out);
    if (!saved) ShowLibraryError();
    Dll().qbx_close(out);
    if (!ok) ReportCopyFailure(copy, QStringLiteral("export to '") + path + u'\'');
    SetHintLine(QString(), false, false);
}

// ---- folders, drives and bookmarks ----

void TTransferController::RunFolderImport(TFolderImport &import, const QString &dir,
                                          const QString &itemPath, bool bodies) {
    // Declared outside the block so that the scope has ended when a failure is reported: by then
    // the cursor, the input and the former view-only state are back.
    bool ok = false;
    {
        TBusyScope busy(Session(), Host.Window());
        lastPaint_ = 0;
        import.NewFolderPath = [this](const QString &parent) {
            return transferHost_.NewItemFolderPath(parent);
    };
    import.Progress = [this](const QString &path, int n) {
        ShowProgress(QStringLiteral("Importing"), path, n);
};
import.Aborted = [this] { return AbortRequested(QStringLiteral("Abort importing ?"));
}
;
// The folder import's callback has no document parameter, so the lambda below adds Doc(). It holds
// its own copy of the runner, because import belongs to the caller and outlives this function's
// locals.
const auto run = LongRunner();
import.RunCall =
    [ this, run ](const QString &label, qint64 size, const std::function<int32_t()> &call) {
        return run(Doc(), label, size, call);
}
;
ok = import.ImportFolder(dir, itemPath,
                         bodies ? TFolderImport::TMode::Bodies : TFolderImport::TMode::Listing);
}
if (!ok) ReportImportFailure(import);
}

void TTransferController::Menu_ImportFromWinFolderClick() {
    CheckReadOnly();
    QString dir;
    if (!Prompt().SelectFolder(QStringLiteral("Please select folder to import"),
                               Options().PathHistory.MapDir, dir) ||
        dir.isEmpty())
        return;
    // Remembered as soon as a folder is picked, so it is offered again even if the next question
    // is cancelled.
    Options().PathHistory.MapDir = dir;
    const TMsgResult answer = Prompt().MessageBox(
        QStringLiteral("This will import the folder structures & brief file infomation.\n\n"
                       "Do you want to copy the file bodies ?"),
        TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::No);
    // Yes copies the file bodies and No imports the listing alone. Anything else leaves here,
    // before an item has been made, so cancelling does not change the document.
    if (answer != TMsgResult::Yes && answer != TMsgResult::No) return;
    // Drops a trailing slash and ".." parts. The comparison with the mount's root below is by
    // text, so "/media/disc/" would otherwise not match "/media/disc" and the volume title would
    // be missed.
    const QString clean = QDir::cleanPath(dir);
    // A mount's root has no name of its own: its volume stands for it.
    const QString title = QStorageInfo(clean).rootPath() == clean ? TransferText::VolumeTitle(clean)
                                                                  : QDir::toNativeSeparators(clean);
    const QString parent = ImportParentPath();
    const QString item = NewImportItem(parent, title);
    if (item.isEmpty()) return;
    TFolderImport import(Dll(), Doc());
    import.FileWildcard = Options().TreeImport.FileWildcard;
    import.FolderWildcard = Options().TreeImport.FolderWildcard;
    RunFolderImport(import, clean, item, answer == TMsgResult::Yes);
    // The parent is reloaded, not the new item, because the outline does not show that item yet.
    // This also runs after a failed import, whose item and first entries remain.
    RefreshOutline(parent);
}

void TTransferController::Menu_ImportCDROMIndexesClick() {
    CheckReadOnly();
    QString dir;
    if (!Prompt().SelectFolder(QStringLiteral("Please select CDROM drive to import"),
                               TransferText::FirstOpticalMount(), dir) ||
        dir.isEmpty())
        return;
    // Much like the folder import, with three differences: the title is the volume's whatever
    // folder was picked, the wildcards are the separate ones for discs, and the bodies are not
    // offered, so this gives a listing.
    const QString clean = QDir::cleanPath(dir);
    const QString parent = ImportParentPath();
    const QString item = NewImportItem(parent, TransferText::VolumeTitle(clean));
    if (item.isEmpty()) return;
    TFolderImport import(Dll(), Doc());
    import.FileWildcard = Options().TreeImport.CDFileWildcard;
    import.FolderWildcard = Options().TreeImport.CDFolderWildcard;
    RunFolderImport(import, clean, item, false);
    RefreshOutline(parent);
}

namespace {
// A starting folder for the dialogs: the program's own bookmarks folder when it exists as a
// directory, otherwise the home folder.
QString FavouritesFolder() {
    const QString own = QDir::home().filePath(QStringLiteral(".local/share/quillmark/bookmarks"));
    return QFileInfo(own).isDir() ? own : QDir::homePath();
}
} // namespace

void TTransferController::Menu_ImportBookmarksIEClick() {
    CheckReadOnly();
    QString dir;
    if (!Prompt().SelectFolder(QStringLiteral("Please select IE bookmark folder to import"),
                               FavouritesFolder(), dir) ||
        dir.isEmpty())
        return;
    const QString parent = ImportParentPath();
    const QString item = NewImportItem(parent, ImportTitle(dir));
    if (item.isEmpty()) return;
    TFolderImport import(Dll(), Doc());
    bool ok = false;
    {
        TBusyScope busy(Session(), Host.Window());
        lastPaint_ = 0;
        import.NewFolderPath = [this](const QString &p) { return transferHost_.NewItemFolderPath(p);
    };
    import.Progress = [this](const QString &path, int n) {
        ShowProgress(QStringLiteral("Importing bookmarks"), path, n);
};
import.Aborted = [this] { return AbortRequested(QStringLiteral("Abort importing ?"));
}
;
import.ContinueAfterUnreadable = [this](const QString &) {
    // Yes alone continues. No, Cancel and closing the box with another result all return false,
    // which tells the import to stop at the unreadable file.
    return Prompt().MessageBox(
               QStringLiteral("Error detected.\n\nDo you want to continue to import the "
                              "bookmarks ?"),
               TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Yes) == TMsgResult::Yes;
}
;
ok = import.ImportBookmarks(dir, item);
}
if (!ok) ReportImportFailure(import);
RefreshOutline(parent);
}

void TTransferController::Menu_ImportBookmarksFileClick() {
    CheckReadOnly();
    TFileDialogRequest r;
    r.Title = QStringLiteral("Import bookmarks file");
    r.Filter = QStringLiteral("Bookmarks file(*.html;*.htm)|*.html;*.htm|Any file(*.*)|*.*");
    r.DefaultExt = QStringLiteral("html");
    r.Directory = FavouritesFolder();
    QStringList files;
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return;
    QFile f(files.first());
    // Browsers' files stay well below this; more is not a bookmarks file.
    constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;
    QByteArray bytes;
    // Asks for one byte more than allowed, so that an oversized file shows itself without being
    // read whole: a file of exactly 64 MiB gives kMaxBytes and passes, a larger one gives
    // kMaxBytes + 1 and is refused.
    if (f.open(QIODevice::ReadOnly)) bytes = f.read(kMaxBytes + 1);
    if (!f.isOpen() || bytes.size() > kMaxBytes || !BookmarksFile::IsBookmarksFile(bytes)) {
        Prompt().Message(QStringLiteral("'") + files.first() +
                             QStringLiteral("' is not a bookmarks file a browser exported."),
                         TMsgIcon::Error);
        return;
    }
    // Parsed before the parent and the item are made, so a refused file leaves no empty item in
    // the outline.
    const TBookmarkFolder root = BookmarksFile::Parse(bytes);
    const QString parent = ImportParentPath();
    const QString item = NewImportItem(parent, ImportTitle(files.first()));
    if (item.isEmpty()) return;
    TFolderImport import(Dll(), Doc());
    import.NewFolderPath = [this](const QString &p) { return transferHost_.NewItemFolderPath(p);
};
bool ok = true;
int count = 0, links = 0;
{
    TBusyScope busy(Session(), Host.Window());
    lastPaint_ = 0;
    // Held in a std::function so that the lambda can call itself. It fills a folder's note first
    // and then its subfolders, and the first false unwinds the whole recursion. The root counts as
    // a folder too: a file with 2 links at the top and one folder of 3 ends with count 2 and links
    // 5, shown as "Imported 5 bookmarks in 2 folders."
    std::function<bool(const TBookmarkFolder &, const QString &)> fill =
        [&](const TBookmarkFolder &folder, const QString &path) {
            if (AbortRequested(QStringLiteral("Abort importing ?"))) return false;
            ShowProgress(QStringLiteral("Importing bookmarks"), folder.Title, ++count);
            links += int(folder.Links.size());
            // The folder's description is the first line of its note.
            QStringList lines = TransferText::BookmarkLines(folder.Links);
            if (!folder.Description.isEmpty()) lines.prepend(folder.Description);
            // A folder with neither links nor a description gets no note, but its subfolders are
            // still made.
            if (!lines.isEmpty() && !import.WriteNote(path, lines)) return false;
            for (const TBookmarkFolder &sub : folder.Folders) {
                const QString subPath = import.MakeSubitem(path, sub.Title, sub.Title);
                if (subPath.isEmpty() || !fill(sub, subPath)) return false;
            }
            return true;
        };
    ok = fill(root, item);
}
// fill also returns false when the user confirmed the abort. The import object has no error text
// then, and the user needs no message about their own choice.
if (!ok && !import.Error().isEmpty()) ReportImportFailure(import);
RefreshOutline(parent);
if (ok) {
    QString summary =
        QStringLiteral("Imported %1 in %2.")
            .arg(Plural(links, "bookmark", "bookmarks"), Plural(count, "folder", "folders"));
    if (root.Queries > 0)
        summary += QStringLiteral(" Skipped %1 (place:).")
                       .arg(Plural(root.Queries, "browser query", "browser queries"));
    if (root.NoAddress > 0)
        summary += QStringLiteral(" Skipped %1 without an address.")
                       .arg(Plural(root.NoAddress, "link", "links"));
    // Set after RefreshOutline, which writes to the hint line itself and would otherwise replace
    // the summary.
    SetHintLine(summary, true, false);
}
}

// The path is cleaned first because fileName() is empty for a path that ends in a slash:
// "/home/links/" gives "links", followed by today's date in the system's short format.
QString TTransferController::ImportTitle(const QString &source) {
    return QStringLiteral("%1 (%2)").arg(
        QFileInfo(QDir::cleanPath(source)).fileName(),
        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
}

// The changed item's subitems are read again, the hint line saying so meanwhile.
void TTransferController::RefreshOutline(const QString &itemPath) {
    TAutoHintLine hint(Host, QStringLiteral("Refresh outline ..."), true, false);
    transferHost_.ReloadItemChildren(itemPath);
}

// ---- text and HTML ----

bool TTransferController::WalkNotes(
    const QString &itemPath,
    const std::function<void(const QString &, const QTextDocument &)> &visit) {
    TBusyScope busy(Session(), Host.Window());
    lastPaint_ = 0;
    // Read once for the whole walk, so removed items are treated alike at every level.
    const bool showRemoved = Options().DataSafe.DisplayRemoved;
    int count = 0;
    // A library error is shown, not raised: the caller says the export stopped.
    std::function<bool(const QString &, int)> walk = [&](const QString &path, int depth) {
        // Deeper than this is a damaged document, not an outline.
        if (depth > 512) return true;
        if (AbortRequested(QStringLiteral("Abort exporting ?"))) return false;
        QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(path).constData(), 0);
        // Null has two meanings here, told apart by the library's error id. An empty id skips this
        // branch and returns true, so its siblings are still exported; a set id ends the walk.
        if (!folder) {
            // A branch whose password was not given is left out.
            if (Dll().LastError().Id.empty()) return true;
            ShowLibraryError();
            return false;
        }
        QString title = FromU8(Dll().qbx_entry_gethint(folder));
        if (title.isEmpty()) title = kNewItemCaption;
        ShowProgress(QStringLiteral("Exporting"), title, ++count);
        const QByteArray note = U8(path + kNoteFileName);
        // An item without a note is normal, so it is tested first instead of being treated as a
        // failed open. Its title is then not exported, but its children are still walked.
        if (Dll().qbx_path_exists(Doc(), note.constData())) {
            // Read in memory, at most what a note may hold: nothing of it is
            // written outside, and a note that unpacks to far more stops there.
            QByteArray bytes;
            QBX_ENTRY entry = Dll().qbx_get_file(Doc(), note.constData(), 0);
            if (!entry || !ItemFiles::ReadHead(Host, entry, kMaxNoteBytes, bytes)) {
                ShowLibraryError();
                return false;
            }
            {
                // A fresh document for each note, gone after visit returns, so a visitor has to
                // copy what it needs. An empty note is passed over without a message. One that
                // does not load as RTF is reported and skipped, and the walk goes on with the
                // children and can still succeed.
                QTextDocument loaded;
                if (bytes.isEmpty()) {
                } else if (!TRtfText::Load(bytes, &loaded)) {
                    Prompt().Message(QStringLiteral("Error detected while loading RTF text."),
                                     TMsgIcon::Error);
                } else {
                    visit(title, loaded);
                }
            }
        }
        // Local to this level, so the recursion below cannot disturb the list being looped over.
        // The trailing backslash added to each child keeps the form of path that the note name and
        // the next level are appended to.
        TFindEntries children;
        if (Session().CollectChildren(path, kCollectFolders, showRemoved, children) < 0) {
            ShowLibraryError();
            return false;
        }
        for (const QString &child : children.FolderNames)
            if (!walk(path + child + u'\\', depth + 1)) return false;
        return true;
    };
    return walk(itemPath, 0);
}

void TTransferController::Menu_ExportToTextClick() {
    const QString item = ExportItemPath();
    if (!Doc() || item.isEmpty()) return;
    TFileDialogRequest r;
    r.Title = QStringLiteral("Export Text");
    r.DefaultExt = QStringLiteral("rtf");
    r.Directory = QFileInfo(Options().PathHistory.TxtFile).absolutePath();
    r.Filter = QStringLiteral(
        "Rich text file(*.rtf)|*.rtf|Plain text file(*.txt)|*.txt|Any file(*.*)|*.*");
    r.FilterIndex = 1;
    r.FileName = QStringLiteral("text_%1").arg(textCounter_++);
    QString path;
    if (!Prompt().SaveFile(r, path) || path.isEmpty()) return;
    Options().PathHistory.TxtFile = path;
    // The filter chosen in the dialog decides the format, not the file's extension: the first
    // gives RTF, the other two plain UTF-8 text.
    const bool rich = r.FilterIndex == 1;
    Host.StoreCurrentNote();
    SetHintLine(QStringLiteral("Exporting ..."), true, true);

    // Gathers the notes in walk order and is turned into bytes only after the walk has succeeded.
    // A stopped export therefore does not touch the target file.
    QTextDocument collector;
    const bool ok = WalkNotes(item, [&](const QString &title, const QTextDocument &note) {
        TextExport::AppendNote(collector, title, note);
    });
    if (!ok)
        Prompt().Message(QStringLiteral("The export stopped; '") + path +
                             QStringLiteral("' was not written."),
                         TMsgIcon::Information);
    const QByteArray bytes = !ok    ? QByteArray()
                             : rich ? TRtfWriter::Write(collector)
                                    : collector.toPlainText().toUtf8();
    if (ok) WriteExportFile(path, bytes);
    SetHintLine(QString(), false, false);
}

void TTransferController::Menu_ExportToHTMLClick() {
    const QString item = ExportItemPath();
    if (!Doc() || item.isEmpty()) return;
    // The templates are found and read before the file dialog opens, so a missing one is reported
    // before the user has to choose a name.
    const QString pagePath = AppPaths::FindProgramFile(Host.ProgramDir(), PageTemplate);
    const QString notePath = AppPaths::FindProgramFile(Host.ProgramDir(), NoteTemplate);
    bool pageOk = false, noteOk = false;
    const QString page = QString::fromUtf8(ReadTemplate(pagePath, pageOk));
    const QString noteTpl = QString::fromUtf8(ReadTemplate(notePath, noteOk));
    if (pagePath.isEmpty() || notePath.isEmpty() || !pageOk || !noteOk) {
        Prompt().Message(QStringLiteral("The HTML template files missing!"), TMsgIcon::Error);
        return;
    }
    TFileDialogRequest r;
    r.Title = QStringLiteral("Export to HTML");
    r.DefaultExt = QStringLiteral("html");
    r.Directory = QFileInfo(Options().PathHistory.TxtFile).absolutePath();
    r.Filter = QStringLiteral("HTML file(*.html;*.htm)|*.html;*.htm|Any file(*.*)|*.*");
    r.FilterIndex = 1;
    r.FileName = QStringLiteral("webpage_%1").arg(webCounter_++);
    QString path;
    if (!Prompt().SaveFile(r, path) || path.isEmpty()) return;
    Options().PathHistory.TxtFile = path;
    Host.StoreCurrentNote();
    SetHintLine(QStringLiteral("Exporting ..."), true, true);

    QString contents;
    const bool ok = WalkNotes(item, [&](const QString &title, const QTextDocument &note) {
        // Title and text are turned into HTML here, note by note. The collected contents are
        // markup already and go into the page below without HtmlText, which would show the tags as
        // text; the page title and the document path do pass through it.
        contents += TextExport::FillTemplate(
            noteTpl,
            {{QStringLiteral("%CAPTION%"), TextExport::HtmlText(title)},
             {QStringLiteral("%TEXT%"), TextExport::NoteParagraphs(TRtfText::PlainText(note))}});
    });
    if (!ok) {
        Prompt().Message(QStringLiteral("The export stopped; '") + path +
                             QStringLiteral("' was not written."),
                         TMsgIcon::Information);
        SetHintLine(QString(), false, false);
        return;
    }
    QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(item).constData(), 0);
    // The page is titled after the exported item, falling back to the caption of a new item when
    // the folder cannot be opened or has no hint.
    QString title = folder ? FromU8(Dll().qbx_entry_gethint(folder)) : QString();
    if (title.isEmpty()) title = kNewItemCaption;
    const QByteArray bytes =
        TextExport::FillTemplate(
            page, {{QStringLiteral("%TITLE%"), TextExport::HtmlText(title)},
                   {QStringLiteral("%FILENAME%"), TextExport::HtmlText(Session().Path())},
                   {QStringLiteral("%TEXT_CONTENTS%"), contents}})
            .toUtf8();
    WriteExportFile(path, bytes);
    SetHintLine(QString(), false, false);
}

// Written as a whole or not at all, so a failed export leaves no half file.
void TTransferController::WriteExportFile(const QString &path, const QByteArray &bytes) {
    // QSaveFile writes to a temporary file and replaces the target in commit(). If opening,
    // writing or committing fails, or fewer bytes are written than given, an existing file at this
    // path keeps its old content and the message is shown.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        Prompt().Message(QStringLiteral("Fails to write the file '") + path + u'\'',
                         TMsgIcon::Error);
}
