// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting an item whose note is 1 MiB or 5 MiB of formatted RTF in the
// main window, against reading the same RTF alone with our reader into a
// fresh document. What the window adds (export from the container, the
// default format, link detection, the layout and paint of the visible part)
// is the ratio; each iteration switches from a small note to the large one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidgetItem>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "bench_note.h"
#include "bench_window.h"
#include "editor_controller.h"
#include "main_form.h"
#include "outline_controller.h"
#include "rtf_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

QTemporaryDir *g_dir = nullptr;
// Mean milliseconds per iteration by note size in MiB: reader alone, window.
std::map<int64_t, std::pair<double, double>> g_rows;

TQBX_DllWrapper &Dll() {
    static TQBX_DllWrapper dll(QM_BENCH_LIBQBX);
    return dll;
}

const QByteArray &NoteRtf(qsizetype size) {
    static std::map<qsizetype, QByteArray> notes;
    QByteArray &rtf = notes[size];
    if (rtf.isEmpty()) {
        QTextDocument doc;
        BenchNote::Build(doc, size);
        rtf = TRtfWriter::Write(doc);
    }
    return rtf;
}

// A document with a small item "a" and one item "b" holding the large note.
QString MakeDocument(qsizetype size) {
    const QString path = g_dir->filePath(QStringLiteral("select_%1.qmf").arg(size));
    if (QFile::exists(path)) return path;
    const QString notePath = g_dir->filePath(QStringLiteral("note.rtf"));
    const QString smallPath = g_dir->filePath(QStringLiteral("small.rtf"));
    auto write = [](const QString &p, const QByteArray &bytes) {
        QFile f(p);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    if (!write(notePath, NoteRtf(size)) || !write(smallPath, "{\\rtf1 small\\par}") ||
        !write(path, QByteArray()))
        return QString();
    QBX_DOC doc = Dll().qbx_open(path.toUtf8().constData(), 0, nullptr);
    bool ok = doc != nullptr;
    for (const char *item : {"a", "b"}) {
        const QByteArray folder = QByteArray("\\Organizer\\data\\") + item + "\\";
        ok = ok && Dll().qbx_get_folder(doc, folder.constData(), 1) &&
             Dll().qbx_import_file(doc, (folder + "_~_~_notes.rtf").constData(),
                                   (*item == 'a' ? smallPath : notePath).toUtf8().constData()) >= 0;
    }
    ok = ok && Dll().qbx_save(doc);
    if (doc) Dll().qbx_close(doc);
    return ok ? path : QString();
}

std::unique_ptr<TMainForm> g_form;

TMainForm &Form() {
    if (!g_form) {
        g_form = BenchWindow::Start(QM_BENCH_LIBQBX, g_dir->path());
        g_form->resize(1000, 700);
        g_form->show();
        QApplication::processEvents();
    }
    return *g_form;
}

// One iteration reads the note with our reader alone into a fresh document
// (the reference), then selects the small item (not timed) and the large
// one in the window until the editor has shown it. Timing both in the same
// iteration keeps the ratio steady while other work shares the machine.
void BM_SelectNote(benchmark::State &state) {
    const qsizetype size = state.range(0) * 1024 * 1024;
    const QString path = MakeDocument(size);
    const QByteArray &rtf = NoteRtf(size);
    TMainForm &form = Form();
    if (path.isEmpty() || !form.OpenDocument(path, true)) {
        state.SkipWithError("the document could not be made or opened");
        return;
    }
    QTreeWidget *tree = form.Outline().Tree();
    if (tree->topLevelItemCount() != 2) {
        state.SkipWithError("the outline did not load");
        return;
    }
    QTreeWidgetItem *small = tree->topLevelItem(0), *large = tree->topLevelItem(1);
    double readerMs = 0, windowMs = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<QTextDocument>();
        const auto r0 = Clock::now();
        const bool read = TRtfReader().Read(rtf, doc.get());
        const auto r1 = Clock::now();
        doc.reset();
        tree->setCurrentItem(small);
        QApplication::processEvents();
        const auto t0 = Clock::now();
        tree->setCurrentItem(large);
        QApplication::processEvents(); // layout and paint of what shows
        const auto t1 = Clock::now();
        if (!read || form.Editor().Editor()->document()->characterCount() < 1000) {
            state.SkipWithError("the large note was not read or not shown");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        readerMs += std::chrono::duration<double, std::milli>(r1 - r0).count();
        windowMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    const double n = double(state.iterations());
    if (n > 0) {
        state.counters["reader_ms"] = readerMs / n;
        g_rows[state.range(0)] = {readerMs / n, windowMs / n};
    }
    form.CloseDocument(false);
    QApplication::processEvents();
}

BENCHMARK(BM_SelectNote)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

} // namespace

int main(int argc, char **argv) {
    BenchWindow::UseOffscreenPlatform();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-8s %12s %12s %8s\n", "note", "reader ms", "window ms", "ratio");
    for (const auto &[mib, row] : g_rows)
        if (row.first > 0)
            std::printf("%3lld MiB  %12.1f %12.1f %8.2f\n", static_cast<long long>(mib), row.first,
                        row.second, row.second / row.first);
    g_form.reset();
    return 0;
}
