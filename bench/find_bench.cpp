// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Find over large documents. A full pass that finds nothing (the worst case:
// every title, note and attachment name is read) through the window's search,
// for 1,000, 2,000 and 4,000 items with 25 KiB RTF notes (zlib, the default),
// against `grep -rilF` of the same word over the same notes written out as RTF
// files, measured in the same run; then the file-body search over a 100 MiB
// attachment, alone and through a pass. Prints a table with the ratios at the
// end: pass/grep per size and the growth 4,000/2,000.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_note.h"
#include "bench_window.h"
#include "find_controller.h"
#include "find_text.h"
#include "main_form.h"
#include "scripted_prompt_service.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNoteBytes = 25 * 1024;
const QString kAbsent = QStringLiteral("zqxjvw"); // in no note, title or name

QTemporaryDir *g_dir = nullptr;
std::unique_ptr<TMainForm> g_form;
std::shared_ptr<TScriptedPromptService> g_prompt;
std::map<std::string, std::map<int, double>> g_ms; // figure -> items -> median ms

TQBX_DllWrapper &Dll() {
    static TQBX_DllWrapper dll(QM_BENCH_LIBQBX);
    return dll;
}

struct TBenchDoc {
    QString Path;
    QString NotesDir; // the same notes as files, for grep
    bool Ok = false;
};

// Builds a document of items (50 top-level items, the rest below them) with
// a note each, and writes the notes out as files too.
TBenchDoc &Doc(int items) {
    static std::map<int, TBenchDoc> docs;
    TBenchDoc &doc = docs[items];
    if (!doc.Path.isEmpty()) return doc;
    doc.Path = g_dir->filePath(QStringLiteral("find%1.qmf").arg(items));
    doc.NotesDir = g_dir->filePath(QStringLiteral("notes%1").arg(items));
    QDir().mkpath(doc.NotesDir);
    QFile(doc.Path).open(QIODevice::WriteOnly | QIODevice::Truncate);
    QBX_DOC d = Dll().qbx_open(doc.Path.toUtf8().constData(), 0, nullptr);
    if (!d) return doc;
    Dll().qbx_get_folder(d, "\\Organizer\\", 1);
    Dll().qbx_get_folder(d, "\\Organizer\\data\\", 1);
    std::mt19937 rng(items);
    const std::string temp = g_dir->filePath(QStringLiteral("note.rtf")).toStdString();
    bool ok = true;
    for (int i = 0; i < items && ok; ++i) {
        const int top = i % 50;
        QString path = QStringLiteral("\\Organizer\\data\\t%1\\").arg(top);
        if (i >= 50) path += QStringLiteral("i%1\\").arg(i);
        QBX_ENTRY folder = Dll().qbx_get_folder(d, path.toUtf8().constData(), 1);
        ok = folder && Dll().qbx_entry_sethint(
                           folder, QStringLiteral("Item number %1").arg(i).toUtf8().constData());
        const QByteArray note = BenchNote::ProseRtf(rng, kNoteBytes);
        QFile out(QString::fromStdString(temp));
        ok = ok && out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(note) > 0;
        out.close();
        QFile copy(doc.NotesDir + QStringLiteral("/note%1.rtf").arg(i));
        ok = ok && copy.open(QIODevice::WriteOnly) && copy.write(note) > 0;
        ok = ok && Dll().qbx_import_file(d, (path + "_~_~_notes.rtf").toUtf8().constData(),
                                         temp.c_str()) >= 0;
    }
    ok = ok && Dll().qbx_save(d);
    Dll().qbx_close(d);
    doc.Ok = ok;
    return doc;
}

