// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The attachment commands that change or copy files: new, add, rename,
// delete, undelete, export, comment, shortcuts; selection and view style.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app_paths.h"
#include "attachment_rows.h"
#include "attachments_controller.h"
#include "doc_names.h"
#include "hint_line.h"
#include "item_files.h"
#include "long_call.h"

namespace {

// The general attachment filter, in the dialog's "Description|patterns" form.
const char *const kAttachmentFilter =
    "Any file(*.*)|*.*|Text files(*.txt;*.rtf)|*.txt;*.rtf;|MS Word Documents(*.doc;*.dot)|"
    "*.doc;*.dot;|MS Excel Workbooks(*.xls;*.xlt)|*.xls;*.xlt|MS Powerpoint Documents(*.ppt;"
    "*.pot)|*.ppt;*.pot|HTML Documents(*.htm;*.html;*.phtml)|*.htm;*.html;*.phtml|Email files("
    "*.eml;*.mht)|*.eml;*.mht|Images(*.bmp;*.jpg;*.gif;*.png)|*.bmp;*.jpg;*.gif;*.png|Programs("
    "*.exe;*.com;*.bat)|*.exe;*.com;*.bat|Config files(*.ini;*.cfg)|*.ini;*.cfg|Icons(*.ico)|"
    "*.ico|Cursors(*.cur)|*.cur|Executable(*.exe;*.com;*.bat)|*.exe;*.com;*.bat|C/C++ Source(*.c;"
    "*.cpp;*.h;*.hpp)|*.c;*.cpp;*.h;*.hpp|Delphi Source(*.pas;*.dfm)|*.pas;*.dfm|PHP Source("
    "*.php3;*.php;*.phtml)|*.php3;*.php;*.phtml";

// Selects the files that AddOneFile treats as saved web pages. Other web formats in the filter,
// such as .phtml and .mht, do not match and are imported unchanged.
bool IsHtmlPage(const QString &name) {
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

// Every occurrence of needle removed, ASCII letters compared without case.
QByteArray RemoveAllNoCase(const QByteArray &text, const QByteArray &needle) {
    // An empty needle would match at the same place for ever, since the search would never move
    // forward.
    if (needle.isEmpty()) return text;
    // The search runs on lower-case copies while the pieces are cut from the original. That works
    // because lowering ASCII letters keeps every byte at its offset. Removing "a.files/" from
    // "A.FILES/x" finds it at 0, continues at 8 and leaves "x".
    const QByteArray lowerText = text.toLower(), lowerNeedle = needle.toLower();
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = lowerText.indexOf(lowerNeedle); at >= 0;
         at = lowerText.indexOf(lowerNeedle, from)) {
        out.append(text.constData() + from, at - from);
        from = at + needle.size();
    }
    // The rest after the last match, or the whole text when there was none.
    out.append(text.constData() + from, text.size() - from);
    return out;
}

// Splits a remembered path into the folder and file name a file dialog starts with. "/docs/a.txt"
// gives the folder "/docs" and the name "a.txt"; a path that ends in a slash or is an existing
// folder sets the folder only. Backslashes are turned first, so a path in Windows form splits the
// same way.
void StartAt(const QString &remembered, TFileDialogRequest &r) {
    QString path = remembered;
    path.replace(u'\\', u'/');
    const QFileInfo info(path);
    if (path.endsWith(u'/') || info.isDir()) {
        r.Directory = path;
    } else {
        r.Directory = info.absolutePath();
        r.FileName = info.fileName();
    }
}

} // namespace

QBX_ENTRY TAttachmentsController::WritableItemFolder(QString &itemPath) {
    // The read-only check comes before the lookup and before any dialog of the calling command. A
    // null result means that no item is current, and callers then return quietly. They append file
    // names straight to itemPath, so it has to end with its own separator.
    CheckReadOnly();
    itemPath = Current().Path();
    return itemPath.isEmpty() ? nullptr : Session().FolderOrRaise(itemPath);
}

// ---- copying files in and out, with progress for big ones ----

