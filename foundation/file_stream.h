// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Streams over operating-system files, temporary files and a read window.
#pragma once

#include <sys/types.h>

#include <string>

#include "containers.h"
#include "my_stream.h"

class TMyFileStream : public TMyStream {
  public:
    enum : unsigned {
        OpenCreate = 1, // create or empty the file, read and write
        OpenRead = 2,   // read an existing file
        OpenWrite = 4,  // write an existing file
        ShareRead = 0x20000,
        ShareWrite = 0x40000,
    };

    // Opens path as flags say. Writable opens take an exclusive advisory lock and
    // shared-read opens a shared one, so two programs never write one document at
    // once; a refused lock raises "TMyFileStream.FileLocked".
    TMyFileStream(const char *path, unsigned flags);
    ~TMyFileStream() override;
    TMyFileStream(const TMyFileStream &) = delete;
    TMyFileStream &operator=(const TMyFileStream &) = delete;

    bool _flush() override; // fsync
    bool _sync() override;  // fdatasync
    const char *GetName() const override { return name_.c_str(); }
    int _read(void *buffer, int length) override;
    int _write(const void *buffer, int length) override;
    int _SetSize(int size) override;
    int seek(int offset, int origin) override;

    int Handle() const { return fd_; }
    // Makes a new file's name durable: syncs its folder (fsync). Tests
    // put a recorder here.
    static void (*SyncCreatedFolder)(const std::string &folder);

  protected:
    // Takes over an open descriptor; name is for messages.
    TMyFileStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    int fd_ = -1;
    off_t pos_ = 0; // the stream's position; the descriptor's own offset is not used
    std::string name_;
};

// Raises "TMyFileStream.FileLocked": another program holds the file's lock.
[[noreturn]] void MyRaiseFileLocked(const char *path);

// A read-write file without a name, in directory (empty: the temporary folder).
// It never appears in the folder, or is removed from it at once, so a killed
// process leaves nothing behind.
class TMyAnonymousFile : public TMyFileStream {
  public:
    explicit TMyAnonymousFile(const char *directory = nullptr);

  private:
    static int OpenFd(const std::string &dir);
};

// A new file that replaces path only when Commit is called: it is written in
// path's folder without a name (or under a hidden temporary one) and renamed
// over path once it is complete and on the disk. Until then path is untouched,
// and a file that is not committed disappears. An existing path must not be
// locked by another program; the lock on it is held until the rename, and the
// new file is locked the same way from the start. A symbolic link at path is
// followed: the file it names is replaced. lockTarget false is for a caller
// that holds the target's lock itself.
class TMyReplaceFile : public TMyFileStream {
  public:
    explicit TMyReplaceFile(const char *path, bool lockTarget = true);
    ~TMyReplaceFile() override;

    // Syncs the new file, gives it the old file's permissions (or the usual ones
    // for a new file), renames it over the target and syncs the folder.
    void Commit();
    bool Committed() const { return committed_; }
    const std::string &Target() const { return target_; }

  private:
    std::string target_;   // the resolved path to replace
    std::string tempName_; // a named temporary file (no O_TMPFILE), else empty
    int lockFd_ = -1;      // the existing target, locked until the rename
    unsigned mode_ = 0644; // permissions for the new file
    bool committed_ = false;
};

class TMyCreateFile : public TMyFileStream {
  public:
    explicit TMyCreateFile(const char *path) : TMyFileStream(path, OpenCreate) {}
};

class TMyOpenReadFile : public TMyFileStream {
  public:
    explicit TMyOpenReadFile(const char *path) : TMyFileStream(path, OpenRead | ShareRead) {}
};

class TMyOpenReadWriteFile : public TMyFileStream {
  public:
    explicit TMyOpenReadWriteFile(const char *path) : TMyFileStream(path, OpenRead | OpenWrite) {}
};

// Makes unique temporary file names (the file is created, empty, mode 0600).
class TTempFile {
  public:
    // An empty directory means the system's temporary folder; a relative one is
    // placed below it unless absolute is true. An empty prefix becomes "~tz".
    TTempFile(const char *directory, const char *prefix, bool absolute);
    std::string GetFileName();
    const std::string &Directory() const { return dir_; }

  private:
    std::string dir_;
    std::string prefix_;
    std::string name_;
};

// Deletes a file when it goes out of scope; failures are ignored.
class TAutoRemoveFile {
  public:
    TAutoRemoveFile(const char *path, bool clearReadOnly)
        : path_(path ? path : ""), clear_(clearReadOnly) {}
    ~TAutoRemoveFile();
    TAutoRemoveFile(const TAutoRemoveFile &) = delete;
    TAutoRemoveFile &operator=(const TAutoRemoveFile &) = delete;
    const std::string &FileName() const { return path_; }

  private:
    std::string path_;
    bool clear_;
};

// A read-only byte window that slides over a file stream.
class TFileMapping {
  public:
    TFileMapping(TMyFileStream &stream, int windowSize);
    unsigned char At(int index);
    int FileSize() const { return fileSize_; }

  private:
    void Load(int start);

    TMyFileStream &stream_;
    int fileSize_;
    int windowSize_;
    std::vector<unsigned char> window_;
    int windowStart_ = 0;
    int windowLength_ = 0;
};

// Offset of the first occurrence of text in the file at path, or -1.
int FindTextInFile(const char *path, const char *text, bool caseSensitive);
