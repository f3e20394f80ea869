// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Replays the inputs kept for a fuzz target: every file of a corpus folder in
// name order, each under a trace of its name so a failure says which input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace CorpusReplay {

// The names of the regular files in dir, sorted; empty when dir cannot be listed.
inline std::vector<std::string> Files(const std::filesystem::path &dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs check on the bytes of every file in dir. A missing or empty folder is a
// failure: the replay would otherwise pass having replayed nothing.
inline void ForEachFile(
    const std::filesystem::path &dir,
    const std::function<void(const std::string &name, const std::vector<uint8_t> &bytes)> &check) {
    const std::vector<std::string> files = Files(dir);
    if (files.empty()) ADD_FAILURE() << "no inputs in " << dir;
    for (const std::string &name : files) {
        SCOPED_TRACE(name);
        std::ifstream file(dir / name, std::ios::binary);
        if (!file) {
            ADD_FAILURE() << "cannot read " << dir / name;
            continue;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
        check(name, bytes);
    }
}

} // namespace CorpusReplay