bool TAttachmentsController::ImportFile(const QString &target, const QString &outside,
                                        const QString &shownName) {
    // The converted names are kept in local variables because the call below uses pointers into
    // them. The outside path and shownName can differ: a web page is imported from a temporary
    // copy but shown under its real name.
    const QByteArray to = U8(target), from = U8(outside);
    TQBX_DllWrapper &dll = Dll();
    QBX_DOC doc = Doc();
    const int32_t r =
        LongCall::Run(Host, QStringLiteral("Adding '") + shownName + QStringLiteral("' ..."),
                      QFileInfo(outside).size(),
                      [&] { return dll.qbx_import_file(doc, to.constData(), from.constData()); });
    // Success is decided by Transferred, not by the sign of the result as in ExportFile. Either
    // way the user has been told when false is returned, so callers just end their work.
    if (!dll.Transferred(doc, to.constData(), r)) {
        // A stop by the user is no error and gets only a hint line.
        if (LongCall::Stopped(dll))
            SetHintLine(QStringLiteral("Adding '") + shownName + QStringLiteral("' stopped."),
                        false, false);
        else
            ShowLibraryError();
        return false;
    }
    return true;
}

bool TAttachmentsController::ExportFile(const QString &source, const QString &outside,
                                        const QString &shownName) {
    const QByteArray from = U8(source), to = U8(outside);
    TQBX_DllWrapper &dll = Dll();
    QBX_DOC doc = Doc();
    QBX_ENTRY file = dll.qbx_get_file(doc, from.constData(), 0);
    // If the entry is not found the size is taken as 0 and the export is still called, so that its
    // own failure is the one reported.
    const qint64 size = file ? dll.qbx_file_getsize(file, 0) : 0;
    const int32_t r = LongCall::Run(
        Host, QStringLiteral("Exporting '") + shownName + QStringLiteral("' ..."), size,
        [&] { return dll.qbx_export_file(doc, from.constData(), to.constData()); });
    if (r < 0) {
        if (LongCall::Stopped(dll))
            SetHintLine(QStringLiteral("Exporting '") + shownName + QStringLiteral("' stopped."),
                        false, false);
        else
            ShowLibraryError();
        return false;
    }
    return true;
}

// Lists the file name of the shown item (replacing its old row), selected and focused.
void TAttachmentsController::ListFile(const QString &itemPath, const QString &name) {
    // When the list is hidden or shows another item there is no row to update, so callers can use
    // this after every import without checking first.
    if (!ViewVisible() || itemPath.compare(itemPath_, Qt::CaseInsensitive) != 0) return;
    QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(itemPath), 0);
    QBX_ENTRY file = folder ? Dll().qbx_folder_getfile(folder, U8(name), 0) : nullptr;
    if (!file) {
        ShowLibraryError();
        return;
    }
    // Overwriting a file leaves one row for it, not two. When the name is new there is no old row,
    // and deleting a null pointer does nothing.
    delete RowNamed(name);
    TAttachmentRow *row = MakeRow(itemPath, file, name);
    ListView1->addTopLevelItem(row);
    UpdateStateImages();
    SelectOnly(row);
    UpdateTitle();
    emit StatChanged();
}

// ---- new, add ----

void TAttachmentsController::Menu_NewAttachmentClick() {
    QString itemPath;
    QBX_ENTRY folder = WritableItemFolder(itemPath);
    if (!folder) return; // no item
    QString name;
    // The first free number is used: with newfile_1.txt and newfile_2.txt present the new file is
    // newfile_3.txt.
    for (int n = 1;; ++n) {
        name = QStringLiteral("newfile_") + QString::number(n) + QStringLiteral(".txt");
        if (!Dll().qbx_folder_entryexist(folder, U8(name))) break;
    }
    Session().FileOrRaise(itemPath + name, true);
    // The view has to be open first, because ListFile does nothing while it is hidden.
    if (!ViewVisible()) attachmentsHost_.ShowAttachmentView();
    ListFile(itemPath, name);
}

// Outside files the user picks to add; empty when cancelled. The filter
// chosen is kept for the next time (filterIndex).
QStringList TAttachmentsController::PickFilesToAdd(const QString &title, int &filterIndex) {
    TFileDialogRequest r;
    r.Title = title;
    r.Filter = QString::fromLatin1(kAttachmentFilter);
    r.FilterIndex = filterIndex;
    StartAt(Options().PathHistory.AddAttachment, r);
    r.MultiSelect = true;
    r.ShowReadOnly = false;
    QStringList files;
    // On cancel the function returns before filterIndex is written, so the earlier choice stays.
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return {};
    filterIndex = r.FilterIndex;
    return files;
}

