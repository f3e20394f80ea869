// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Opening attachments: with the associated program (listening for the changes
// made there), in the web browser and in the editor; the open rule; drops
// from the file manager onto the list.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include "app_paths.h"
#include "attachment_rows.h"
#include "attachments_controller.h"
#include "doc_names.h"
#include "hint_line.h"
#include "item_files.h"
#include "page_export.h"

namespace {

// The dot stays in the result and only the last one counts: "Photo.JPG" gives ".jpg" and
// "a.tar.gz" gives ".gz". A name without a dot gives an empty string, which matches none of the
// extension lists below.
QString Extension(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString MissingLinkText(const QString &path) {
    return QStringLiteral("The linked original file '") + path +
           QStringLiteral("' does not exist !");
}

// Code runs when the file is "opened": a desktop entry, a script, a binary,
// or anything with its execute bit. Told by content and mode, never by the
// name, which a document chooses freely (a "readme" may hold a desktop entry).
bool IsRunnable(const QString &path) {
    const QFileInfo info(path);
    // The execute bit settles it without reading the content. isFile() is needed because
    // directories carry that bit too, for entering them.
    if (info.isFile() && info.isExecutable()) return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return true; // what cannot be read is not vouched for
    // These first 4096 bytes serve all the content tests below, so a large attachment is not read
    // whole. An empty file matches none of them and counts as not runnable.
    const QByteArray head = f.read(4096);
    if (head.startsWith("#!") || head.startsWith("\x7f"
                                                 "ELF"))
        return true;
    // A desktop entry: its first group after blank lines and comments.
    for (QByteArray line : head.split('\n')) {
        // A byte order mark would keep the line from matching the group header. With the lines "#
        // note", blank and "[Desktop Entry]" the first two are skipped and the third answers true;
        // any other text in that place ends the search.
        if (line.startsWith("\xef\xbb\xbf")) line = line.mid(3);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line == "[Desktop Entry]") return true;
        break;
    }
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForData(head);
    static const char *const runnable[] = {"application/x-executable",
                                           "application/x-sharedlib",
                                           "application/x-shellscript",
                                           "application/x-desktop",
                                           "application/x-ms-dos-executable",
                                           "application/x-msdownload",
                                           "application/x-perl",
                                           "text/x-python",
                                           "text/x-python3",
                                           "application/x-ruby",
                                           "application/x-csh",
                                           "application/x-java-archive",
                                           "application/x-bat",
                                           "application/x-msi"};
    // inherits() also accepts types derived from a listed one, so a subtype needs no entry of its
    // own.
    for (const char *t : runnable)
        if (type.inherits(QString::fromLatin1(t))) return true;
    return false;
}

} // namespace

// A program, a script or a desktop entry runs code when "opened": only on Yes.
bool TAttachmentsController::ConfirmRunnable(const QString &path) {
    // The test reads the file on disk, so path must name a copy already exported or the target of
    // a link, not a stored name. A file that cannot be opened brings up the question as well.
    const bool program = IsRunnable(path);
    if (!program) return true;
    return Prompt().MessageBox(QStringLiteral("'") + path +
                                   QStringLiteral("' is a program or a script.\n\nDo you really "
                                                  "want to run it?"),
                               TMsgIcon::Warning, TMsgButtons::YesNo,
                               TMsgResult::No) == TMsgResult::Yes;
}

// Chooses by the row's own name, also for a shortcut, whose target is not looked at here.
// "Photo.JPG" goes to the browser and "notes.txt" to the editor; ".jpeg", or a name without
// extension, is in neither list and goes to the associated program.
void TAttachmentsController::OpenByRule() {
    TAttachmentRow *row = CurrentRow();
    if (!row) return;
    static const QStringList web{".html", ".htm", ".mht", ".jpg", ".gif", ".png"};
    static const QStringList text{".txt", ".rtf", ".ini"};
    const QString ext = Extension(row->Name());
    if (web.contains(ext))
        Menu_BrowseWebPageInplaceClick();
    else if (text.contains(ext))
        Menu_OpenWithEditorClick();
    else
        Menu_OpenAttachmentsClick();
}

void TAttachmentsController::Menu_OpenAttachmentsClick() {
    OpenWithDefaultProgram();
}

