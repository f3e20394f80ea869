// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Replays every document kept in fuzz/corpus/qbx through the fuzz target's
// walk: the seed documents and the inputs that once broke the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "qbx_fuzz_one.h"

namespace {

// A fresh folder for the scratch files of one run, removed with everything in it.
struct TScratchDir {
    TScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qm-qbxcorpus-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TScratchDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path; // empty when it could not be made
};

// One document through the walk, in a scratch folder of its own.
void Walk(const std::string &name, const std::vector<uint8_t> &bytes) {
    const TScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    QbxFuzz::TRunner runner(dir.path);
    const QbxFuzz::TResult r = runner.Run(bytes.data(), bytes.size());
    EXPECT_EQ(r.finding, "");
    // The seeds are valid documents: the walk must reach and export all of
    // their files (every seed but the empty one has some).
    if (name.rfind("seed-", 0) == 0) {
        EXPECT_TRUE(r.opened) << _error_getid();
        EXPECT_EQ(r.exported, r.files);
        if (name != "seed-empty.qmf") {
            EXPECT_GT(r.exported, 0);
        }
    }
    // Only the scratch files of this run were made, and they are gone again.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

} // namespace

TEST(QbxCorpus, WalksWithoutFindings) {
    CorpusReplay::ForEachFile(QM_QBX_CORPUS_DIR, Walk);
}

TEST(QbxCorpus, FolderHoldsSeedDocuments) {
    const std::vector<std::string> files = CorpusReplay::Files(QM_QBX_CORPUS_DIR);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                            [](const std::string &f) { return f.rfind("seed-", 0) == 0; }));
}

// Encrypted branches are among the seeds: a plain document (header version 1)
// holding a branch's key record in its plain index.
TEST(QbxCorpus, FolderHoldsEncryptedBranchSeeds) {
    int withBranch = 0;
    const std::string magic("QXK\x01", 4);
    CorpusReplay::ForEachFile(QM_QBX_CORPUS_DIR,
                              [&](const std::string &name, const std::vector<uint8_t> &bytes) {
                                  const std::string text(bytes.begin(), bytes.end());
                                  if (name.rfind("seed-", 0) == 0 && bytes.size() > 128 &&
                                      bytes[4] == 1 && text.find(magic) != std::string::npos)
                                      ++withBranch;
                              });
    EXPECT_GE(withBranch, 1);
}

// Encrypted documents are among the seeds (header version 2).
TEST(QbxCorpus, FolderHoldsEncryptedSeeds) {
    int encrypted = 0;
    CorpusReplay::ForEachFile(
        QM_QBX_CORPUS_DIR, [&](const std::string &name, const std::vector<uint8_t> &bytes) {
            if (name.rfind("seed-", 0) == 0 && bytes.size() > 256 && bytes[4] == 2) ++encrypted;
        });
    EXPECT_GE(encrypted, 2);
}