void TAttachmentsController::Menu_AddAttachmentsClick() {
    QString itemPath;
    // Only the check matters here: without an item the user is not asked for files.
    // AddAttachmentFiles looks the folder up again for itself.
    if (!WritableItemFolder(itemPath)) return; // no item
    const QStringList files =
        PickFilesToAdd(QStringLiteral("Add attachment files"), addFilterIndex_);
    if (files.isEmpty()) return;
    // The full path of the first file is kept; next time StartAt splits it into folder and file
    // name.
    Options().PathHistory.AddAttachment = files.first();
    AddAttachmentFiles(itemPath, files);
}

void TAttachmentsController::AddAttachmentFiles(const QString &itemPath, const QStringList &paths) {
    CheckReadOnly();
    QBX_ENTRY folder = Session().FolderOrRaise(itemPath);
    // The view is opened only when the files go to the current item; adding to another item leaves
    // it closed.
    if (!ViewVisible() && itemPath.compare(Current().Path(), Qt::CaseInsensitive) == 0)
        attachmentsHost_.ShowAttachmentView();
    TAutoHintLine hint(Host, QStringLiteral("Adding attachment files ..."), true, false);
    for (const QString &path : paths)
        if (!AddOneFile(itemPath, folder, path, hint)) break;
    // These run even when the batch ended early, because files added before that point stay in the
    // item.
    UpdateTitle();
    emit StatChanged();
}

// Adds one outside file. True means go on with the next file, also when this one was skipped;
// false ends the whole batch, after Cancel or after a failure that has already been shown.
bool TAttachmentsController::AddOneFile(const QString &itemPath, QBX_ENTRY folder,
                                        const QString &path, TAutoHintLine &hint) {
    const QFileInfo info(path);
    if (!info.isFile()) return true; // folders are skipped
    if (Options().PromptLine.ProgressDetails) hint.Message(path);
    const QString name = info.fileName();
    if (Dll().qbx_folder_getfile(folder, U8(name), 0)) {
        const TMsgResult answer =
            Prompt().MessageBox(QStringLiteral("File exists: '") + name +
                                    QStringLiteral("'\nDo you want to overwrite it?"),
                                TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Cancel);
        // Cancel gives up the rest of the batch, while No skips only this file.
        if (answer == TMsgResult::Cancel) return false;
        if (answer != TMsgResult::Yes) return true;
    }
    if (!IsHtmlPage(name)) {
        if (!ImportFile(itemPath + name, path, name)) return false;
        ListFile(itemPath, name);
        return true;
    }
    // A saved web page: its companion folder's name leaves the page, and the
    // pictures in that folder come along as attachments of their own.
    const QString stem = name.left(name.lastIndexOf(u'.'));
    // For "Trip.html" this is "Trip.files/". With it removed, a reference to "Trip.files/a.gif" in
    // the page becomes "a.gif", which is the name the picture gets as an attachment.
    const QString companion = stem + QStringLiteral(".files/");
    QFile page(path);
    if (!page.open(QIODevice::ReadOnly)) {
        Prompt().Message(QStringLiteral("Can not read '") + path + u'\'', TMsgIcon::Error);
        return false;
    }
    const QByteArray text = RemoveAllNoCase(page.readAll(), companion.toUtf8());
    // The directory and the copy in it last until this function returns, so they outlive the
    // import. The user's own page is only read.
    QTemporaryDir temp(AppPaths::TempDirTemplate());
    const QString copy = temp.filePath(DocNames::SafeFileComponent(name));
    if (!temp.isValid() || !ItemFiles::WriteWhole(copy, text)) {
        Prompt().Message(QStringLiteral("Can not write '") + copy + u'\'', TMsgIcon::Error);
        return false;
    }
    // The page goes in before its pictures, so a picture that fails later leaves the page
    // attached.
    if (!ImportFile(itemPath + name, copy, name)) return false;
    ListFile(itemPath, name);
    // The pictures are looked for beside the original page, since the temporary copy has no folder
    // next to it.
    const QDir pictures(info.absoluteDir().filePath(stem + QStringLiteral(".files")));
    if (!pictures.exists()) return true;
    static const QStringList kinds{QStringLiteral("*.gif"), QStringLiteral("*.jpg"),
                                   QStringLiteral("*.jpeg"), QStringLiteral("*.png")};
    for (const QFileInfo &picture : pictures.entryInfoList(QDir::Files, QDir::Name)) {
        // The suffix is turned into the form of the list, so "a.GIF" gives "*.GIF" and matches
        // without regard to case. Other files in the folder, such as scripts and style sheets,
        // stay out.
        const QString ext = QStringLiteral("*.") + picture.suffix();
        if (!kinds.contains(ext, Qt::CaseInsensitive)) continue;
        const QString pictureName = picture.fileName();
        // A picture whose name is already taken is left out without a question, so the attachment
        // that is there stays as it is.
        if (Dll().qbx_folder_getfile(folder, U8(pictureName), 0)) continue;
        if (!ImportFile(itemPath + pictureName, picture.filePath(), pictureName)) return false;
        ListFile(itemPath, pictureName);
    }
    return true;
}

