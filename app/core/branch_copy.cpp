// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "branch_copy.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <vector>

#include "app_paths.h"
#include "long_call.h"
#include "qbx_wrapper.h"

namespace {

// One listed entry, held as copies, so that CopyFolder() can go on calling the library after the
// listing has ended.
struct TChild {
    bool IsFolder;
    QByteArray Name;
    QByteArray Hint;
    int32_t Attr;
};

// Runs once for an entry that qbx_enum_entries() reports; user carries the address of
// CopyFolder()'s vector through the C interface.
uint8_t CollectChild(int isFolder, const char *name, const char *hint, int32_t attr,
                     intptr_t user) {
    // The library's texts are its own until the entry changes: copied at once.
    reinterpret_cast<std::vector<TChild> *>(user)->push_back(
        {isFolder != 0, QByteArray(name ? name : ""), QByteArray(hint ? hint : ""), attr});
    return 1;
}

// Nesting deeper than this is a damaged or hostile document, not an outline.
constexpr int kMaxDepth = 512;
// Tries of a random name before giving up (there are 65536 names).
constexpr int kNameTries = 1 << 18;

} // namespace

// The wrapper and both documents are borrowed: nothing here closes them, so they must outlive the
// copy.
TBranchCopy::TBranchCopy(TQBX_DllWrapper &dll, QBX_DOC source, QBX_DOC target)
    : dll_(dll), source_(source), target_(target) {}

// Clears the results of an earlier run first, so one object can be run again. The counts, the
// failed entry and the stop flag stay readable afterwards.
bool TBranchCopy::Run(const QString &sourcePath, const QString &targetPath, int flags) {
    error_.clear();
    failedEntry_.clear();
    files_ = folders_ = 0;
    stopped_ = false;
    // One temporary file carries every file body across, in a private folder
    // that goes with the copy (or, after a kill, at the next start).
    QTemporaryDir temp(AppPaths::TempDirTemplate());
    if (!temp.isValid()) {
        error_ = QStringLiteral("Fails to create a temporary file in '") + QDir::tempPath() + u'\'';
        return false;
    }
    tempFile_ = temp.filePath(QStringLiteral("body"));
    const bool ok = CopyFolder(sourcePath, targetPath, flags, 0);
    // The folder goes when temp leaves scope, so the path must not outlive this call.
    tempFile_.clear();
    return ok;
}

bool TBranchCopy::CopyTimes(QBX_ENTRY from, QBX_ENTRY to) {
    // Set last: every other change of the copy sets its modification time.
    return dll_.qbx_entry_settime(to, 0, dll_.qbx_entry_gettime(from, 0)) &&
           dll_.qbx_entry_settime(to, 1, dll_.qbx_entry_gettime(from, 1));
}

// Carries one body across in two library calls through tempFile_. The && between them means that
// nothing is imported after a failed export. Hint, attributes and times are left to CopyFolder().
bool TBranchCopy::CopyBody(const QString &name, const QByteArray &from, const QByteArray &to) {
    QBX_ENTRY file = dll_.qbx_get_file(source_, from.constData(), 0);
    if (!file) return false;
    // Read once from the source and given to RunCall for the export and the import alike, as both
    // move the same body.
    const qint64 size = dll_.qbx_file_getsize(file, 0);
    const QByteArray temp = QFile::encodeName(tempFile_);
    auto run = [&](QBX_DOC doc, const QString &verb, const std::function<int32_t()> &call) {
        const QString label = verb + QStringLiteral(" '") + name + QStringLiteral("' ...");
        return RunCall ? RunCall(doc, label, size, call) : call();
    };
    // A file without content gives -1, and an empty temporary file.
    const bool ok =
        dll_.Transferred(source_, from.constData(),
                         run(source_, QStringLiteral("Reading"),
                             [&] {
                                 return dll_.qbx_export_file(source_, from.constData(),
                                                             temp.constData());
                             })) &&
        dll_.Transferred(target_, to.constData(), run(target_, QStringLiteral("Copying"), [&] {
                             return dll_.qbx_import_file(target_, to.constData(), temp.constData());
                         }));
    // Asked only after a failure, to tell the user's stop from a real error. For a real error
    // error_ stays empty, which sends the caller to the library's record.
    if (!ok && LongCall::Stopped(dll_)) {
        stopped_ = true;
        error_ = QStringLiteral("Stopped by the user");
    }
    return ok;
}

// Called before an entry is begun, so a stop here leaves no half-copied entry. The entry reported
// as failed is the one that was next.
bool TBranchCopy::GoOn(const QString &entry) {
    if (!Aborted || !Aborted()) return true;
    stopped_ = true;
    failedEntry_ = entry;
    error_ = QStringLiteral("Stopped by the user");
    return false;
}

// A zero from qbx_folder_entryexist() can mean "not there" or "the call failed". The error id
// decides: 0 means the name is free, anything else returns false with error_ empty, so that the
// library's record explains it.
bool TBranchCopy::FreeName(QBX_ENTRY targetFolder, const QString &name, QString &freeName) {
    freeName = name;
    if (!dll_.qbx_folder_entryexist(targetFolder, name.toUtf8().constData()))
        return dll_._error_getid()[0] == 0;
    for (int i = 0; i < kNameTries; ++i) {
        // Draws 0 to 65535 and pads to four digits: 26 becomes "001a". Draws can repeat, which is
        // why there are four times as many tries as names.
        freeName = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x10000), 4, 16,
                                            QChar(u'0'));
        if (!dll_.qbx_folder_entryexist(targetFolder, freeName.toUtf8().constData()))
            return dll_._error_getid()[0] == 0;
    }
    error_ = QStringLiteral("No free name for '") + name + QStringLiteral("' in the target folder");
    return false;
}

