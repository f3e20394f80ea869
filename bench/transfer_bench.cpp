// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a folder tree with the file bodies, against the system's tools,
// side by side in each run:
//   ImportTreeRaw   import into a new document, packing off, then save   vs  cp -r tree
//   ImportTreeZlib  the same with zlib (the library's default level)     vs  tar -czf
//   ImportTreeRawVsSyncedCopy  ImportTreeRaw again  vs  cp -r, then sync --data
//                   of every copied file: a copy as durable as the saved
//                   document (the save ends with fdatasync; cp -r syncs
//                   nothing). Shown beside the plain cp -r figure, not instead.
//   ImportSmallFilesVsSyncedCopy  100,000 small files (100 B to 4 KiB, in
//                   1,000 folders of 100) imported with the document's
//                   default packing and saved  vs  cp -r, then sync.
// The tree has 2,000 files in 200 folders (twenty branches ten folders
// deep, ten files in each folder), 1 GiB in all with mixed sizes (many small files,
// a few large ones), text-like so that packing has something to do. The
// size in MiB can be changed with QM_TRANSFER_BENCH_MIB. Each repetition
// times both sides (the order alternates) and reports ours_s, ref_s and
// ratio = ours / ref; read the median rows. Everything lives in the
// temporary folder and is removed at the end.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_random.h"
#include "folder_import.h"
#include "qbx_wrapper.h"