// ---- rename ----

void TAttachmentsController::Menu_RenameAttachmentClick() {
    CheckReadOnly();
    TAttachmentRow *row = CurrentRow();
    if (!row) return;
    {
        // Changing the flags counts as an item change in the tree, so its signals are held back
        // for this step. The block ends before setCurrentItem, whose signals have to get through.
        const QSignalBlocker block(ListView1);
        row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    ListView1->setCurrentItem(row);
    ListView1->editItem(row, colName);
}

// Finishes an edit started by Menu_RenameAttachmentClick. The row already shows the new text, so
// the old name has to be passed in, both to find the entry and to put the row back.
void TAttachmentsController::ListView1Edited(QTreeWidgetItem *item, const QString &oldName) {
    auto *row = static_cast<TAttachmentRow *>(item);
    const QString newName = row->text(colName);
    // The flags and the name change again below, and this keeps those changes from being reported
    // as further edits.
    const QSignalBlocker block(ListView1);
    row->setFlags(row->flags() & ~Qt::ItemIsEditable);
    // An empty name, or a document that cannot be edited, puts the old name back without a
    // message.
    if (!Editable() || newName.isEmpty()) {
        row->SetName(oldName);
        return;
    }
    // The old name is given as a full path but the new one as a bare name: a rename keeps the file
    // in its item.
    if (!Dll().qbx_rename(Doc(), U8(itemPath_ + oldName), U8(newName))) {
        // The row is put back before the error is raised, because nothing after RaiseLastError is
        // reached.
        row->SetName(oldName);
        RaiseLastError();
    }
    row->SetName(newName);
}

// ---- delete, undelete ----

void TAttachmentsController::Menu_DeleteAttachmentsClick() {
    CheckReadOnly();
    const QList<TAttachmentRow *> rows = SelectedRows();
    if (rows.isEmpty()) return;
    const QString question = QStringLiteral("Do you really want to delete selected attachment") +
                             (rows.size() == 1 ? QStringLiteral(" ?") : QStringLiteral("s ?"));
    if (Prompt().MessageBox(question, TMsgIcon::Question, TMsgButtons::YesNo, TMsgResult::No) !=
        TMsgResult::Yes)
        return;
    TAutoHintLine hint(Host, QStringLiteral("Deleting attachment files ..."), true, false);
    QBX_ENTRY folder = Session().FolderOrRaise(itemPath_);
    const bool keepListed = Options().DataSafe.DisplayRemoved;
    for (TAttachmentRow *row : rows) {
        // The selection can include rows that are listed although already removed; there is
        // nothing left to delete for them.
        if (row->Removed) continue;
        // The entry is fetched before it is marked, since the lookup needs the present name and
        // the handle is used afterwards to read the name again.
        QBX_ENTRY file = Dll().qbx_folder_getfile(folder, U8(row->Name()), 0);
        if (!file || !Dll().qbx_mark_removed(Doc(), U8(itemPath_ + row->Name()))) {
            // Shown, not raised: the title and the counts follow the rows deleted so far.
            ShowLibraryError();
            break;
        }
        if (keepListed) {
            // The row stays in the list as removed and takes the name the library now gives the
            // entry. Without the option the row is deleted, which does not disturb the loop
            // because it walks its own list.
            const QSignalBlocker block(ListView1);
            row->SetName(FromU8(Dll().qbx_entry_getname(file)));
            row->Removed = true;
        } else {
            delete row;
        }
    }
    UpdateTitle();
    emit StatChanged();
}

void TAttachmentsController::Menu_UndeleteAttachmentsClick() {
    CheckReadOnly();
    TAutoHintLine hint(Host, QStringLiteral("Undeleting attachment files ..."), true, false);
    QBX_ENTRY folder = Session().FolderOrRaise(itemPath_);
    for (TAttachmentRow *row : SelectedRows()) {
        // Rows that are not removed may be part of the selection and are passed over.
        if (!row->Removed) continue;
        QBX_ENTRY file = Dll().qbx_folder_getfile(folder, U8(row->Name()), 0);
        // An error ends the command here; rows restored before it stay restored.
        if (!file || !Dll().qbx_entry_unremove(file)) RaiseLastError();
        const QSignalBlocker block(ListView1);
        row->SetName(FromU8(Dll().qbx_entry_getname(file)));
        row->Removed = false;
    }
}

// ---- export ----

void TAttachmentsController::Menu_ExportAttachmentsClick() {
    const QList<TAttachmentRow *> rows = SelectedRows();
    // There is no read-only check, because exporting does not change the document.
    if (rows.isEmpty() || itemPath_.isEmpty()) return;
    QString dir;
    // The remembered folder, or the home folder when there is none yet.
    QString start = Options().PathHistory.ExportAttachment;
    if (!QFileInfo(start).isDir()) start = QDir::homePath();
    if (!Prompt().SelectFolder(QStringLiteral("Please select folder to save."), start, dir) ||
        dir.isEmpty())
        return;
    Options().PathHistory.ExportAttachment = dir;
    TAutoHintLine hint(Host, QStringLiteral("Exporting attachment files ..."), true, false);
    bool told = false;
    // Names and kinds first: the questions below run events that may refill the list.
    std::vector<std::pair<QString, bool>> files;
    for (TAttachmentRow *row : rows)
        files.emplace_back(row->Name(), row->Shortcut);
    for (const auto &[name, shortcut] : files) {
        if (shortcut) {
            // The note about shortcuts appears once per command, however many are selected; each
            // shortcut is still skipped.
            if (!told)
                Prompt().Message(QStringLiteral("Quillmark ignores all the shortcuts while "
                                                "exporting! Please straight copy/move original "
                                                "files in your file manager if necessary."),
                                 TMsgIcon::Information);
            told = true;
            continue;
        }
        // The stored name is outside input: one path component inside dir.
        const QString target = QDir(dir).filePath(DocNames::SafeFileComponent(name));
        if (Options().PromptLine.ProgressDetails) hint.Message(target);
        // exists() follows a link, so one that points nowhere counts as missing. The second test
        // finds it, and the user is asked in that case too.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            const TMsgResult answer = Prompt().MessageBox(
                QStringLiteral("File exists: '") + target +
                    QStringLiteral("'\nDo you want to overwrite it?"),
                TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Cancel);
            if (answer == TMsgResult::Cancel) break;
            if (answer != TMsgResult::Yes) continue;
            // A link there is replaced, not written through.
            if (QFileInfo(target).isSymLink()) QFile::remove(target);
        }
        // A file that fails has already been reported and the next one is tried; only a stop by
        // the user ends the export. Adding files differs, as any failure there ends the batch.
        if (!ExportFile(itemPath_ + name, target, name) && LongCall::Stopped(Dll())) break;
    }
}

