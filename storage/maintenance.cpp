// Whole-document operations: passwords, lock, mirror, optimize for size.
#include <cstdio>
#include <cstring>
#include <string>

#include "entry.h"
#include "file_stream.h"
#include "my_exception.h"
#include "struct_storage.h"

uint32_t PasswordHash(const char *text) {
    if (!text || !*text) return 0;
    // Slows down guessing.
    MyTools::WaitMilliseconds(600);
    uint32_t a = MyTools::ChecksumOfString(text);
    char suffix[16];
    snprintf(suffix, sizeof suffix, "0x%08x", a);
    std::string joined = std::string(text) + suffix;
    uint32_t h = MyTools::ChecksumOfString(joined.c_str());
    // Do not leave the password in freed memory longer than needed.
    volatile char *p = joined.data();
    for (size_t i = 0; i < joined.size(); ++i)
        p[i] = 0;
    return h;
}

bool TStructStorage::SetPasswd(const char *text) {
    _CheckReadonly();
    uint32_t h = PasswordHash(text);
    if (h != PwdHash) {
        PwdHash = h;
        SetModified();
    }
    return true;
}

bool TStructStorage::lock(const char *text) {
    if (ReadOnly)
        throw EMyLocaleException(
            "TStructStorage::LockReadOnlyFileErr", "The file is readonly and can not be locked.",
            "TStructStorage::lock()", nullptr,
            "To lock the file, You should reopen it without readonly attribute.");
    if (Locked)
        throw EMyLocaleException(
            "TStructStorage::AlreadyLockErr", "The file has already been locked.",
            "TStructStorage::lock()", nullptr,
            "You should not lock the file twice or more. \nIf you want to relock, "
            "please unlock the file first and then relock it .");
    if (!text || !*text)
        throw EMyLocaleException("TStructStorage::LockPwdEmptyErr",
                                 "An empty password can not be used to lock the file.",
                                 "TStructStorage::lock()", nullptr, nullptr);
    LockPwdHash = PasswordHash(text);
    Locked = true;
    update();
    return true;
}

bool TStructStorage::unlock(const char *text) {
    if (ReadOnly)
        throw EMyLocaleException(
            "TStructStorage::UnlockReadOnlyFileErr",
            "The file is readonly and can not be unlocked.", "TStructStorage::unlock()", nullptr,
            "To unlock the file, You should reopen it without readonly attribute.");
    if (!Locked)
        throw EMyLocaleException("TStructStorage::NotLockedAtAllErr",
                                 "The file has not ever been locked.", "TStructStorage::unlock()",
                                 nullptr, nullptr);
    if (PasswordHash(text) != LockPwdHash) {
        std::string params = "QbxFile = " + StorageName;
        throw EMyLocaleException(
            "TStructStorage.IncorrectUnlockPasswd", "Incorrect unlock password !",
            "TStructStorage::unlock()", params.c_str(),
            "The password is case sensitive, please check the 'CapsLock' key status.");
    }
    LockPwdHash = 0;
    Locked = false;
    SetModified();
    return true;
}

int32_t TStructStorage::MakeMirrorStream(TMyStream &destination) {
    int32_t size = Stream->GetSize();
    if (!destination.TryExpand(size)) {
        std::string params = "RequiredSpace = " + std::to_string(size) +
                             "\nCurStreamSize = " + std::to_string(destination.GetSize()) +
                             "\nSrcFile = " + StorageName + "\nDestFile = " + destination.GetName();
        throw EMyLocaleException(
            "TStructStorage.MirrorOutOfStorageCapacity",
            "Out of storage capacity while making mirror.\nAlso maybe network "
            "connection errors, or other file I/O errors !",
            "TStructStorage::MakeMirrorStream()", params.c_str(),
            "To ensure your information backuped stably & safely, a reliable hard "
            "disk with enough free space is very necessary.");
    }
    int32_t pos = Stream->GetPosition();
    int32_t copied;
    try {
        Stream->seek(0, 0);
        copied = destination.CopyFrom(*Stream, -1);
    } catch (...) {
        Stream->seek(pos, 0);
        throw;
    }
    Stream->seek(pos, 0);
    return copied;
}

int32_t TStructStorage::MakeMirror(const char *path) {
    if (!path || !*path) return -1;
    TMyCreateFile out(path);
    int32_t copied = MakeMirrorStream(out);
    // TryExpand grew the file ahead of the copy; the mirror ends where the copy did.
    out.SetSize(copied);
    return copied;
}

int32_t TStructStorage::OptimizeForSize(OptimizeCallback callback, intptr_t user) {
    int32_t moved = -1;
    bool released = false;
    try {
        released = Storage.ReleaseZeroIDBlock();
        if (!released && ReadOnly) Storage._CheckReadonly();
        moved = Storage.Compact(callback, user);
    } catch (...) {
        // The old FAT is already cut off the file and blocks may have moved:
        // without a new FAT the header would point past the end of the file.
        if (released) {
            try {
                SetModified();
                update();
            } catch (...) {
            }
        }
        std::string params = "MovedBlocks = " + std::to_string(moved);
        throw EMyLocaleException(
            "TStructStorage.OptimizeForSizeErr", "Fatal error detected in optimization procedure !",
            "TStructStorage::OptimizeForSize()", params.c_str(),
            "It's terrible ! The package file maybe was corrupted. If so, what you "
            "can do is retrieving data from a backup.");
    }
    if (moved > 0) SetModified();
    update();
    return moved;
}
