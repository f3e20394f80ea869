// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Helpers shared by the foundation tests: a fresh folder per test, whole-file
// reads and writes, a check of the five texts of an error record, and a memory
// stream whose primitives fail on demand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "my_exception.h"
#include "my_stream.h"

namespace qmtest {

// The five texts of an error record, in the constructor's order.
struct Record {
    std::string id, msg, where, parameters, comments;
};

// Runs action and checks that it raises exactly the given record.
inline void ExpectRecord(const std::function<void()> &action, const Record &want) {
    try {
        action();
        ADD_FAILURE() << "no error raised, expected " << want.id;
    } catch (const EMyLocaleException &e) {
        EXPECT_EQ(want.id, e.Id());
        EXPECT_EQ(want.msg, e.Message());
        EXPECT_EQ(want.where, e.Where());
        EXPECT_EQ(want.parameters, e.Parameters());
        EXPECT_EQ(want.comments, e.Comments());
    }
}

// Runs action and returns the id of the record it raised ("" when none).
inline std::string RaisedId(const std::function<void()> &action) {
    try {
        action();
    } catch (const EMyLocaleException &e) {
        return e.Id();
    }
    return "";
}

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-ftest-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        ASSERT_NE(nullptr, mkdtemp(buf.data()));
        dir_ = buf.data();
    }
    void TearDown() override {
        std::error_code ec;
        // Read-only files and folders left by a test must not block the clean-up.
        for (auto &e : std::filesystem::recursive_directory_iterator(dir_, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    static void WriteFile(const std::string &path, const std::string &bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string ReadFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string dir_;
};

// A memory stream that reads or writes only a given number of bytes in all,
// and whose size change and flush can be made to fail; it also records the
// largest single read, to show how a caller splits its work.
class FailingStream : public TMyMemoryStream {
  public:
    int readBudget = INT_MAX;
    int writeBudget = INT_MAX;
    bool failSetSize = false;
    bool failFlush = false;
    int largestRead = 0;

    const char *GetName() const override { return "FailingStream"; }
    int _read(void *buffer, int length) override {
        largestRead = std::max(largestRead, length);
        int n = TMyMemoryStream::_read(buffer, std::min(length, readBudget));
        readBudget -= n;
        return n;
    }
    int _write(const void *buffer, int length) override {
        int n = TMyMemoryStream::_write(buffer, std::min(length, writeBudget));
        writeBudget -= n;
        return n;
    }
    int _SetSize(int size) override { return failSetSize ? -1 : TMyMemoryStream::_SetSize(size); }
    bool _flush() override { return !failFlush; }
};

inline std::vector<unsigned char> RandomBytes(size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = (unsigned char)(x >> 24);
    }
    return v;
}

} // namespace qmtest