// Copies the files of one folder first, then creates each subfolder and calls itself for it.
// failedEntry_ is set before steps that can fail and cleared after them, so an early return leaves
// the right path behind. Both paths must end with a backslash, because child names are appended
// directly.
bool TBranchCopy::CopyFolder(const QString &sourcePath, const QString &targetPath, int flags,
                             int depth) {
    // Run() starts at depth 0, so depth 512 is still copied and 513 is refused. The limit also
    // bounds the recursion on the stack.
    if (depth > kMaxDepth) {
        error_ = QStringLiteral("The branch is nested too deeply to copy");
        failedEntry_ = sourcePath;
        return false;
    }
    const QByteArray source = sourcePath.toUtf8();
    failedEntry_ = sourcePath;
    // Entering the folder asks for its password.
    QBX_ENTRY entered = dll_.qbx_get_folder(source_, source.constData(), 0);
    if (!entered) return false;
    // Tested at each level of the recursion, so an encrypted folder further down is asked about
    // when the copy reaches it, before its children are listed.
    if (EncryptedBranch && dll_.qbx_folder_isencrypted(entered) &&
        !EncryptedBranch(QString::fromUtf8(dll_.qbx_entry_gethint(entered)))) {
        // The user said no, or the library failed (its record says why).
        stopped_ = dll_._error_getid()[0] == 0;
        if (stopped_) error_ = QStringLiteral("Stopped by the user");
        return false;
    }
    QBX_ENTRY target = dll_.qbx_get_folder(target_, targetPath.toUtf8().constData(), 0);
    if (!target) return false;
    std::vector<TChild> children;
    // The list is complete before anything is written. When source and target are the same folder,
    // the copies made below therefore don't join the list and get copied again.
    if (!dll_.qbx_enum_entries(source_, source.constData(), &CollectChild, 0,
                               reinterpret_cast<intptr_t>(&children)))
        return false;
    failedEntry_.clear();

    for (const TChild &c : children) {
        if (c.IsFolder) continue;
        // A skipped entry is neither counted nor reported, and its Progress and Aborted calls are
        // left out too.
        if ((c.Attr & QBX_ATTR_REMOVED) && !(flags & CopyRemovedFiles)) continue;
        const QString name = QString::fromUtf8(c.Name);
        if (!GoOn(sourcePath + name)) return false;
        if (Progress) Progress(name);
        failedEntry_ = sourcePath + name;
        QString newName;
        // The new name applies to the target only; export, messages and failedEntry_ keep the
        // source name.
        if (!FreeName(target, name, newName)) return false;
        const QByteArray from = (sourcePath + name).toUtf8();
        const QByteArray to = (targetPath + newName).toUtf8();
        if (!CopyBody(name, from, to)) return false;
        QBX_ENTRY original = dll_.qbx_get_file(source_, from.constData(), 0);
        QBX_ENTRY copy = dll_.qbx_get_file(target_, to.constData(), 0);
        // The chain stops at the first failure, and its order matters: the times come after the
        // hint and both attribute words, since those changes would set a new modification time.
        if (!original || !copy || !dll_.qbx_entry_sethint(copy, c.Hint.constData()) ||
            !dll_.qbx_entry_setappattr(copy, dll_.qbx_entry_getappattr(original)) ||
            !dll_.qbx_entry_setattr(copy, c.Attr) || !CopyTimes(original, copy))
            return false;
        failedEntry_.clear();
        // Counted only when body, hint, attributes and times are all across.
        ++files_;
    }
    // The body of the last file does not stay behind in the temporary file.
    QFile::resize(tempFile_, 0);

    for (const TChild &c : children) {
        if (!c.IsFolder) continue;
        if ((c.Attr & QBX_ATTR_REMOVED) && !(flags & CopyRemovedFolders)) continue;
        // The trailing backslash makes this a folder path that the recursive call can extend:
        // "\a\" and "b" give "\a\b\".
        const QString from = sourcePath + QString::fromUtf8(c.Name) + u'\\';
        if (!GoOn(from)) return false;
        if (Progress) Progress(QString::fromUtf8(c.Hint));
        failedEntry_ = from;
        QString newName;
        if (!FreeName(target, QString::fromUtf8(c.Name), newName)) return false;
        const QString to = targetPath + newName + u'\\';
        // The last argument 1 creates the folder; the other calls pass 0 to get one that exists.
        // FreeName() has just made sure that the name is not taken.
        QBX_ENTRY folder = dll_.qbx_get_folder(target_, to.toUtf8().constData(), 1);
        if (!folder || !dll_.qbx_entry_sethint(folder, c.Hint.constData())) return false;
        failedEntry_.clear();
        // Counted on creation, so a folder whose children fail later is still included.
        ++folders_;
        // A failure deeper down returns at once and leaves the failedEntry_ set there, which names
        // the exact entry and not this folder.
        if (!CopyFolder(from, to, flags, depth + 1)) return false;
        // The attribute word last: a read-only folder would refuse its children.
        failedEntry_ = from;
        folder = dll_.qbx_get_folder(target_, to.toUtf8().constData(), 0);
        QBX_ENTRY original = dll_.qbx_get_folder(source_, from.toUtf8().constData(), 0);
        // The times follow the children as well as the attribute word, because adding entries to
        // the folder would otherwise leave it with the time of the copy.
        if (!folder || !original || !dll_.qbx_entry_setattr(folder, c.Attr) ||
            !CopyTimes(original, folder))
            return false;
        failedEntry_.clear();
    }
    return true;
}