namespace {

namespace fs = std::filesystem;

using BenchRandom::TRandom;

TQBX_DllWrapper &Dll() {
    static TQBX_DllWrapper dll(QM_BENCH_LIBQBX);
    return dll;
}

const std::string &Folder() {
    static const std::string dir = [] {
        fs::path p = fs::temp_directory_path() / ("qm_transfer_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return dir;
}

std::string At(const std::string &name) {
    return Folder() + "/" + name;
}

int64_t TreeBytes() {
    const char *mib = std::getenv("QM_TRANSFER_BENCH_MIB");
    const int64_t m = mib ? std::atoll(mib) : 1024;
    return (m > 0 ? m : 1024) * 1024 * 1024;
}

// Words and now and then a stretch of noise, as in files of many kinds.
std::string Text(TRandom &r, size_t size) {
    static const char *words[] = {"import", "folder", "outline", "note",   "the",  "a",
                                  "branch", "item",   "of",      "tree",   "with", "file",
                                  "every",  "page",   "link",    "export", "and",  "to"};
    std::string s;
    s.reserve(size);
    while (s.size() < size) {
        if (r.Next() % 64 == 0) {
            for (int i = 0; i < 512 && s.size() < size; ++i)
                s.push_back(char(r.Next() & 0xff));
        } else {
            s += words[r.Next() % (sizeof words / sizeof *words)];
            s.push_back(r.Next() % 12 == 0 ? '\n' : ' ');
        }
    }
    s.resize(size);
    return s;
}

// The tree: 200 folders, 2,000 files. Sizes: 1,970 small to middling
// files share a quarter of the bytes, 30 large ones the rest.
const std::string &Tree() {
    static const std::string root = [] {
        const std::string root = At("tree");
        TRandom r(42);
        const int64_t total = TreeBytes();
        const int64_t smallShare = total / 4 / 1970, largeShare = (total - total / 4) / 30;
        std::vector<std::string> folders;
        for (int top = 0; top < 20; ++top) {
            std::string p = root + "/top" + std::to_string(top);
            folders.push_back(p);
            for (int depth = 1; depth < 10; ++depth) {
                p += "/level " + std::to_string(depth);
                folders.push_back(p);
            }
        }
        const std::string chunk = Text(r, 4 << 20);
        int file = 0;
        for (const std::string &f : folders) {
            fs::create_directories(f);
            for (int i = 0; i < 10; ++i, ++file) {
                const bool large = file % 67 == 0 && file / 67 < 30;
                int64_t size = large ? largeShare : int64_t(r.Next() % uint64_t(2 * smallShare));
                std::ofstream out(f + "/file " + std::to_string(i) + ".txt", std::ios::binary);
                while (size > 0) {
                    const int64_t n = std::min<int64_t>(size, int64_t(chunk.size()));
                    const size_t at = size_t(r.Next() % (chunk.size() - size_t(n) + 1));
                    out.write(chunk.data() + at, std::streamsize(n));
                    size -= n;
                }
            }
        }
        return root;
    }();
    return root;
}

// The small-files tree: 1,000 folders (ten top folders of a hundred) with a
// hundred files each, 100 bytes to 4 KiB of text, about 200 MiB in all.
constexpr int kSmallFolders = 1000, kSmallFiles = 100000;
const std::string &SmallTree() {
    static const std::string root = [] {
        const std::string root = At("small");
        TRandom r(7);
        const std::string chunk = Text(r, 1 << 20);
        for (int f = 0; f < kSmallFolders; ++f) {
            const std::string dir =
                root + "/top" + std::to_string(f / 100) + "/folder " + std::to_string(f % 100);
            fs::create_directories(dir);
            for (int i = 0; i < kSmallFiles / kSmallFolders; ++i) {
                const size_t n = 100 + size_t(r.Next() % 4000);
                const size_t at = size_t(r.Next() % (chunk.size() - n));
                std::ofstream(dir + "/note " + std::to_string(i) + ".txt", std::ios::binary)
                    .write(chunk.data() + at, std::streamsize(n));
            }
        }
        return root;
    }();
    return root;
}

double Seconds(const std::function<void()> &f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Shell(const std::string &cmd) {
    if (std::system(cmd.c_str()) != 0) std::abort();
}

// The split of the last import: the entries, then the save; the document's size.
double g_importSeconds = 0, g_saveSeconds = 0, g_docBytes = 0;

[[noreturn]] void Die(const std::string &why) {
    std::fprintf(stderr, "transfer_bench: %s\n", why.c_str());
    std::abort();
}

// Imports tree (files in folders below it) into a new document with the
// given pack method and saves it.
void ImportTree(int32_t method, const std::string &tree = Tree(), int files = 2000,
                int folders = 200) {
    const std::string doc = At("import.qmf");
    fs::remove(doc);
    QBX_DOC d = Dll().qbx_create(doc.c_str(), nullptr);
    if (d) Dll().qbx_set_defpackmethod(d, method); // 0 when it is the default already
    if (!d || Dll().qbx_get_defpackmethod(d) != method ||
        !Dll().qbx_get_folder(d, "\\Organizer\\", 1) ||
        !Dll().qbx_get_folder(d, "\\Organizer\\data\\", 1) ||
        !Dll().qbx_get_folder(d, "\\Organizer\\data\\0001\\", 1))
        Die(Dll().LastError().Msg);
    TFolderImport import(Dll(), d);
    const auto t0 = std::chrono::steady_clock::now();
    if (!import.ImportFolder(QString::fromStdString(tree),
                             QStringLiteral("\\Organizer\\data\\0001\\"),
                             TFolderImport::TMode::Bodies) ||
        import.Files() != files || import.Folders() != folders)
        Die((import.Error() + u' ' + import.FailedPath()).toStdString() + " " +
            std::to_string(import.Files()) + " " + Dll().LastError().Msg);
    const auto t1 = std::chrono::steady_clock::now();
    if (!Dll().qbx_save(d)) Die(Dll().LastError().Msg);
    const auto t2 = std::chrono::steady_clock::now();
    Dll().qbx_close(d);
    g_importSeconds = std::chrono::duration<double>(t1 - t0).count();
    g_saveSeconds = std::chrono::duration<double>(t2 - t1).count();
    g_docBytes = double(fs::file_size(doc));
}

void Compare(benchmark::State &state, const std::function<void()> &ours,
             const std::function<void()> &ref, const std::function<void()> &clean) {
    static int turn = 0;
    double o = 0, r = 0;
    for (auto _ : state) {
        clean();
        if (turn++ % 2 == 0) {
            o = Seconds(ours);
            clean();
            r = Seconds(ref);
        } else {
            r = Seconds(ref);
            clean();
            o = Seconds(ours);
        }
        state.SetIterationTime(o);
    }
    clean();
    state.counters["ours_s"] = o;
    state.counters["ref_s"] = r;
    state.counters["ratio"] = o / r;
    state.counters["import_s"] = g_importSeconds;
    state.counters["save_s"] = g_saveSeconds;
    state.counters["doc_MiB"] = g_docBytes / (1024 * 1024);
}

void Clean() {
    fs::remove(At("import.qmf"));
    fs::remove_all(At("copy"));
    fs::remove(At("tree.tgz"));
    Shell("sync");
}

void BM_ImportTreeRaw(benchmark::State &state) {
    Tree();
    Compare(
        state, [] { ImportTree(-1); }, [] { Shell("cp -r '" + Tree() + "' '" + At("copy") + "'"); },
        Clean);
}

void BM_ImportTreeRawVsSyncedCopy(benchmark::State &state) {
    Tree();
    Compare(
        state, [] { ImportTree(-1); },
        [] {
            Shell("cp -r '" + Tree() + "' '" + At("copy") + "' && find '" + At("copy") +
                  "' -type f -exec sync --data {} +");
        },
        Clean);
}

void BM_ImportSmallFilesVsSyncedCopy(benchmark::State &state) {
    SmallTree();
    // The top folders count among the folders made.
    Compare(
        state, [] { ImportTree(0, SmallTree(), kSmallFiles, kSmallFolders + 10); },
        [] { Shell("cp -r '" + SmallTree() + "' '" + At("copy") + "' && sync"); }, Clean);
}

void BM_ImportTreeZlib(benchmark::State &state) {
    Tree();
    Compare(
        state, [] { ImportTree(0); },
        [] { Shell("tar -czf '" + At("tree.tgz") + "' -C '" + Tree() + "' ."); }, Clean);
}

} // namespace

BENCHMARK(BM_ImportTreeRaw)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportTreeRawVsSyncedCopy)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportSmallFilesVsSyncedCopy)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportTreeZlib)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Folder());
    return 0;
}
