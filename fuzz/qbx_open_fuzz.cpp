// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes as a document, opened read-only through the
// C interface, walked and exported, then changed, compacted and saved (see
// qbx_fuzz_one.h). A crash, a sanitizer report, an escaping error of another
// type or an unknown exception reported by an export is a finding.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qbx_fuzz_one.h"

// Every password hash waits 600 ms to slow down guessing. The target is linked
// with --wrap for that wait (fuzz/CMakeLists.txt), so that documents protected
// by the fixed password cost no more than others.
extern "C" int __wrap__ZN7MyTools16WaitMillisecondsEi(int) {
    return 0;
}

namespace {

std::string g_dir;

void RemoveScratch() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

QbxFuzz::TRunner &Runner() {
    static QbxFuzz::TRunner *runner = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qm-qbxfuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        g_dir = pattern;
        atexit(RemoveScratch);
        return new QbxFuzz::TRunner(g_dir);
    }();
    return *runner;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QbxFuzz::TResult r = Runner().Run(data, size);
    if (!r.finding.empty()) {
        fprintf(stderr, "finding: %s\n", r.finding.c_str());
        abort();
    }
    return 0;
}
