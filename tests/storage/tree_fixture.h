// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Shared helpers of the storage tests: a fresh temporary folder, a document
// file in it, and small readers of the tree and of stored content.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "entry.h"
#include "my_exception.h"
#include "my_stream.h"
#include "struct_storage.h"

namespace qmtest {

// A folder made fresh for one test and removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qm-storage-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string File(const std::string &name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline void CreateEmptyFile(const std::string &path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path);
}

inline std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Distinct, non-trivial bytes for a file of the given size.
inline std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

// Stores bytes as the file's content (unpacked: the document default is -1).
inline void Store(TFileEntry &file, const std::string &bytes) {
    TMyMemoryStream m;
    if (!bytes.empty()) m.write(bytes.data(), int(bytes.size()));
    m.seek(0, 0);
    file.StoreFrom(m);
}

inline std::string Content(const TFileEntry &file) {
    TMyMemoryStream m;
    file.DecompressTo(m);
    return std::string(m.Memory(), size_t(m.GetSize()));
}

inline std::vector<std::string> FileNames(const TFolderEntry &f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.GetFileCount(); ++i)
        out.push_back(f.FileAt(i)->GetName());
    return out;
}

inline std::vector<std::string> FolderNames(const TFolderEntry &f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.GetFolderCount(); ++i)
        out.push_back(f.FolderAt(i)->GetName());
    return out;
}

// One line per entry, depth first: kind, path, attr, hint, content size.
inline std::string DescribeTree(const TFolderEntry &f, const std::string &prefix = "") {
    std::string out;
    for (int i = 0; i < f.GetFileCount(); ++i) {
        const TFileEntry *e = f.FileAt(i);
        out += "F " + prefix + e->GetName() + " " + std::to_string(e->GetAttr()) + " " +
               e->GetHint() + " " + std::to_string(e->GetUnpackedSize()) + "\n";
    }
    for (int i = 0; i < f.GetFolderCount(); ++i) {
        const TFolderEntry *e = f.FolderAt(i);
        out += "D " + prefix + e->GetName() + " " + std::to_string(e->GetAttr()) + " " +
               e->GetHint() + "\n";
        out += DescribeTree(*e, prefix + e->GetName() + "\\");
    }
    return out;
}

// Runs fn and returns the record it raised; fails the test when it raised none.
template <class Fn> EMyLocaleException Raised(Fn &&fn) {
    try {
        fn();
    } catch (const EMyLocaleException &e) {
        return e;
    }
    ADD_FAILURE() << "no EMyLocaleException raised";
    return EMyLocaleException("<none>", nullptr, nullptr, nullptr, nullptr);
}

// Password prompt double: answers with a fixed text (null = cancel) and
// records how it was asked.
struct Prompt {
    static inline const char *answer = nullptr;
    static inline int calls = 0;
    static inline std::string name, caption;
    static inline int kind = -1;
    static void Reset(const char *a) {
        answer = a;
        calls = 0;
        name.clear();
        caption.clear();
        kind = -1;
    }
    static const char *Ask(const char *n, const char *c, int k) {
        ++calls;
        name = n ? n : "";
        caption = c ? c : "";
        kind = k;
        return answer;
    }
};

// The record names neither the typed password nor the stored hash.
inline void ExpectNoSecret(const EMyLocaleException &e, const std::string &typed, uint32_t hash) {
    char forms[5][16];
    snprintf(forms[0], sizeof forms[0], "%u", hash);
    snprintf(forms[1], sizeof forms[1], "%d", int32_t(hash));
    snprintf(forms[2], sizeof forms[2], "%x", hash);
    snprintf(forms[3], sizeof forms[3], "%X", hash);
    snprintf(forms[4], sizeof forms[4], "%08x", hash);
    for (const char *text : {e.Id(), e.Message(), e.Where(), e.Parameters(), e.Comments()}) {
        std::string t = text;
        EXPECT_EQ(t.find(typed), std::string::npos) << t;
        for (const char *f : forms)
            EXPECT_EQ(t.find(f), std::string::npos) << f << " in " << t;
    }
}

// A document file in a fresh folder, opened writable with unpacked content as
// the default for new files.
class TreeDocTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("doc.qmf");
        CreateEmptyFile(path_);
        Open();
        doc_->SetDefPackMethod(-1);
    }

    TStructStorageDocument &Open(bool readOnly = false, GetPasswdCallback callback = nullptr) {
        doc_.reset();
        doc_ = std::make_unique<TStructStorageDocument>(path_.c_str(), readOnly, callback);
        return *doc_;
    }
    void Close() { doc_.reset(); }
    TStructStorageDocument &doc() { return *doc_; }
    TFolderEntry &root() { return doc_->GetRoot(); }

    TFileEntry *AddFile(TFolderEntry &folder, const char *name, const std::string &bytes = "") {
        TFileEntry *f = folder.NewFile(name);
        if (!bytes.empty()) Store(*f, bytes);
        return f;
    }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<TStructStorageDocument> doc_;
};

} // namespace qmtest
