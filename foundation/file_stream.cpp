// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "file_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "my_exception.h"
#include "my_string.h"
#include "my_tools.h"

namespace {
std::string FolderOf(const std::string &path);
void SyncFolder(const std::string &dir);
} // namespace

// Called through a pointer, so the folder sync after creating a file can be swapped without
// touching the constructor. It must not be null when a file is created.
void (*TMyFileStream::SyncCreatedFolder)(const std::string &folder) = SyncFolder;

TMyFileStream::TMyFileStream(const char *path, unsigned flags) : name_(path ? path : "") {
    int oflags;
    // OpenCreate outranks the other open flags and always gives read and write access; with no
    // open flag at all the file is opened for reading.
    if (flags & OpenCreate)
        oflags = O_CREAT | O_TRUNC | O_RDWR;
    else if ((flags & OpenRead) && (flags & OpenWrite))
        oflags = O_RDWR;
    else if (flags & OpenWrite)
        oflags = O_WRONLY;
    else
        oflags = O_RDONLY;
    if (!name_.empty()) {
        // Creating must not empty a file another program holds open for writing:
        // take the lock before truncating.
        int open_flags = (oflags & ~O_TRUNC) | O_CLOEXEC;
        // A file made here has a name the folder must keep: its folder is synced.
        bool created = false;
        // O_EXCL makes the first attempt succeed only if the file did not exist, which is the one
        // reliable way to learn that it was made here. For an existing file it fails with EEXIST,
        // created stays false, and the loop below opens it normally.
        if (open_flags & O_CREAT) {
            do {
                fd_ = ::open(name_.c_str(), open_flags | O_EXCL, 0644);
            } while (fd_ < 0 && errno == EINTR);
            created = fd_ >= 0;
        }
        while (fd_ < 0) {
            fd_ = ::open(name_.c_str(), open_flags, 0644);
            if (fd_ >= 0 || errno != EINTR) break;
        }
        if (fd_ >= 0) {
            struct stat st;
            // Opening a folder read-only succeeds on Linux, so folders have to be turned away
            // explicitly.
            bool ok = fstat(fd_, &st) == 0 && !S_ISDIR(st.st_mode);
            if (ok) {
                bool writable = (oflags & O_ACCMODE) != O_RDONLY;
                // Writers ask for an exclusive lock and readers for a shared one, so several
                // readers can coexist. A reader that allows ShareWrite takes no lock, and a writer
                // skips it only when both ShareRead and ShareWrite are given.
                int lock = writable ? LOCK_EX : LOCK_SH;
                if (!writable && (flags & ShareWrite)) lock = 0;
                if (writable && (flags & ShareRead) && (flags & ShareWrite)) lock = 0;
                // LOCK_NB makes a conflict fail at once instead of waiting. Only EWOULDBLOCK means
                // that somebody else holds the file; other errors end in the general open failure
                // below.
                if (lock && flock(fd_, lock | LOCK_NB) != 0) {
                    if (errno == EWOULDBLOCK) {
                        ::close(fd_);
                        // The descriptor is closed by hand before throwing, because the destructor
                        // does not run for an object whose constructor throws.
                        fd_ = -1;
                        MyRaiseFileLocked(name_.c_str());
                    }
                    ok = false;
                }
            }
            // Truncating an already empty file is not free: on ext4 it makes the
            // close wait for the data to reach the disk.
            if (ok && (oflags & O_TRUNC) && st.st_size > 0 && ftruncate(fd_, 0) != 0) ok = false;
            if (!ok) {
                ::close(fd_);
                fd_ = -1;
            } else if (created) {
                SyncCreatedFolder(FolderOf(name_));
            }
        }
    }
    // An empty name, a failed open and a file refused above all end here with fd_ at -1.
    if (fd_ < 0) {
        throw EMyLocaleException(
            "TMyFileStream.OpenFileErr", "Fails to open file!", "TMyFileStream::TMyFileStream()",
            MyFormatParams("FileName = %s", name_.c_str()).c_str(),
            "Check the filename / file path / disk / file attributes / network connections / "
            "access limitations / file in use or not ...");
    }
}

