// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Import and export of one large outside file against the system's tools, side by
// side in each run:
//   ImportRaw   import stored as is (method -1)    vs  cp file copy
//   ExportRaw   export of that entry                vs  cp file copy
//   ImportZlib6 import packed with zlib at level 6  vs  gzip -6 -c file > /dev/null
// Each repetition times both sides (the order alternates) and reports ours_s,
// ref_s and ratio = ours / ref in wall time, and cpu_ratio, the same in processor
// time (user + system); read the median rows. The file has 256 MiB unless
// QM_CONTENT_BENCH_MIB says otherwise; it lives in the temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench_random.h"
#include "struct_storage.h"

namespace {

namespace fs = std::filesystem;

using BenchRandom::TRandom;

const std::string &Folder() {
    static const std::string dir = [] {
        fs::path p = fs::temp_directory_path() / ("qm_content_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return dir;
}

std::string At(const char *name) {
    return Folder() + "/" + name;
}

// Prose from a few thousand made-up words, with a stretch of noise now and then
// (as in documents that hold pictures or packed parts).
const std::string &Source() {
    static const std::string path = [] {
        const char *env = getenv("QM_CONTENT_BENCH_MIB");
        const size_t size = size_t(env && atoi(env) > 0 ? atoi(env) : 256) << 20;
        static const char *const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sta", "tor",
                                                 "ve", "qu", "ll", "ma", "do", "en",  "is"};
        TRandom r(7);
        std::vector<std::string> words;
        for (int i = 0; i < 4000; ++i) {
            std::string w;
            for (int k = 0, n = 1 + int(r.Next() % 4); k < n; ++k)
                w += kSyllables[r.Next() % 14];
            words.push_back(w);
        }
        std::string p = At("source.bin");
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        std::string piece;
        for (size_t written = 0; written < size;) {
            piece.clear();
            while (piece.size() < (1u << 20)) {
                if (r.Next() % 50 == 0) {
                    for (int i = 0; i < 2048; ++i)
                        piece += char(r.Next());
                    continue;
                }
                // Frequent words far more often than rare ones.
                uint64_t k = r.Next() % words.size();
                k = k * (r.Next() % words.size()) / words.size();
                piece += words[k];
                piece += r.Next() % 11 == 0 ? ".\n" : " ";
            }
            size_t n = std::min(piece.size(), size - written);
            out.write(piece.data(), std::streamsize(n));
            written += n;
        }
        return p;
    }();
    return path;
}

struct Timing {
    double wall = 0, cpu = 0;
};

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Wall time, and the processor time of this process (who = RUSAGE_SELF) or of
// the programs it ran (RUSAGE_CHILDREN): on a busy machine the latter is the
// steadier figure.
Timing Measure(const std::function<void()> &f, int who) {
    const double c0 = CpuSeconds(who);
    auto t0 = std::chrono::steady_clock::now();
    f();
    Timing t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.cpu = CpuSeconds(who) - c0;
    return t;
}

void Run(const char *command) {
    if (std::system(command) != 0) fprintf(stderr, "failed: %s\n", command);
}

// Imports the source into a fresh document with the given method and level.
int32_t ImportInto(const std::string &docPath, int32_t method, int32_t level) {
    std::ofstream(docPath, std::ios::trunc).flush();
    TStructStorageDocument doc(docPath.c_str(), false, nullptr);
    doc.SetDefPackMethod(method);
    doc.SetDefPackLevel(level);
    return doc._FindFile("content", true)->ImportFrom(Source().c_str());
}

// One repetition: both sides, the order alternating between repetitions.
void SideBySide(benchmark::State &state, const std::function<void()> &ours,
                const std::function<void()> &reference, const std::function<void()> &cleanup) {
    static int turn = 0;
    for (auto _ : state) {
        Timing mine, ref;
        cleanup();
        if (turn++ % 2 == 0) {
            ref = Measure(reference, RUSAGE_CHILDREN);
            cleanup();
            mine = Measure(ours, RUSAGE_SELF);
        } else {
            mine = Measure(ours, RUSAGE_SELF);
            cleanup();
            ref = Measure(reference, RUSAGE_CHILDREN);
        }
        state.SetIterationTime(mine.wall);
        state.counters["ours_s"] = mine.wall;
        state.counters["ref_s"] = ref.wall;
        state.counters["ratio"] = mine.wall / ref.wall;
        state.counters["cpu_ratio"] = mine.cpu / ref.cpu;
    }
    cleanup();
}

void BM_ImportRaw(benchmark::State &state) {
    const std::string doc = At("raw.qmf"), copy = At("copy.bin");
    const std::string cp = "cp '" + Source() + "' '" + copy + "'";
    SideBySide(
        state, [&] { ImportInto(doc, -1, 6); }, [&] { Run(cp.c_str()); },
        [&] {
            fs::remove(doc);
            fs::remove(copy);
        });
}

void BM_ExportRaw(benchmark::State &state) {
    const std::string doc = At("export.qmf"), out = At("exported.bin"), copy = At("copy.bin");
    ImportInto(doc, -1, 6);
    const std::string cp = "cp '" + Source() + "' '" + copy + "'";
    {
        TStructStorageDocument d(doc.c_str(), true, nullptr);
        TFileEntry *f = d._FindFile("content", false);
        SideBySide(
            state, [&] { f->ExportTo(out.c_str()); }, [&] { Run(cp.c_str()); },
            [&] {
                fs::remove(out);
                fs::remove(copy);
            });
    }
    fs::remove(doc);
}

void BM_ImportZlib6(benchmark::State &state) {
    const std::string doc = At("zlib.qmf");
    const std::string gzip = "gzip -6 -c '" + Source() + "' > /dev/null";
    SideBySide(
        state, [&] { ImportInto(doc, 0, 6); }, [&] { Run(gzip.c_str()); },
        [&] { fs::remove(doc); });
}

BENCHMARK(BM_ImportRaw)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportRaw)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportZlib6)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Source();
    benchmark::RunSpecifiedBenchmarks();
    fs::remove_all(Folder());
    return 0;
}