// The selected files go to the browser pane's temporary folder (kept until
// the next browse or until the document closes) and the current one shows
// there; without a pane the page opens with its associated program.
void TAttachmentsController::Menu_BrowseWebPageInplaceClick() {
    TAttachmentRow *row = CurrentRow();
    if (!row || itemPath_.isEmpty()) return;
    // Path and name are copied first; the row pointer is not used again once the note has been
    // stored and the export has begun.
    const QString itemPath = itemPath_;
    const QString current = row->Name();
    QBX_ENTRY folder = Session().FolderOrRaise(itemPath);
    if (row->Shortcut) {
        QBX_ENTRY file = Dll().qbx_folder_getfile(folder, U8(current), 0);
        const QString target = file ? ItemFiles::ShortcutTarget(Host, file) : QString();
        // A missing file entry leaves target empty, and an empty path is no file either, so both
        // cases end in the same message.
        if (!QFileInfo(target).isFile()) {
            Prompt().Message(MissingLinkText(target), TMsgIcon::Error);
            return;
        }
        // Nothing is written to the folder for a shortcut, as the linked file is shown in its own
        // place. The call is still needed, because its empty answer tells that there is no pane.
        if (attachmentsHost_.NewBrowseFolder().isEmpty()) {
            OpenWithDefaultProgram();
            return;
        }
        emit BrowseRequested(QFileInfo(target).absoluteFilePath());
        return;
    }
    // Asked before anything is exported, since OpenWithDefaultProgram makes its own copies
    // elsewhere.
    const QString dir = attachmentsHost_.NewBrowseFolder();
    if (dir.isEmpty()) {
        OpenWithDefaultProgram();
        return;
    }
    TAutoHintLine hint(Host, QStringLiteral("Retrieving data ..."), false, false);
    Host.StoreCurrentNote();
    // The names of all rows, unselected ones and shortcuts included: ExportPage is given the whole
    // list, not just the selection.
    QStringList all;
    for (TAttachmentRow *r : Rows())
        all << r->Name();
    QString page;
    for (TAttachmentRow *r : SelectedRows()) {
        if (r->Shortcut) continue;
        QStringList written;
        const QString ext = Extension(r->Name());
        const bool html = ext == QLatin1String(".htm") || ext == QLatin1String(".html");
        bool ok = false;
        if (html) {
            ok = PageExport::ExportPage(Dll(), Doc(), itemPath, r->Name(), all, dir, written);
        } else {
            const QString w = PageExport::ExportAttachment(Dll(), Doc(), itemPath, r->Name(), dir);
            ok = !w.isEmpty();
            if (ok) written << w;
        }
        // Reported before the failure check, so that files already written by an export that then
        // failed are announced too.
        for (const QString &w : written)
            emit BrowseFileWritten(w);
        if (!ok) RaiseLastError();
        // ExportPage can write several files for one page, so the page itself has to be the first
        // entry of the list.
        if (r->Name() == current) page = written.first();
    }
    // Requested once, after the whole selection is written. It stays away when the current row was
    // not among the exported ones.
    if (!page.isEmpty()) emit BrowseRequested(page);
}

void TAttachmentsController::OpenWithDefaultProgram() {
    TAttachmentRow *row = CurrentRow();
    if (!row || itemPath_.isEmpty()) return;
    const QString itemPath = itemPath_;
    const QString current = row->Name();
    const bool shortcut = row->Shortcut;
    Host.StoreCurrentNote();
    QBX_ENTRY folder = Session().FolderOrRaise(itemPath);
    if (shortcut) {
        // The outside file itself opens; there is nothing to take back.
        QBX_ENTRY file = Dll().qbx_folder_getfile(folder, U8(current), 0);
        const QString target = file ? ItemFiles::ShortcutTarget(Host, file) : QString();
        if (!QFileInfo(target).isFile()) {
            Prompt().Message(MissingLinkText(target), TMsgIcon::Error);
            return;
        }
        if (!ConfirmRunnable(target)) return;
        // The path is made absolute because a relative one would give a relative URL, with no
        // fixed place to open.
        Host.OpenUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
        return;
    }
    // The copies live in a private folder that goes with this command, also
    // when it fails.
    QTemporaryDir temp(AppPaths::TempDirTemplate());
    if (!temp.isValid()) {
        Prompt().Message(QStringLiteral("Can not create a temporary folder."), TMsgIcon::Error);
        return;
    }
    // Entry i here belongs to entry i of copies: the update loop takes copies[i] back as
    // watched[i]. Both lists must grow together, or a file would be stored under another one's
    // name.
    QStringList watched; // stored names
    QStringList copies;  // their copies, parallel
    QString currentCopy;
    for (TAttachmentRow *r : SelectedRows()) {
        if (r->Shortcut) continue;
        const QString copy = temp.filePath(DocNames::SafeFileComponent(r->Name()));
        // A second export to the same path would overwrite the first copy, and one file would
        // later be taken back under two names.
        if (copies.contains(copy)) continue; // two hostile names made one component
        if (!ExportFile(itemPath + r->Name(), copy, r->Name())) return;
        watched << r->Name();
        copies << copy;
        if (r->Name() == current) currentCopy = copy;
    }
    // Empty when the current row was not exported above; there is then nothing to launch.
    if (currentCopy.isEmpty()) return;
    const QString ext = Extension(current);
    if (ext == QLatin1String(".htm") || ext == QLatin1String(".html")) {
        // The page's pictures and style sheets go next to it and are watched too.
        QFile page(currentCopy);
        QStringList all;
        for (TAttachmentRow *r : Rows())
            all << r->Name();
        // A page that cannot be read back still opens, only without the files it refers to.
        if (page.open(QIODevice::ReadOnly)) {
            for (const QString &name : PageExport::ReferencedNames(page.readAll(), all)) {
                // A picture that was selected along with the page is already copied; a second
                // entry would take it back twice.
                if (watched.contains(name)) continue;
                const QString written =
                    PageExport::ExportAttachment(Dll(), Doc(), itemPath, name, temp.path());
                if (written.isEmpty()) RaiseLastError();
                watched << name;
                copies << written;
            }
        }
    }
    // Asked only now because the check needs the exported copy on disk. A refusal leaves the
    // function, and the temporary folder goes with it.
    if (!ConfirmRunnable(currentCopy)) return;
    TAppWait::TResult result;
    {
        // The inner block ends the wait object before any message below is shown.
        TAppWait wait(Host.Window(), Prompt());
        result = wait.Run(Launcher.Command(currentCopy), currentCopy, HandOffMs);
    }
    if (result == TAppWait::NotStarted) {
        Prompt().Message(QStringLiteral("No program could be started for '") + current + u'\'',
                         TMsgIcon::Error);
        return;
    }
    // Copies are taken back only after the program has ended by itself. Editable() is asked after
    // the wait, so the state at that moment decides.
    if (result != TAppWait::EndedByItself || !Editable()) return;
    QStringList updated;
    for (qsizetype i = 0; i < watched.size(); ++i) {
        const int32_t r =
            Dll().qbx_updatefile_bytime(Doc(), U8(itemPath + watched[i]), U8(copies[i]));
        // Zero or more counts as taken back, and -2 is passed over without a message. Any other
        // negative result ends the loop, and the entries after it are not tried.
        if (r >= 0) {
            updated << watched[i];
        } else if (r != -2) {
            // Shown, not raised: the files taken back so far are listed again below.
            ShowLibraryError();
            break;
        }
    }
    if (updated.isEmpty()) return;
    // The list may show another item after the wait, so it is reloaded only if it still shows this
    // one. The host is told of the updated names in either case.
    if (itemPath.compare(itemPath_, Qt::CaseInsensitive) == 0 && ViewVisible()) {
        LoadAttachmentList(itemPath);
        SelectAttachments(updated);
    }
    attachmentsHost_.AttachmentsReimported(updated);
}

