// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// A fresh temporary folder per test, and helpers to make and read documents.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "my_exception.h"
#include "struct_storage.h"

class DocTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qbxtestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

  public:
    static std::string ReadAll(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteAll(const std::string &path, const std::string &bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }

  protected:
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    // An empty file, as the program makes before it opens a new document.
    std::string NewDocFile(const std::string &name = "doc.qmf") const {
        std::string p = Path(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc).flush();
        return p;
    }

    // Runs f and returns the id of the record it raised ("" when none).
    template <class F> static std::string RaisedId(F &&f) {
        try {
            f();
        } catch (const EMyLocaleException &e) {
            return e.Id();
        }
        return "";
    }

    std::string dir_;
};

inline int32_t LE32(const std::string &bytes, size_t at) {
    return int32_t(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                   uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
}