// ---- comment ----

void TAttachmentsController::Menu_AttachmentCommentClick() {
    CheckReadOnly();
    TAttachmentRow *row = CurrentRow();
    if (!row) return;
    const QString old = row->text(colComment);
    QString value = old;
    // Cancel and an unchanged text both end here without touching the document. An emptied text is
    // a change and is stored.
    if (!Prompt().InputText(QStringLiteral("Add Comment"),
                            QStringLiteral("Comment on '") + row->Name() + u'\'', value) ||
        value == old)
        return;
    QBX_ENTRY file = Session().FileOrRaise(itemPath_ + row->Name());
    // The library comes first, so the row shows the new comment only once it has been stored.
    if (!Dll().qbx_entry_sethint(file, U8(value))) RaiseLastError();
    row->setText(colComment, value);
}

// ---- shortcuts ----

void TAttachmentsController::Menu_AddShortcutsClick() {
    QString itemPath;
    QBX_ENTRY folder = WritableItemFolder(itemPath);
    if (!folder) return; // no item
    const QStringList files =
        PickFilesToAdd(QStringLiteral("Add file shortcuts"), shortcutFilterIndex_);
    if (files.isEmpty()) return;
    if (!ViewVisible()) attachmentsHost_.ShowAttachmentView();
    TAutoHintLine hint(Host, QStringLiteral("Adding file links ..."), true, false);
    // A shortcut is a few bytes: packing it would only cost time.
    const int32_t oldMethod = Dll().qbx_get_defpackmethod(Doc());
    Dll().qbx_set_defpackmethod(Doc(), QBX_PACK_NONE);
    // The packing method is a setting of the whole document, so the destructor puts the old one
    // back on every way out: the normal end, a break after Cancel, or a raised error.
    struct TRestore {
        TAttachmentsController *c;
        int32_t method;
        ~TRestore() { c->Dll().qbx_set_defpackmethod(c->Doc(), method); }
    } restore{this, oldMethod};
    QTemporaryDir temp(AppPaths::TempDirTemplate());
    for (const QString &path : files) {
        const QFileInfo info(path);
        if (info.isDir()) continue;
        const QString name = info.fileName();
        if (Dll().qbx_folder_getfile(folder, U8(name), 0)) {
            const TMsgResult answer = Prompt().MessageBox(
                QStringLiteral("File link exists: '") + name +
                    QStringLiteral("'\nDo you want to overwrite it?"),
                TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Cancel);
            if (answer == TMsgResult::Cancel) break;
            if (answer != TMsgResult::Yes) continue;
        }
        const QString link = temp.filePath(DocNames::SafeFileComponent(name));
        // The shortcut stores an absolute path, so it does not depend on the program's current
        // directory.
        if (!temp.isValid() || !ItemFiles::WriteShortcut(link, info.absoluteFilePath())) {
            Prompt().Message(QStringLiteral("Can not write '") + link + u'\'', TMsgIcon::Error);
            break;
        }
        const QByteArray to = U8(itemPath + name);
        // The imported file is the small link file just written, not the file it points to.
        if (!Dll().Transferred(Doc(), to, Dll().qbx_import_file(Doc(), to, U8(link))))
            RaiseLastError();
        // One temporary directory serves all the files, so each link file is removed as soon as it
        // has been imported.
        QFile::remove(link);
        // The entry is looked up again because it may not have existed before the import. The bit
        // is added to the attributes already there, so 4 becomes 5 and 5 stays 5. This comes
        // before ListFile, which builds the row from the entry.
        QBX_ENTRY file = Dll().qbx_folder_getfile(folder, U8(name), 0);
        if (!file || !Dll().qbx_entry_setappattr(file, Dll().qbx_entry_getappattr(file) | 1))
            RaiseLastError();
        ListFile(itemPath, name);
    }
}

