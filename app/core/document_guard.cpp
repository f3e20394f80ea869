// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "document_guard.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

#include "branch_copy.h"
#include "copy_encryption.h"
#include "current_item.h"
#include "doc_names.h"
#include "document_dialog.h"
#include "document_session.h"
#include "hint_line.h"
#include "item_files.h"
#include "outline_node.h"
#include "prompt_service.h"
#include "qbx_wrapper.h"
#include "recovery_journal.h"
#include "window_host.h"

// Keeps unsaved work from being lost when a document and its file part ways. OfferRecovery replays
// journal files left for a path onto the open document, if they belong to the saved state on disk.
// CheckDocumentFile and CheckChangedOnActivation compare the file with the state the journal knows
// and let the user choose what happens. A version that has to go elsewhere is written by
// WriteWholeCopy, and SwitchTo follows only once that copy is complete.
TDocumentGuard::TDocumentGuard(TWindowHost &host, TRecoveryJournal &journal)
    : host_(host), journal_(journal) {}

namespace {

QString Quoted(const QStringList &names) {
    QStringList q;
    // Keeps the question short: of ten names the first eight appear, followed by "...".
    for (const QString &n : names.mid(0, 8))
        q << u'"' + n + u'"';
    if (names.size() > 8) q << QStringLiteral("...");
    return q.join(QStringLiteral(", "));
}

} // namespace

void TDocumentGuard::OfferRecovery(const QString &path) {
    TRecoverySet set = TRecoveryJournal::Find(path);
    if (set.Files.isEmpty()) return;
    if (!set.Damaged.isEmpty())
        host_.Prompt().Message(
            QStringLiteral("Damaged recovery files of this document were skipped:\n") +
                set.Damaged.join(u'\n'),
            TMsgIcon::Warning);
    // Changes made to another saved state than the one on disk (the document
    // was saved, or replaced, since) cannot be replayed onto this one.
    if (set.Empty() || !set.Base.SameSaved(TDocFileState::Of(path))) {
        // Also reached when the set has files but nothing to replay; no question is asked then.
        TRecoveryJournal::KeepAside(set);
        return;
    }
    // What will be restored: the notes and the items by their captions.
    QStringList notes, items;
    // Needs the document open, as captions are read from it. An item without one, for instance an
    // item the document does not hold yet, is shown by its path.
    auto caption = [this](const QString &item) {
        const QString hint = QString::fromUtf8(
            host_.Dll().qbx_get_hint(host_.Session().Handle(), item.toUtf8().constData()));
        return hint.isEmpty() ? item : hint;
    };
    for (const auto &n : set.Notes)
        notes << caption(n.ItemPath);
    int changes = 0;
    // Sorts the operations for the question only; Replay gets the whole set. Two "sethint" with
    // the same caption and one "settime" count as 2 changes with one name.
    for (const auto &op : set.Ops) {
        const QByteArray verb = op.Args.value(0);
        if (verb == "importb" && op.Args.value(1).endsWith(kNoteFileName.toUtf8())) {
            // Cutting the note's file name off leaves the item's folder path, the form caption()
            // looks up. The cut comes after decoding because the length is in QString characters,
            // not bytes.
            const QString item = QString::fromUtf8(op.Args.value(1)).chopped(kNoteFileName.size());
            if (!notes.contains(caption(item))) notes << caption(item);
            continue;
        }
        if (verb == "sethint") {
            ++changes;
            const QString name = QString::fromUtf8(op.Args.value(2));
            // Supporting operations such as times and attributes are left out of the count, so it
            // reflects what the user would recognise as changes.
            if (!name.isEmpty() && !items.contains(name)) items << name;
        } else if (verb != "settime" && verb != "setappattr" && verb != "file" &&
                   verb != "folder" && !verb.endsWith("extra")) {
            ++changes;
        }
    }
    // The loop above checks only the names it adds itself; entries from set.Notes can still repeat
    // a caption. The number shown is thus that of different captions.
    notes.removeDuplicates();
    QStringList what;
    if (!notes.isEmpty())
        what << QString::number(notes.size()) +
                    (notes.size() == 1 ? QStringLiteral(" note: ") : QStringLiteral(" notes: ")) +
                    Quoted(notes);
    if (changes > 0)
        what << QString::number(changes) +
                    (changes == 1 ? QStringLiteral(" change") : QStringLiteral(" changes")) +
                    QStringLiteral(" to the outline or the attachments") +
                    (items.isEmpty() ? QString() : QStringLiteral(": ") + Quoted(items));
    const QString question =
        QStringLiteral("Quillmark did not close properly. Recover the unsaved changes of ") +
        QLocale().toString(set.Time, QLocale::ShortFormat) +
        QStringLiteral("?\n\nTo be restored: ") + what.join(QStringLiteral("; ")) + u'.';
    if (host_.Prompt().MessageBox(question, TMsgIcon::Question, TMsgButtons::YesNo,
                                  TMsgResult::Yes) != TMsgResult::Yes) {
        // Kept for this start; the next clean close deletes them.
        TRecoveryJournal::KeepAside(set);
        return;
    }
    // The old files step aside before the journal writes the restored changes
    // under the same names, and go once those are on disk.
    TRecoveryJournal::KeepAside(set);
    TWaitCursor wait;
    const QStringList failed = journal_.Replay(host_.Dll(), host_.Session().Handle(), set);
    journal_.Flush();
    // The set still lists the old names, under which the journal has just written the restored
    // changes. Without the suffix, Remove would be given those new files instead of the ones set
    // aside.
    for (QString &f : set.Files)
        f += QStringLiteral(".kept");
    TRecoveryJournal::Remove(set);
    if (!failed.isEmpty())
        host_.Prompt().Message(QStringLiteral("These changes could not be restored:\n") +
                                   failed.join(u'\n'),
                               TMsgIcon::Warning);
}