void TAttachmentsController::Menu_OpenWithEditorClick() {
    TAttachmentRow *row = CurrentRow();
    if (!row || itemPath_.isEmpty()) return;
    QString shown = row->Name();
    if (row->Shortcut) {
        QBX_ENTRY file = Dll().qbx_get_file(Doc(), U8(itemPath_ + row->Name()), 0);
        const QString target = file ? ItemFiles::ShortcutTarget(Host, file) : QString();
        if (!QFileInfo(target).isFile()) {
            Prompt().Message(MissingLinkText(target), TMsgIcon::Error);
            return;
        }
        shown = target;
    }
    static const QStringList text{".txt", ".rtf", ".html", ".htm", ".ini"};
    if (!text.contains(Extension(shown)) &&
        !Prompt().AskYes(QStringLiteral("Do you really want to open file '") + shown +
                         QStringLiteral("' with the integrated text editor.")))
        return;
    attachmentsHost_.OpenAttachmentInEditor(row->Name());
}

// ---- drops from the file manager onto the list ----

bool TAttachmentsController::eventFilter(QObject *watched, QEvent *event) {
    // Only the viewport's events are handled, since drops on an item view arrive there. Returning
    // true keeps an event from the list; false lets it go on.
    if (!ListView1 || watched != ListView1->viewport()) return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The enter and move events both derive from QDropEvent, so one cast serves them. Both
        // must be answered, as a move can change the reply given on entering.
        auto *e = static_cast<QDropEvent *>(event);
        if (!e->mimeData()->hasUrls()) return false; // attachment drags are the outline's
        if (AcceptsDrop() && (e->possibleActions() & Qt::CopyAction)) {
            // A file manager may remove the originals after a move, so copy is set explicitly,
            // here and at the drop.
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        if (!e->mimeData()->hasUrls()) return false;
        QStringList files;
        // Web addresses and other remote URLs are left out. If nothing remains, DropFiles gets an
        // empty list and adds nothing.
        for (const QUrl &url : e->mimeData()->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
        // The event is answered before the files are added, so a message or an error in DropFiles
        // does not change the reply.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        Guarded([&] { DropFiles(files); });
        return true;
    }
    default:
        return false;
    }
}

void TAttachmentsController::DropFiles(const QStringList &files) {
    // The file manager has the focus after a drop, so the window comes forward first and the
    // messages below appear in front.
    Host.Window()->raise();
    Host.Window()->activateWindow();
    if (!Doc() || files.isEmpty()) return;
    if (!Editable()) {
        Prompt().Message(QStringLiteral("Can not modify the Readonly document !"), TMsgIcon::Error);
        return;
    }
    // The target is the current item as it stands at the drop; with an empty path there is no
    // folder to add to.
    const QString itemPath = Current().Path();
    if (itemPath.isEmpty()) return;
    AddAttachmentFiles(itemPath, files);
}