// Closing the descriptor also gives up the flock taken on it.
TMyFileStream::~TMyFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

bool TMyFileStream::_flush() {
    return fsync(fd_) == 0;
}

// fdatasync may skip metadata that is not needed to read the data back, such as timestamps, so it
// can be cheaper than the fsync in _flush.
bool TMyFileStream::_sync() {
    return fdatasync(fd_) == 0;
}

// Shared by the stream constructor and TMyReplaceFile, so both report a held document with the
// same message. A null path is shown as an empty name.
void MyRaiseFileLocked(const char *path) {
    throw EMyLocaleException("TMyFileStream.FileLocked", "The document is open in another program.",
                             "TMyFileStream::TMyFileStream()",
                             MyFormatParams("FileName = %s", path ? path : "").c_str(),
                             "Close the document in the other program first, or open it "
                             "read-only when the other program only reads it.");
}

// ---------------------------------------------------------------------------

namespace {
[[noreturn]] void RaiseCreateFailed(const std::string &path) {
    throw EMyLocaleException(
        "TMyFileStream.OpenFileErr", "Fails to open file!", "TMyFileStream::TMyFileStream()",
        MyFormatParams("FileName = %s", path.c_str()).c_str(),
        "Check the filename / file path / disk / file attributes / network connections / "
        "access limitations / file in use or not ...");
}

// An unnamed file in dir (O_TMPFILE), or -1 when the file system has none.
int OpenUnnamed(const std::string &dir) {
#ifdef O_TMPFILE
    int fd;
    do {
        // O_EXCL is left out on purpose of the flags: with it the file could never be given a
        // name, and TMyReplaceFile::Commit does that through linkat.
        fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
#else
    (void)dir;
    return -1;
#endif
}

// A named temporary file in dir; its name goes to name.
int OpenNamedTemp(const std::string &dir, const std::string &prefix, std::string &name) {
    std::string pattern = dir;
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += prefix + "XXXXXX";
    // mkostemp writes the chosen characters over the six X's, so it needs a writable,
    // zero-terminated copy of the pattern. The name is handed out only on success.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd >= 0) name = buf.data();
    return fd;
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/", and a bare "b" gives "." so that the
// result can always be opened as a folder.
std::string FolderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void SyncFolder(const std::string &dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd); // some file systems refuse to sync a folder; the rename is done
    ::close(fd);
}
} // namespace

// When a named file has to do, its name is removed at once. The open descriptor keeps the data
// alive, and the system frees it on close, even after a crash.
int TMyAnonymousFile::OpenFd(const std::string &dir) {
    int fd = OpenUnnamed(dir);
    if (fd >= 0) return fd;
    std::string name;
    fd = OpenNamedTemp(dir, "~tz", name);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

// The base gets the folder as its name and -1 as its descriptor; the folder then serves as the
// file name in error messages.
TMyAnonymousFile::TMyAnonymousFile(const char *directory)
    : TMyFileStream(-1, directory && *directory ? directory : MyTools::GetTempDir()) {
    fd_ = OpenFd(name_);
    if (fd_ < 0) RaiseCreateFailed(name_);
}

TMyReplaceFile::TMyReplaceFile(const char *path, bool lockTarget)
    : TMyFileStream(-1, path ? path : "") {
    target_ = name_;
    // Links are resolved so that the final rename replaces the real file and not the link pointing
    // to it. For a target that does not exist yet realpath returns null and the path stays as
    // given.
    char *real = target_.empty() ? nullptr : realpath(target_.c_str(), nullptr);
    if (real) {
        target_ = real;
        free(real);
    }
    if (target_.empty()) RaiseCreateFailed(target_);
    struct stat st;
    if (stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) RaiseCreateFailed(target_);
        // The new file takes over the old one's permission bits, since the rename puts a different
        // file under the name.
        mode_ = st.st_mode & 07777;
        // The file being replaced may be a document another program holds.
        lockFd_ = lockTarget ? ::open(target_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        // This lock sits on the old file through a descriptor of its own, as fd_ will belong to
        // the new one. It is held until Commit has renamed, or until the object goes away.
        if (lockFd_ >= 0 && flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            bool busy = errno == EWOULDBLOCK;
            ::close(lockFd_);
            lockFd_ = -1;
            if (busy) MyRaiseFileLocked(target_.c_str());
        }
    } else {
        // The mask can only be read by setting it, so it is changed and put back at once. A mask
        // of 027 turns 0644 into 0640.
        mode_t mask = umask(0);
        umask(mask);
        mode_ = 0644 & ~unsigned(mask);
    }
    const std::string dir = FolderOf(target_);
    // The temporary file lives in the target's folder because link and rename cannot cross file
    // systems.
    fd_ = OpenUnnamed(dir);
    if (fd_ < 0) {
        std::string base = target_.substr(target_.rfind('/') + 1);
        fd_ = OpenNamedTemp(dir, "." + base + ".~", tempName_);
    }
    // Locking the new file now means that it is already locked when the rename makes it visible
    // under the target's name.
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (fd_ >= 0) ::close(fd_);
        // The base class is complete at this point and its destructor will run after the throw, so
        // fd_ must be -1 or it would be closed twice. This class's own destructor does not run,
        // which is why the temporary name and lockFd_ are cleaned up here.
        fd_ = -1;
        if (!tempName_.empty()) ::unlink(tempName_.c_str());
        if (lockFd_ >= 0) ::close(lockFd_);
        RaiseCreateFailed(target_);
    }
}

TMyReplaceFile::~TMyReplaceFile() {
    // Without a commit the target stays untouched. An unnamed file needs no cleanup, as it
    // vanishes when the base class closes fd_.
    if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
    if (lockFd_ >= 0) ::close(lockFd_);
}

void TMyReplaceFile::Commit() {
    // A second call does nothing; anything written after the first commit goes straight into the
    // file now bearing the target's name.
    if (committed_) return;
    auto fail = [this](const char *step) {
        throw EMyLocaleException(
            "TMyFileStream.ReplaceErr", "Fails to replace the file!", "TMyReplaceFile::Commit()",
            MyFormatParams("Step = %s\nErrNo = %d\nFileName = %s", step, errno, target_.c_str())
                .c_str(),
            "The file was left as it was. Check the free space and the access rights of its "
            "folder.");
    };
    // The data must reach the disk before the rename. Otherwise a crash could leave the target's
    // name on a file whose contents were never written.
    if (fsync(fd_) != 0) fail("sync");
    if (fchmod(fd_, mode_) != 0) fail("chmod");
    std::string from = tempName_;
    if (from.empty()) {
        // Give the unnamed file a temporary name next to the target, then
        // rename that over the target: the only step that changes what the
        // target's name refers to is the rename.
        std::string base = target_.substr(target_.rfind('/') + 1);
        std::string dir = FolderOf(target_);
        char proc[64];
        // Linking through this /proc entry with AT_SYMLINK_FOLLOW names an open unnamed file
        // without special privileges.
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
        // A taken name only moves on to the next number; other errors stop at once. For target
        // /d/a.doc and process 4711 the first candidate is /d/.a.doc.~4711.0.
        for (int attempt = 0; attempt < 100 && from.empty(); ++attempt) {
            std::string candidate =
                dir + "/." + base + ".~" + std::to_string(getpid()) + "." + std::to_string(attempt);
            if (linkat(AT_FDCWD, proc, AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                from = candidate;
            else if (errno != EEXIST)
                fail("link");
        }
        if (from.empty()) fail("link");
    }
    if (::rename(from.c_str(), target_.c_str()) != 0) {
        // unlink may overwrite errno, so the rename's error is kept for the message. Clearing
        // tempName_ stops the destructor from unlinking the same name again.
        int e = errno;
        ::unlink(from.c_str());
        if (from == tempName_) tempName_.clear();
        errno = e;
        fail("rename");
    }
    // Set as soon as the rename has succeeded, because from here on there is no temporary name
    // left to remove.
    committed_ = true;
    tempName_.clear();
    name_ = target_;
    // The rename is an entry in the folder, so the folder has to be synced for it to survive a
    // power loss.
    SyncFolder(FolderOf(target_));
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

// Reads and writes go to the stream's own position with pread/pwrite: a block
// store seeks before nearly every transfer, and keeping the position here saves
// the system call each seek would cost.
int TMyFileStream::_read(void *buffer, int length) {
    if (!buffer || length < 1) return 0;
    int done = 0;
    while (done < length) {
        ssize_t n =
            ::pread(fd_, static_cast<char *>(buffer) + done, size_t(length - done), pos_ + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += int(n);
    }
    pos_ += done;
    return done;
}

int TMyFileStream::_write(const void *buffer, int length) {
    if (!buffer || length < 1) return 0;
    int done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd_, static_cast<const char *>(buffer) + done, size_t(length - done),
                             pos_ + done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 also ends the loop, which could otherwise spin without progress. The
        // caller sees a failure only as a count below length.
        if (n <= 0) break;
        done += int(n);
    }
    pos_ += done;
    return done;
}

// Returns the position, not the size, or -1 on failure. Cutting a file to 40 bytes with the
// position at 100 moves the position to 40; enlarging leaves it where it was.
int TMyFileStream::_SetSize(int size) {
    if (size < 0) return -1;
    if (ftruncate(fd_, size) != 0) return -1;
    if (pos_ > size) pos_ = size;
    return int(pos_);
}

// Origins 0, 1 and 2 count from the start, the current position and the end: offset -10 from the
// end of 100 bytes gives 90. Going past the end is allowed, but the result must lie in 0..INT_MAX;
// otherwise it throws and the position stays unchanged.
int TMyFileStream::seek(int offset, int origin) {
    long long base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = pos_;
        break;
    case 2: {
        struct stat st;
        base = fstat(fd_, &st) == 0 ? (long long)st.st_size : -1;
        break;
    }
    default:
        MyInternalFailure("TMyFileStream::seek: bad origin");
    }
    // Added in 64 bits so that a large offset is caught by the range check instead of overflowing.
    // A failed fstat arrives as base -1 and takes the same error path.
    const long long r = base < 0 ? -1 : base + offset;
    if (r < 0 || r > INT_MAX) {
        struct stat st;
        long long size = fstat(fd_, &st) == 0 ? (long long)st.st_size : -1;
        throw EMyLocaleException(
            "TMyFileStream.SeekErr", "Fails to seek file!", "TMyFileStream::seek()",
            MyFormatParams("SeekOffset = %d\nCurStreamSize=%d\nFileName = %s", offset,
                           int(size > INT_MAX ? INT_MAX : size), name_.c_str())
                .c_str(),
            nullptr);
    }
    pos_ = off_t(r);
    return int(r);
}

// ---------------------------------------------------------------------------

TTempFile::TTempFile(const char *directory, const char *prefix, bool absolute)
    : prefix_(prefix && *prefix ? prefix : "~tz") {
    std::string tmp = MyTools::GetTempDir();
    if (!directory || !*directory)
        dir_ = tmp;
    else if (absolute)
        dir_ = directory;
    else {
        dir_ = tmp;
        MyTools::JoinNativePath(dir_, directory);
    }
}

std::string TTempFile::GetFileName() {
    auto attempt = [this]() -> bool {
        std::string pattern = dir_;
        if (pattern.empty() || pattern.back() != '/') pattern += '/';
        pattern += prefix_ + "XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        // mkstemp creates the file as it picks the name, so no other process can claim it in
        // between. The empty file stays on disk and is the caller's to remove.
        int fd = mkstemp(buf.data());
        if (fd < 0) return false;
        ::close(fd);
        name_ = buf.data();
        return true;
    };
    if (attempt()) return name_;
    struct stat st;
    if (stat(dir_.c_str(), &st) != 0) {
        // The result is not checked because the second attempt shows whether the folder is usable.
        // Only the last path component is created, with access for the owner alone.
        mkdir(dir_.c_str(), 0700);
        if (attempt()) return name_;
    }
    MyInternalFailure("TTempFile: no unique temporary file name");
}

TAutoRemoveFile::~TAutoRemoveFile() {
    if (path_.empty()) return;
    struct stat st;
    // lstat looks at the link itself, so a symbolic link is removed and not what it points to.
    // Folders and paths already gone are left alone.
    if (lstat(path_.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    // Has to come before the read-only test below, which would otherwise keep the file.
    if (clear_) MyTools::SetFileReadOnly(path_.c_str(), false);
    // Unlinking ignores the file's own write bit on Linux; honour it like the
    // platform the program was designed for.
    if (!S_ISLNK(st.st_mode) && (MyTools::GetFileAttr(path_.c_str()) & MyTools::kAttrReadOnly))
        return;
    ::unlink(path_.c_str());
}

// ---------------------------------------------------------------------------

TFileMapping::TFileMapping(TMyFileStream &stream, int windowSize)
    : stream_(stream), fileSize_(stream.GetSize()), windowSize_(windowSize) {
    if (windowSize < 16) MyInternalFailure("TFileMapping: window below 16 bytes");
    window_.resize(size_t(windowSize));
    Load(0);
}

// Copies one window out of the stream and moves its position. windowLength_ records the length
// asked for, clipped at the end of the file.
void TFileMapping::Load(int start) {
    stream_.seek(start, 0);
    int n = std::min(fileSize_ - start, windowSize_);
    n = std::max(n, 0);
    stream_.read(window_.data(), n);
    windowStart_ = start;
    windowLength_ = n;
}

unsigned char TFileMapping::At(int index) {
    if (index < 0 || index >= fileSize_) MyInternalFailure("TFileMapping::At: index out of file");
    if (index >= windowStart_ && index < windowStart_ + windowLength_)
        return window_[size_t(index - windowStart_)];
    // A quarter of the window is kept before the index, so short steps back need no reload. With a
    // window of 32768, a miss at 40000 loads from 40000 - 8192 = 31808. Near the end the start is
    // pulled back to fill the window.
    int start = index - windowSize_ / 4;
    if (index < windowStart_)
        start = std::max(start, 0);
    else if (start + windowSize_ > fileSize_)
        start = std::max(fileSize_ - windowSize_, 0);
    Load(start);
    if (index < windowStart_ || index >= windowStart_ + windowLength_)
        MyInternalFailure("TFileMapping::At: window does not cover index");
    return window_[size_t(index - windowStart_)];
}

int FindTextInFile(const char *path, const char *text, bool caseSensitive) {
    if (!path || !text || !*text || !MyTools::FileExists(path)) return -1;
    struct stat st;
    // Only regular files are searched; opening a pipe, for example, could block.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    TMyOpenReadFile file(path);
    TFileMapping map(file, 32768);
    int n = int(strlen(text));
    // The last offset where the text still fits: 10 bytes and a text of 3 give 7. For a text
    // longer than the file it is negative and the loop never runs.
    int last = map.FileSize() - n;
    auto fold = [caseSensitive](unsigned char c) {
        return caseSensitive ? c : (unsigned char)MyToLower(char(c));
    };
    // Tries each offset in turn and returns the first match. After a partial match it goes back to
    // start + 1, which the part of the window kept before the index usually still covers.
    for (int start = 0; start <= last; ++start) {
        int i = 0;
        while (i < n && fold(map.At(start + i)) == fold((unsigned char)text[i]))
            ++i;
        if (i == n) return start;
    }
    return -1;
}