// Returns true only if the file on disk still matches the known state. Otherwise the matter is
// dealt with here and the result is false, even when the work was stored: saved tells whether the
// user's version went into another file.
bool TDocumentGuard::CheckDocumentFile(bool &saved) {
    saved = false;
    const QString path = host_.Session().Path();
    const TDocFileState now = TDocFileState::Of(path);
    const TDocFileState known = journal_.Known();
    // Without the test of known.Exists, two states that both lack a file could count as a match. A
    // file that is there while none was known goes on to the question about outside changes.
    if (known.Exists && now == known) return true;
    if (!now.Exists) {
        // Deleted or moved away: the user says where the document goes now.
        host_.Prompt().Message(QStringLiteral("The document '") + path +
                                   QStringLiteral("' is no longer there (deleted or moved away). "
                                                  "Please choose where to save it."),
                               TMsgIcon::Warning);
        TFileDialogRequest r =
            DocumentDialog(QStringLiteral("Save the document as"), 1, QFileInfo(path).path());
        r.FileName = QFileInfo(path).fileName();
        r.OverwritePrompt = true;
        QString target;
        if (!host_.Prompt().SaveFile(r, target) || target.isEmpty()) return false;
        // Done before the existence test, because the dialog saw the name as typed: "plan" becomes
        // "plan.qmf", and that file may exist.
        if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".qmf");
        if (QFileInfo::exists(target)) {
            // Written whole into a new file, never into one that is there.
            host_.Prompt().Message(QStringLiteral("'") + target +
                                       QStringLiteral("' exists: please choose a new name."),
                                   TMsgIcon::Error);
            return false;
        }
        if (!WriteWholeCopy(target)) return false;
        SwitchTo(target);
        saved = true;
        return false;
    }
    const TMsgResult r = host_.Prompt().MessageBox(
        QStringLiteral("The document was changed outside Quillmark (by another program or a sync "
                       "tool). Save your version as a copy beside it, or reload the changed "
                       "document?\n\nYes: save your version as a copy beside it.\nNo: reload "
                       "the changed document.\nCancel: do neither now."),
        TMsgIcon::Warning, TMsgButtons::YesNoCancel, TMsgResult::Yes);
    if (r == TMsgResult::Yes) {
        const QFileInfo doc(path);
        const QString stem = doc.completeBaseName() + QStringLiteral(" (conflict ") +
                             QDate::currentDate().toString(Qt::ISODate) + u' ' +
                             QSysInfo::machineHostName() + u')';
        QString target = doc.absoluteDir().filePath(stem + QStringLiteral(".qmf"));
        // The first copy carries no number. If "plan (conflict <date> <host>).qmf" is taken, the
        // next tried ends in " 2.qmf", then " 3.qmf".
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = doc.absoluteDir().filePath(stem + u' ' + QString::number(n) +
                                                QStringLiteral(".qmf"));
        if (!WriteWholeCopy(target)) return false;
        host_.Prompt().Message(QStringLiteral("Your version was saved as '") + target +
                                   QStringLiteral("', which is now open. The changed document was "
                                                  "left as it is."),
                               TMsgIcon::Information);
        SwitchTo(target);
        saved = true;
    } else if (r == TMsgResult::No) {
        // The second question appears only if there is something to lose, and its default is No.
        // Declining leaves both the open document and the file alone.
        if (host_.Session().IsModified() &&
            host_.Prompt().MessageBox(
                QStringLiteral("Your unsaved changes will be lost. Reload the "
                               "changed document anyway?"),
                TMsgIcon::Warning, TMsgButtons::YesNo, TMsgResult::No) != TMsgResult::Yes)
            return false;
        SwitchTo(path);
    }
    return false;
}

