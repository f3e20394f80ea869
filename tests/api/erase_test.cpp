// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Emptying the recycle bin erases: after the purge and the save, no byte of a
// removed note, attachment or older note version is left in the file, neither
// as it was stored nor inside anything that inflates from any offset, while
// what was kept still reads back whole.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qbx.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What inflates from offset at (a zlib stream when wrapped, raw deflate
// otherwise), up to a bound; empty when nothing does.
std::string InflateAt(const std::string &bytes, size_t at, bool wrapped) {
    z_stream z{};
    if (inflateInit2(&z, wrapped ? 15 : -15) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + at));
    z.avail_in = uInt(bytes.size() - at);
    std::string out;
    char buffer[16384];
    while (out.size() < (4u << 20)) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        const int r = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (r != Z_OK) break;
    }
    inflateEnd(&z);
    return out;
}

// Whether text is anywhere in the file: in its plain bytes, or in what
// inflates from any offset.
bool FileHolds(const fs::path &path, const std::string &text) {
    const std::string bytes = ReadAll(path);
    if (bytes.find(text) != std::string::npos) return true;
    for (size_t at = 0; at + 2 < bytes.size(); ++at) {
        const auto b0 = uint8_t(bytes[at]), b1 = uint8_t(bytes[at + 1]);
        const bool header = (b0 & 0x0f) == 8 && (b0 * 256 + b1) % 31 == 0;
        if (header && InflateAt(bytes, at, true).find(text) != std::string::npos) return true;
        if (InflateAt(bytes, at, false).find(text) != std::string::npos) return true;
    }
    return false;
}

std::string Note(const std::string &words) {
    std::string s = "{\\rtf1\\ansi ";
    for (int i = 0; i < 200; ++i)
        s += "line " + std::to_string(i) + " of the note. ";
    return s + words + "}";
}

class EraseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qbx-erase-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        doc_ = dir_ / "doc.qmf";
        WriteAll(doc_, "");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Import(QBX_DOC doc, int32_t method, const char *path, const std::string &bytes) {
        const fs::path outside = dir_ / "in.bin";
        WriteAll(outside, bytes);
        if (qbx_get_defpackmethod(doc) != method) {
            ASSERT_EQ(1, qbx_set_defpackmethod(doc, method)) << _error_getid();
        }
        ASSERT_GT(qbx_import_file(doc, path, outside.c_str()), 0) << _error_getid();
    }

    std::string Read(QBX_DOC doc, const char *path) {
        const fs::path out = dir_ / "out.bin";
        EXPECT_GE(qbx_export_file(doc, path, out.c_str()), 0) << path << " " << _error_getid();
        return ReadAll(out);
    }

    fs::path dir_, doc_;
};

TEST_F(EraseTest, PurgeLeavesNoByteOfWhatItRemoved) {
    const std::string kept = Note("kept words"), diary = Note("diary as it is now");
    const std::string attachment = std::string(50000, 'x') + "ATTACHED SECRET 9921";
    const struct {
        const char *what, *secret;
    } secrets[] = {{"note", "TOPSECRET bank pin 4711"},
                   {"attachment", "ATTACHED SECRET 9921"},
                   {"older version of a note", "OLDVERSION SECRET 5150"}};
    {
        QBX_DOC doc = qbx_open(doc_.c_str(), 0, nullptr);
        ASSERT_NE(nullptr, doc) << _error_getid();
        Import(doc, 0, "\\kept\\note.rtf", kept);
        Import(doc, 0, "\\gone\\note.rtf", Note(secrets[0].secret));
        Import(doc, -1, "\\gone\\file.bin", attachment);
        Import(doc, 0, "\\kept\\diary.rtf", Note(secrets[2].secret));
        ASSERT_EQ(1, qbx_save(doc));
        // Saved again: the older version goes to the recycle bin.
        Import(doc, 0, "\\kept\\diary.rtf", diary);
        ASSERT_EQ(1, qbx_save(doc));
        ASSERT_EQ(1, qbx_close(doc));
    }
    // The scan finds each secret while it is stored or in the bin.
    for (const auto &s : secrets)
        ASSERT_TRUE(FileHolds(doc_, s.secret)) << s.what;

    QBX_DOC doc = qbx_open(doc_.c_str(), 0, nullptr);
    ASSERT_NE(nullptr, doc) << _error_getid();
    ASSERT_EQ(1, qbx_mark_removed(doc, "\\gone"));
    ASSERT_EQ(1, qbx_purge(doc, 1));
    ASSERT_EQ(1, qbx_save(doc));
    ASSERT_EQ(1, qbx_close(doc));
    for (const auto &s : secrets)
        EXPECT_FALSE(FileHolds(doc_, s.secret)) << s.what << " is still in the file";

    // What was kept reads back whole, its checksums checked.
    doc = qbx_open(doc_.c_str(), 1, nullptr);
    ASSERT_NE(nullptr, doc) << _error_getid();
    ASSERT_EQ(1, qbx_set_integritycheck(doc, 1));
    EXPECT_EQ(kept, Read(doc, "\\kept\\note.rtf"));
    EXPECT_EQ(diary, Read(doc, "\\kept\\diary.rtf"));
    EXPECT_EQ(0, qbx_path_exists(doc, "\\gone"));
    ASSERT_EQ(1, qbx_close(doc));
    const std::string check =
        std::string(QM_TEST_QBX_TOOL) + " check '" + doc_.string() + "' >/dev/null";
    EXPECT_EQ(0, std::system(check.c_str()));
}

} // namespace
