// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "protection_controller.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include "branch_copy.h"
#include "containers.h"
#include "copy_encryption.h"
#include "doc_names.h"
#include "document_dialog.h"
#include "get_pwd_dialog.h"
#include "hint_line.h"
#include "item_files.h"
#include "outline_node.h"
#include "pack_doc_options_dialog.h"
#include "secret_text.h"
#include "set_pwd_dialog.h"

namespace {

// Both paths name one file (or would, once it exists).
bool SameFile(const QString &a, const QString &b) {
    // canonicalFilePath resolves links and dots, so two spellings of one existing file compare
    // equal. It returns an empty string for a missing file, and two missing files would then look
    // the same, hence the test that both exist. Otherwise the absolute paths are compared as plain
    // text, with a relative name completed from the current directory.
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

QString YesNo(bool b) {
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

// The host is kept by reference and has to outlive the controller. The rows declared here capture
// this, and their rules are evaluated when the table calls them, not at construction.
TProtectionController::TProtectionController(TWindowHost &host, TProtectionHost &protectionHost,
                                             QObject *parent)
    : TFeatureController(host, parent), protectionHost_(protectionHost) {
    DeclareCommands();
}

// One row per command: id, caption, key, hint, the rule that enables it and the handler.
void TProtectionController::DeclareCommands() {
    // Commands that only read the document, the copy and the properties, are enabled by doc; those
    // that change it ask for editable, and the branch password also needs a selected node.
    auto doc = [this] { return Doc() != nullptr; };
    auto editable = [this] { return Editable(); };
    TCommandTable &t = commands_;
    t.Add("Menu_SaveMirror", "S&ave a copy ...", {}, {}, doc, [this] { Menu_SaveMirrorClick(); });
    t.Add("Menu_LockFile", "Lock ...", {}, {}, editable, [this] { Menu_LockFileClick(); });
    t.Add(
        "Menu_UnlockFile", "Unlock ...", {}, {},
        [this] {
            // Unlock has a rule of its own: open, not read-only, not view-only and locked.
            // Menu_UnlockFileClick makes the same four tests, so a change here belongs there too.
            const TDocumentSession &s = Session();
            return s.IsOpen() && !s.IsReadOnly() && !s.ViewOnly && s.IsLocked();
        },
        [this] { Menu_UnlockFileClick(); });
    t.Add("Menu_DocPasswd", "Document password ...", {}, {}, editable,
          [this] { Menu_DocPasswdClick(); });
    t.Add("Menu_DocPackOptions", "Compression ...", {}, {}, editable,
          [this] { Menu_DocPackOptionsClick(); });
    t.Add("Menu_DocProperty", "Properties ...", {}, {}, doc, [this] { Menu_DocPropertyClick(); });
    t.Add(
        "Menu_NodePasswd", "Branch password...", {}, {},
        [this] { return Editable() && Current().Selected(); }, [this] { Menu_NodePasswdClick(); });
    t.Add("Menu_EmptyRecycleBin", "Empty recycle bin ...", {}, {}, editable,
          [this] { Menu_EmptyRecycleBinClick(); });
    t.Add("Menu_OptimizeForSize", "Optimize file size ...", {}, {}, editable,
          [this] { Menu_OptimizeForSizeClick(); });
}

// ---- copies ----

void TProtectionController::Menu_SaveMirrorClick() {
    if (!Doc()) return;
    TFileDialogRequest r =
        DocumentDialog(QStringLiteral("Save a copy"), 1, Options().PathHistory.AppFile);
    r.FileName = QStringLiteral("quillmark_") + QString::number(mirrorCounter_++);
    r.OverwritePrompt = true;
    QString path;
    if (!Prompt().SaveFile(r, path) || path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".qmf");
    Options().PathHistory.AppFile = path;
    // Writing the copy would first empty the very file it copies.
    if (SameFile(path, Session().Path())) {
        Prompt().Message(QStringLiteral("A copy cannot replace the open document '") + path + u'\'',
                         TMsgIcon::Error);
        return;
    }
    TAutoHintLine hint(Host, QStringLiteral("Saving a copy '") + path + QStringLiteral("'..."),
                       true, false);
    // The copy of an encrypted document is its file as saved: a copy of the
    // outline would be a new document in clear.
    if (Options().DataSafe.FastMirror || Dll().qbx_isencrypted(Doc())) {
        if (Dll().qbx_make_mirror(Doc(), U8(path).constData()) < 0) RaiseLastError();
        return;
    }
    CopyOutline(path);
}

void TProtectionController::CopyOutline(const QString &path) {
    // Without an outline there is nothing to copy, and nothing to say.
    Session().FolderOrRaise(kOutlineRoot);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Prompt().Message(QStringLiteral("Fails to create the file '") + path + u'\'',
                         TMsgIcon::Error);
        return;
    }
    file.close();
    ItemFiles::TRemoveUnlessKept cleanup(path);

    TQBX_DocWrapper copy(U8(path).constData(), false, &Dll());
    if (!Dll().qbx_get_folder(copy.Handle(), U8(kOutlineRoot).constData(), 1)) RaiseLastError();
    TBranchCopy branch(Dll(), Doc(), copy.Handle());
    TCopyEncryption encryption(Dll(), Prompt(), Host.Window(), copy.Handle(), path);
    branch.EncryptedBranch = [&](const QString &title) { return encryption.Met(title); };
    branch.Progress = [this](const QString &what) { SetHintLine(what, true, true); };
    const int flags = (Options().CopyMove.RemovedFiles ? TBranchCopy::CopyRemovedFiles : 0) |
                      (Options().CopyMove.RemovedFolders ? TBranchCopy::CopyRemovedFolders : 0);
    if (!branch.Run(kOutlineRoot, kOutlineRoot, flags)) {
        if (branch.Error().isEmpty()) RaiseLastError();
        Prompt().Message(branch.Error(), TMsgIcon::Error);
        return;
    }
    if (!Dll().qbx_save(copy.Handle())) RaiseLastError();
    cleanup.Keep();
}

// ---- maintenance ----

void TProtectionController::OptimizeProgress(int32_t total, int32_t moved, int32_t index,
                                             intptr_t user, uint8_t *) {
    // Nothing may escape into the library; the work is never asked to stop.
    try {
        // The library calls a plain static function, so the controller travels as an integer: user
        // is the this pointer that Menu_OptimizeForSizeClick passed in.
        reinterpret_cast<TProtectionController *>(user)->ShowOptimizeProgress(total, moved, index);
    } catch (...) {
    }
}

// Runs inside qbx_optimizeforsize, through OptimizeProgress. A total of 200, 30 moved and index 45
// show as "Optimizing block[ 200 / 30 / 45 ] ...".
void TProtectionController::ShowOptimizeProgress(int total, int moved, int index) {
    SetHintLine(
        QStringLiteral("Optimizing block[ %1 / %2 / %3 ] ...").arg(total).arg(moved).arg(index),
        true, true);
    // The window repaints, but takes no input: the library is in the middle
    // of rewriting the file.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProtectionController::Menu_OptimizeForSizeClick() {
    CheckReadOnly();
    if (!Doc()) return;
    const bool backup = Options().DataSafe.BackupOnOptimize;
    const QString question =
        QStringLiteral("This will optimize file size, ") +
        (backup ? QStringLiteral("after backuping the document.\n\nThe backup keeps what "
                                 "was deleted, the recycle bin included, until you delete "
                                 "it.\n\nDo you want to continue ?")
                : QStringLiteral("and ** No backup ** !!!\n\nDo you want to continue ?"));
    if (Prompt().MessageBox(question, TMsgIcon::Question, TMsgButtons::YesNoCancel,
                            TMsgResult::No) != TMsgResult::Yes)
        return;
    // The optimized file is the saved one: what is not saved is not rewritten.
    if (Session().IsModified() && !protectionHost_.SaveDocument(false)) return;
    // The file is rewritten in place: never one that someone else has written.
    if (!protectionHost_.DocumentFileUnchanged()) return;
    TAutoHintLine hint(Host, QStringLiteral("Backuping ..."), true, false);
    if (backup && !protectionHost_.BackupDocument()) return;
    // No edit and no save (the auto-save timer) while the file is rewritten.
    TAutoTempState<bool> viewOnly(Session().ViewOnly, true);
    Host.IdleUpdate();
    SetHintLine(QStringLiteral("Optimizing for size ..."), true, true);
    if (Dll().qbx_optimizeforsize(Doc(), &OptimizeProgress, reinterpret_cast<intptr_t>(this)) < 0)
        RaiseLastError();
    if (Options().DataSafe.ForceFlush && !Dll().qbx_flush(Doc())) RaiseLastError();
}

namespace {

struct TChildFolder {
    QByteArray Name;
    int32_t Attr;
};

uint8_t CollectFolder(int isFolder, const char *name, const char *, int32_t attr, intptr_t user) {
    if (isFolder)
        reinterpret_cast<QList<TChildFolder> *>(user)->append({QByteArray(name ? name : ""), attr});
    return 1;
}

// The locked encrypted branches below path, asking no password; with binOnly
// only those in the recycle bin (removed themselves, or below a removed folder).
void CollectLocked(TQBX_DllWrapper &dll, QBX_DOC doc, const QByteArray &path, bool binOnly,
                   bool removed, int depth, QList<QByteArray> &out) {
    QList<TChildFolder> children;
    // Nesting deeper than this is a damaged or hostile document.
    if (depth > 512 || !dll.qbx_enum_entries(doc, path.constData(), &CollectFolder, 0,
                                             reinterpret_cast<intptr_t>(&children)))
        return;
    for (const TChildFolder &c : children) {
        const QByteArray sub = path + c.Name + '\\';
        const bool inBin = removed || (c.Attr & kRemovedAttr);
        if (dll.qbx_get_encryptstate(doc, sub.constData()) == 2) {
            if (inBin || !binOnly) out << sub;
            continue;
        }
        CollectLocked(dll, doc, sub, binOnly, inBin, depth + 1, out);
    }
}

} // namespace

bool TProtectionController::EnterLockedBranches(bool binOnly) {
    QList<QByteArray> locked;
    CollectLocked(Dll(), Doc(), QByteArrayLiteral("\\"), binOnly, false, 0, locked);
    for (const QByteArray &path : locked) {
        if (Dll().qbx_get_folder(Doc(), path.constData(), 0)) continue;
        ShowLibraryError(); // silent for a cancelled password
        return false;
    }
    return true;
}

void TProtectionController::Menu_EmptyRecycleBinClick() {
    CheckReadOnly();
    if (!Doc()) return;
    if (Prompt().MessageBox(
            QStringLiteral("This will really erase the branches & attachments which you deleted "
                           "ever. To have a chance to undelete them later,  please click 'Cancel' "
                           "to keep them there.\n\nDo you want to continue ?"),
            TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::No) != TMsgResult::Yes)
        return;
    // A locked encrypted branch in the bin is deleted with its contents only
    // once it is entered: its password is asked first.
    if (!EnterLockedBranches(true)) return;
    TAutoHintLine hint(Host, QStringLiteral("Emptying ..."), true, false);
    protectionHost_.SaveDocument(true);
}

void TProtectionController::Menu_DocPropertyClick() {
    if (!Doc()) return;
    int32_t (*const counters[])(QBX_DOC) = {Dll().qbx_get_blockcount, Dll().qbx_get_totalsize,
                                            Dll().qbx_get_fragmentsize, Dll().qbx_get_streamsize};
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = counters[i](Doc());
        if (values[i] < 0) RaiseLastError();
    }
    const int32_t method = Dll().qbx_get_defpackmethod(Doc());
    QString packing = FromU8(Dll()._get_packname(method));
    if (method != QBX_PACK_NONE)
        packing += QStringLiteral(", level ") + QString::number(Dll().qbx_get_defpacklevel(Doc()));
    const QString text =
        QStringLiteral("BlockCount\t= ") + QString::number(values[0]) +
        QStringLiteral("\nTotalSize\t= ") + QString::number(values[1]) +
        QStringLiteral("\nFragmentSize\t= ") + QString::number(values[2]) +
        QStringLiteral("\nStreamSize\t= ") + QString::number(values[3]) +
        QStringLiteral("\nOutlineItems\t= ") + QString::number(protectionHost_.OutlineItemCount()) +
        QStringLiteral("\nProtected\t= ") +
        YesNo(Dll().qbx_get_pwdhash(Doc()) != 0 || Dll().qbx_isencrypted(Doc()) != 0) +
        QStringLiteral("\nEncrypted\t= ") + YesNo(Dll().qbx_isencrypted(Doc())) +
        QStringLiteral("\nLocked\t= ") + YesNo(Session().IsLocked()) +
        QStringLiteral("\nPacking\t= ") + packing;
    Prompt().Message(text, TMsgIcon::Information);
}

void TProtectionController::Menu_DocPackOptionsClick() {
    if (!Editable()) return;
    const int32_t method = Dll().qbx_get_defpackmethod(Doc());
    const int32_t level = Dll().qbx_get_defpacklevel(Doc());
    TDlgBox_PackDocOptions dialog(Dll(), level, method, method != QBX_PACK_NONE, Host.Window());
    if (Prompt().ExecDialog(dialog, QStringLiteral("TDlgBox_PackDocOptions")) != QDialog::Accepted)
        return;
    const int newMethod = dialog.Method();
    const int newLevel = dialog.Level();
    // Only what changed is written, the method before the level, and a failed method keeps the
    // level from being tried. A negative level from the dialog is left out. Going from level 5 to
    // 7 with the same method makes a single call, to qbx_set_defpacklevel; accepting the dialog
    // unchanged makes none.
    bool ok = true;
    if (newMethod != method) ok = Dll().qbx_set_defpackmethod(Doc(), newMethod);
    if (ok && newLevel >= 0 && newLevel != level) ok = Dll().qbx_set_defpacklevel(Doc(), newLevel);
    if (!ok) RaiseLastError();
}

// ---- passwords and the lock ----

bool TProtectionController::AskNewPassword(const QString &object, bool passwordSet,
                                           const QString &caption, TSecret &password) {
    // A cancelled dialog and a TakeResult that returns false look the same to the callers: they
    // stop without touching the existing password.
    TDlgBox_Set_Pwd dialog(object, passwordSet, caption, Host.Window());
    if (Prompt().ExecDialog(dialog, QStringLiteral("TDlgBox_Set_Pwd")) != QDialog::Accepted)
        return false;
    return dialog.TakeResult(password);
}

void TProtectionController::Menu_DocPasswdClick() {
    if (!Editable()) return;
    using TKind = TDlgBox_Set_Pwd::TDocProtection;
    const bool encrypted = Dll().qbx_isencrypted(Doc()) != 0;
    const bool access = Dll().qbx_get_pwdhash(Doc()) != 0;
    TDlgBox_Set_Pwd dialog(Session().Path(), encrypted || access,
                           QStringLiteral("Document Password"), Host.Window());
    dialog.OfferEncryption(encrypted ? TKind::Encrypted : access ? TKind::Access : TKind::None);
    if (Prompt().ExecDialog(dialog, QStringLiteral("TDlgBox_Set_Pwd")) != QDialog::Accepted) return;
    TSecret password;
    if (!dialog.TakeResult(password)) return;
    const bool empty = password.IsEmpty();
    const bool encrypt = dialog.Encrypt() && !empty;
    if (encrypted && encrypt) {
        // The key is wrapped anew and written at once; nothing else changes.
        TAutoHintLine hint(Host, QStringLiteral("Changing the encryption password ..."), true,
                           false);
        if (!Dll().qbx_set_encryptpasswd(Doc(), password.CStr(), 0, 0)) RaiseLastError();
        return;
    }
    if (!encrypted && !encrypt) {
        // An empty text removes the password.
        if (!Dll().qbx_set_passwd(Doc(), password.CStr())) RaiseLastError();
        return;
    }
    // The document is rewritten only with all of it readable: every locked
    // branch is opened first.
    if (!EnterLockedBranches(false)) return;
    // Encrypting or decrypting writes the whole document anew, saved.
    const QString ask =
        encrypt ? QStringLiteral("The document will be written anew with its contents encrypted, "
                                 "and all the modifications saved; its backup is made anew from "
                                 "it. Other copies you made stay as they are.\nA forgotten "
                                 "password cannot be recovered.\n\nWould you like to continue ?")
                : QStringLiteral("The document will be written anew with its contents in clear "
                                 "(not encrypted), and all the modifications saved.\n\nWould "
                                 "you like to continue ?");
    if (!Prompt().AskYes(ask)) return;
    if (Session().IsModified() && !protectionHost_.SaveDocument(false)) return;
    if (!protectionHost_.DocumentFileUnchanged()) return;
    TAutoHintLine hint(
        Host, encrypt ? QStringLiteral("Encrypting ...") : QStringLiteral("Decrypting ..."), true,
        false);
    {
        // No edit and no save (the auto-save timer) while the file is rewritten.
        TAutoTempState<bool> viewOnly(Session().ViewOnly, true);
        Host.IdleUpdate();
        const int32_t done = encrypt ? Dll().qbx_encrypt(Doc(), password.CStr(), 0, 0)
                                     : Dll().qbx_decrypt(Doc(), empty ? nullptr : password.CStr());
        if (done < 0) RaiseLastError();
    }
    // The backup beside the document holds it in clear: it is made anew from
    // the encrypted file.
    const QFileInfo doc(Session().Path());
    if (encrypt && QFileInfo::exists(
                       doc.absoluteDir().filePath(doc.completeBaseName() + QStringLiteral(".bak"))))
        protectionHost_.BackupDocument();
}

void TProtectionController::Menu_NodePasswdClick() {
    if (!Editable()) return;
    const QString path = Current().Path();
    if (path.isEmpty()) return;
    QBX_ENTRY folder = Session().FolderOrRaise(path);
    QString object;
    if (Options().TreeView.ShowQbxPath) {
        object = FromU8(Dll().qbx_entry_getname(folder));
    } else {
        object = FromU8(Dll().qbx_entry_gethint(folder));
        if (object.isEmpty()) object = kNewItemCaption;
    }
    using TKind = TDlgBox_Set_Pwd::TDocProtection;
    const bool encrypted = Dll().qbx_folder_isencrypted(folder) != 0;
    const bool access = Dll().qbx_folder_getpwdhash(folder) != 0;
    TDlgBox_Set_Pwd dialog(object, encrypted || access, QStringLiteral("Branch Password"),
                           Host.Window());
    dialog.OfferEncryption(encrypted ? TKind::Encrypted
                           : access  ? TKind::Access
                                     : TKind::None,
                           TDlgBox_Set_Pwd::TProtected::Branch);
    if (Prompt().ExecDialog(dialog, QStringLiteral("TDlgBox_Set_Pwd")) != QDialog::Accepted) return;
    TSecret password;
    if (!dialog.TakeResult(password)) return;
    const bool empty = password.IsEmpty();
    const bool encrypt = dialog.Encrypt() && !empty;
    if (encrypted && encrypt) {
        // The branch's key is wrapped anew; it is written with the next save.
        if (!Dll().qbx_folder_set_encryptpasswd(folder, password.CStr(), 0, 0)) RaiseLastError();
        return;
    }
    if (!encrypted && !encrypt) {
        // An empty text removes the password.
        if (!Dll().qbx_folder_setpasswd(folder, password.CStr())) RaiseLastError();
        return;
    }
    // The document is rewritten only with all of it readable: every locked
    // branch is opened first.
    if (!EnterLockedBranches(false)) return;
    // Encrypting or decrypting writes the whole document anew, saved.
    const QString ask =
        encrypt ? QStringLiteral("The document will be written anew with the contents of the "
                                 "branch '%1' encrypted, and all the modifications saved; its "
                                 "backup is made anew from it. Other copies you made stay as "
                                 "they are.\nA forgotten password cannot be recovered.\n\nWould "
                                 "you like to continue ?")
                      .arg(object)
                : QStringLiteral("The document will be written anew with the contents of the "
                                 "branch '%1' in clear (not encrypted), and all the "
                                 "modifications saved.\n\nWould you like to continue ?")
                      .arg(object);
    if (!Prompt().AskYes(ask)) return;
    if (Session().IsModified() && !protectionHost_.SaveDocument(false)) return;
    if (!protectionHost_.DocumentFileUnchanged()) return;
    // The save may have put the folder's entry anew.
    folder = Session().FolderOrRaise(path);
    TAutoHintLine hint(
        Host, encrypt ? QStringLiteral("Encrypting ...") : QStringLiteral("Decrypting ..."), true,
        false);
    {
        // No edit and no save (the auto-save timer) while the file is rewritten.
        TAutoTempState<bool> viewOnly(Session().ViewOnly, true);
        Host.IdleUpdate();
        const int32_t done =
            encrypt ? Dll().qbx_folder_encrypt(folder, password.CStr(), 0, 0)
                    : Dll().qbx_folder_decrypt(folder, empty ? nullptr : password.CStr());
        if (done < 0) RaiseLastError();
    }
    // The backup beside the document holds the branch in clear: it is made
    // anew from the file as it is now.
    const QFileInfo doc(Session().Path());
    if (encrypt && QFileInfo::exists(
                       doc.absoluteDir().filePath(doc.completeBaseName() + QStringLiteral(".bak"))))
        protectionHost_.BackupDocument();
}

void TProtectionController::Menu_LockFileClick() {
    if (!Editable()) return;
    if (Session().IsModified()) {
        if (!Prompt().AskYes(QStringLiteral("This will add password to lock the document as "
                                            "readonly.\nBefore locking, all the modifications "
                                            "must be saved.\n\nWould you like to continue ?")))
            return;
        if (!protectionHost_.SaveDocument(false)) return;
    }
    // The lock is saved at once: never into a file that someone else has written.
    if (!protectionHost_.DocumentFileUnchanged()) return;
    TSecret password;
    if (!AskNewPassword(Session().Path(), Session().IsLocked(), QStringLiteral("Locking Document"),
                        password))
        return;
    // The library refuses an empty password and saves the lock at once.
    if (!Dll().qbx_lock(Doc(), password.CStr())) RaiseLastError();
    emit EditStateChanged();
}

void TProtectionController::Menu_UnlockFileClick() {
    const TDocumentSession &s = Session();
    if (!s.IsOpen() || s.IsReadOnly() || s.ViewOnly || !s.IsLocked()) return;
    QString typed;
    const bool ok = Prompt().AskPassword(QStringLiteral("Enter your password"),
                                         QStringLiteral("Unlock document:"), s.Path(), typed);
    // Built before ok is tested, so text typed into a prompt that was then cancelled is handed to
    // TSecret as well.
    TSecret password(typed);
    if (!ok) return;
    // A wrong password leaves the document locked, with the library's error.
    if (!Dll().qbx_unlock(Doc(), password.CStr())) RaiseLastError();
    emit EditStateChanged();
}