TMainForm &Form() {
    if (!g_form) {
        g_prompt = std::make_shared<TScriptedPromptService>();
        g_form = BenchWindow::Start(QM_BENCH_LIBQBX, g_dir->path(), g_prompt);
    }
    return *g_form;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the window's search from no selection once per iteration; the times in ms.
std::vector<double> TimedPasses(benchmark::State &state, TMainForm &form, const TFindOptions &o) {
    std::vector<double> ms;
    for (auto _ : state) {
        form.Outline().Tree()->setCurrentItem(nullptr);
        const auto t0 = Clock::now();
        form.Find().Search(o);
        const auto t1 = Clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
    }
    return ms;
}

// The window's search, downwards from the first item, finding nothing: every
// item is searched. Its "not found" message is answered by the script.
void BM_FindPass(benchmark::State &state) {
    const int items = int(state.range(0));
    TBenchDoc &doc = Doc(items);
    TMainForm &form = Form();
    if (!doc.Ok || !form.OpenDocument(doc.Path, true)) {
        state.SkipWithError("the document could not be built or opened");
        return;
    }
    TFindOptions o;
    o.FindText = kAbsent;
    o.ScopeFlags = TFindOptions::InOutline | TFindOptions::InEditor | TFindOptions::InFileName |
                   TFindOptions::InFileBody | TFindOptions::InLinkedFile;
    o.OptionFlags = 0; // no rewind question
    // FIND_BENCH_SCOPE: another scope word, to see what each part costs.
    if (qEnvironmentVariableIsSet("FIND_BENCH_SCOPE"))
        o.ScopeFlags = quint32(qEnvironmentVariableIntValue("FIND_BENCH_SCOPE"));
    const std::vector<double> ms = TimedPasses(state, form, o);
    const auto m = g_prompt->RecordsOf(TPromptKind::Message);
    if (m.empty() || !m.back().Text.contains(QStringLiteral("not found")))
        state.SkipWithError("the pass did not end as not found");
    form.CloseDocument(false);
    QCoreApplication::processEvents();
    g_ms["pass"][items] = Median(ms);
    state.counters["items"] = items;
}

// grep over the same notes as files, in the C locale (its fastest).
void BM_Grep(benchmark::State &state) {
    const int items = int(state.range(0));
    TBenchDoc &doc = Doc(items);
    std::vector<double> ms;
    for (auto _ : state) {
        QProcess grep;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        grep.setProcessEnvironment(env);
        const auto t0 = Clock::now();
        grep.start(QStringLiteral("grep"), {QStringLiteral("-rilF"), kAbsent, doc.NotesDir});
        grep.waitForFinished(-1);
        const auto t1 = Clock::now();
        if (grep.exitCode() != 1) state.SkipWithError("grep found something or failed");
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
    }
    g_ms["grep"][items] = Median(ms);
}

// The byte-wise body search over a 100 MiB file (not in the cache's way:
// read once before).
void BM_FileBody(benchmark::State &state) {
    const QString path = g_dir->filePath(QStringLiteral("big.bin"));
    constexpr qint64 kSize = 100LL * 1024 * 1024;
    if (QFileInfo(path).size() != kSize) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        std::mt19937 rng(7);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < kSize; done += chunk.size()) {
            for (char &c : chunk)
                c = char('a' + rng() % 26);
            f.write(chunk);
        }
    }
    const bool caseSens = state.range(0) != 0;
    const FindText::TFileBodySearch search(FindText::BodyPattern(kAbsent, caseSens), caseSens);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int r = search.SearchFile(path);
        const auto t1 = Clock::now();
        if (r != 0) state.SkipWithError("the search found something or failed");
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
    g_ms[caseSens ? "body_case" : "body_nocase"][100] = Median(ms);
}

// A pass over one item with a 100 MiB attachment: reading it out of the
// document and the body search.
void BM_FileBodyPass(benchmark::State &state) {
    const QString big = g_dir->filePath(QStringLiteral("big.bin"));
    const QString path = g_dir->filePath(QStringLiteral("body.qmf"));
    if (!QFile::exists(path)) {
        QFile(path).open(QIODevice::WriteOnly | QIODevice::Truncate);
        QBX_DOC d = Dll().qbx_open(path.toUtf8().constData(), 0, nullptr);
        Dll().qbx_get_folder(d, "\\Organizer\\", 1);
        Dll().qbx_get_folder(d, "\\Organizer\\data\\", 1);
        Dll().qbx_get_folder(d, "\\Organizer\\data\\a\\", 1);
        Dll().qbx_get_folder(d, "\\Organizer\\data\\b\\", 1);
        Dll().qbx_import_file(d, "\\Organizer\\data\\b\\big.bin", big.toUtf8().constData());
        Dll().qbx_save(d);
        Dll().qbx_close(d);
    }
    TMainForm &form = Form();
    if (!form.OpenDocument(path, true)) {
        state.SkipWithError("the document did not open");
        return;
    }
    TFindOptions o;
    o.FindText = kAbsent;
    o.ScopeFlags = TFindOptions::InFileBody;
    o.OptionFlags = 0;
    const std::vector<double> ms = TimedPasses(state, form, o);
    state.SetBytesProcessed(int64_t(state.iterations()) * 100 * 1024 * 1024);
    form.CloseDocument(false);
    QCoreApplication::processEvents();
    g_ms["body_pass"][100] = Median(ms);
}

} // namespace

BENCHMARK(BM_Grep)->Arg(1000)->Arg(2000)->Arg(4000)->Iterations(5)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FindPass)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileBody)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileBodyPass)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    BenchWindow::UseOffscreenPlatform();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_form.reset();

    std::printf("\nFull pass finding nothing (median ms) against grep -rilF (LC_ALL=C):\n");
    std::printf("%8s %12s %12s %10s\n", "items", "pass_ms", "grep_ms", "pass/grep");
    for (int items : {1000, 2000, 4000}) {
        const double p = g_ms["pass"][items], g = g_ms["grep"][items];
        std::printf("%8d %12.1f %12.1f %10.2f\n", items, p, g, g > 0 ? p / g : 0.0);
    }
    const double p2 = g_ms["pass"][2000], p4 = g_ms["pass"][4000];
    std::printf("growth pass 4000/2000: %.2f\n", p2 > 0 ? p4 / p2 : 0.0);
    auto mbs = [](double ms) { return ms > 0 ? 100.0 * 1.048576 / (ms / 1e3) : 0.0; };
    std::printf("\nFile body, 100 MiB (MB/s): search alone %.0f (case-insensitive), %.0f "
                "(case-sensitive); pass reading it from the document %.0f\n",
                mbs(g_ms["body_nocase"][100]), mbs(g_ms["body_case"][100]),
                mbs(g_ms["body_pass"][100]));
    benchmark::Shutdown();
    return 0;
}