// Builds the copy in a fixed order: claim the file, settle encryption, copy the branches, add the
// editor's text, save. The open document stays the session's document throughout; switching is
// left to the caller.
bool TDocumentGuard::WriteWholeCopy(const QString &target) {
    {
        QFile f(target);
        // NewOnly makes creation fail if the file appeared since the caller's test, so another
        // program's file is not overwritten. The inner block closes the handle before the library
        // opens the path.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            host_.Prompt().Message(QStringLiteral("Fails to create the file '") + target + u'\'',
                                   TMsgIcon::Error);
            return false;
        }
    }
    // Declared after the file was created, so a failed creation never puts someone else's file at
    // risk. Declared before copy, it is destroyed after it: on an early exit the document is
    // closed first and the partial file dealt with last.
    ItemFiles::TRemoveUnlessKept cleanup(target);
    TAutoHintLine hint(host_, QStringLiteral("Saving a copy '") + target + QStringLiteral("'..."),
                       true, false);
    TQBX_DocWrapper copy(U8(target).constData(), false, &host_.Dll());
    TBranchCopy branch(host_.Dll(), host_.Session().Handle(), copy.Handle());
    // What is encrypted in the document stays so in the copy, or is written in
    // clear only as the user says.
    TCopyEncryption encryption(host_.Dll(), host_.Prompt(), host_.Window(), copy.Handle(), target);
    // Asked before the first branch is copied. The answer is kept in encryption, so branches met
    // later do not ask again.
    if (host_.Dll().qbx_isencrypted(host_.Session().Handle()) && !encryption.SourceEncrypted()) {
        // False can mean the user cancelled or the library failed. Only a failure has an error id,
        // so cancelling ends without an error message.
        if (host_.Dll()._error_getid()[0]) host_.Session().RaiseLastError();
        return false;
    }
    branch.EncryptedBranch = [&](const QString &title) { return encryption.Met(title); };
    branch.Progress = [this](const QString &what) { host_.SetHintLine(what, true, true); };
    // Everything, the recycle bin too: the copy stands for the document.
    if (!branch.Run(QStringLiteral("\\"), QStringLiteral("\\"),
                    TBranchCopy::CopyRemovedFiles | TBranchCopy::CopyRemovedFolders)) {
        // An empty Error() means the branch copy has no text of its own, and the library's last
        // error is raised instead.
        if (branch.Error().isEmpty()) host_.Session().RaiseLastError();
        host_.Prompt().Message(branch.Error(), TMsgIcon::Error);
        return false;
    }
    // The editor's text goes straight into the copy.
    const QString item = host_.Current().Path();
    QString fileName;
    QByteArray bytes;
    // Comes after Run, which brings the stored and perhaps older note; the other way round, that
    // note would replace the editor's text. It goes through a temporary file because the library
    // imports from a path.
    if (!item.isEmpty() && UnstoredNote && UnstoredNote(fileName, bytes)) {
        ItemFiles::TUnnamedFile text;
        const QByteArray path = U8(item + fileName);
        if (!text.Write(bytes) ||
            !host_.Dll().Transferred(
                copy.Handle(), path,
                host_.Dll().qbx_import_file(copy.Handle(), path, U8(text.Path()).constData())))
            host_.Session().RaiseLastError();
    }
    if (!host_.Dll().qbx_save(copy.Handle())) host_.Session().RaiseLastError();
    // Reached only after a successful save, as the code relies on RaiseLastError not returning.
    // Any earlier exit leaves the copy marked for removal.
    cleanup.Keep();
    return true;
}

void TDocumentGuard::CheckChangedOnActivation() {
    // Unsaved changes are left to CheckDocumentFile, which offers a copy as well as a reload. An
    // open modal dialog also puts the check off, to a later activation.
    if (!host_.Session().IsOpen() || host_.Session().EditBlocked() ||
        host_.Session().IsModified() || QApplication::activeModalWidget())
        return;
    const TDocFileState now = TDocFileState::Of(host_.Session().Path());
    const TDocFileState known = journal_.Known();
    // A missing file is not reported here. A state the user declined is skipped until the file
    // changes again and encodes differently.
    if (!now.Exists || !known.Exists || now == known || now.Encode() == declinedState_) return;
    if (host_.Prompt().MessageBox(
            QStringLiteral("The document was changed outside Quillmark (by "
                           "another program or a sync tool). Reload the changed "
                           "document?"),
            TMsgIcon::Question, TMsgButtons::YesNo, TMsgResult::Yes) != TMsgResult::Yes) {
        // Closing the question can activate the window again; the remembered state keeps that from
        // asking the same thing in a loop.
        declinedState_ = now.Encode();
        return;
    }
    SwitchTo(host_.Session().Path());
}
