// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the RTF reader on arbitrary bytes, then the writer and the
// reader again (see rtf_fuzz_one.h). Nothing may crash, the writer's output must
// read back cleanly and give the same text.
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "rtf_fuzz_one.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "rtf_reader_fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const RtfFuzz::TResult r =
        RtfFuzz::RunOne(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!r.readBack) {
        fprintf(stderr, "the writer's output did not read back cleanly\n");
        abort();
    }
    if (!r.sameText) {
        fprintf(stderr, "text changed on writing and reading again\n");
        abort();
    }
    return 0;
}