// ---- selection, refresh, view style ----

void TAttachmentsController::Menu_SelectAllFilesClick() {
    ListView1->selectAll();
}

void TAttachmentsController::Menu_InvertFileSelectionClick() {
    // The tree's signals are held back while the rows flip one by one; the repaint, the title and
    // the counts follow once at the end.
    const QSignalBlocker block(ListView1);
    for (TAttachmentRow *row : Rows())
        row->setSelected(!row->isSelected());
    ListView1->viewport()->update();
    UpdateTitle();
    emit StatChanged();
}

void TAttachmentsController::Menu_RefreshFilesClick() {
    // The path comes from the current item, not from itemPath_, so a refresh also brings the list
    // to that item if it showed another.
    const QString itemPath = Current().Path();
    if (itemPath.isEmpty()) return;
    LoadAttachmentList(itemPath);
}

void TAttachmentsController::Menu_ViewStyleClick(int style) {
    // A value outside the range is brought to the nearest end: 7 becomes 3 and -1 becomes 0. It is
    // stored before ApplyOptions so that the new style is the one applied.
    Options().ListView.ViewStyle = std::clamp(style, 0, 3);
    ApplyOptions();
    // The icons come in the style's size.
    if (!itemPath_.isEmpty() && Doc()) LoadAttachmentList(itemPath_);
}
