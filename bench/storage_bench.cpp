// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Open (load) and save of documents with many entries: both must grow linearly.
// Reports per-size times; compare the 200k and 100k rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "my_stream.h"
#include "struct_storage.h"

namespace {

// The name depends on the entry count alone, so main can work out the same paths again when it
// deletes the documents.
std::string DocPath(int entries) {
    return (std::filesystem::temp_directory_path() /
            ("qbx_bench_" + std::to_string(entries) + ".qmf"))
        .string();
}

// One tenth folders, the rest small files spread over them.
const std::string &BuildDoc(int entries) {
    // Each size is built once per run and shared by the benchmarks. References to map values stay
    // valid when other sizes are inserted, so callers may hold the returned path.
    static std::map<int, std::string> built;
    auto it = built.find(entries);
    if (it != built.end()) return it->second;
    std::string path = DocPath(entries);
    // Creates the file, or empties one left by an earlier run, before the document opens it.
    std::ofstream(path, std::ios::trunc).flush();
    {
        TStructStorageDocument doc(path.c_str(), false, nullptr);
        doc.SetBuffered(true);
        doc.SetDefPackMethod(-1);
        int folders = entries / 10;
        std::vector<TFolderEntry *> dirs;
        for (int i = 0; i < folders; ++i) {
            // Every tenth folder goes under the root, the others under folder i / 10: 1 to 9 go
            // into folder 0, 10 into the root, 11 to 19 into folder 1. As i / 10 is less than i
            // here, the parent already exists.
            TFolderEntry *parent =
                dirs.empty() || i % 10 == 0 ? &doc.GetRoot() : dirs[size_t(i / 10)];
            dirs.push_back(parent->NewFolder(("folder " + std::to_string(i)).c_str()));
            dirs.back()->SetHint(("Item number " + std::to_string(i)).c_str());
        }
        std::string body(200, 'x');
        // With 25000 entries this makes 22500 files over 2500 folders, nine in each. Fewer than 10
        // entries would leave dirs empty and the modulo below dividing by zero.
        for (int i = 0; i < entries - folders; ++i) {
            TFileEntry *f = dirs[size_t(i) % dirs.size()]->NewFile(
                ("file " + std::to_string(i) + ".txt").c_str());
            TMyMemoryStream src;
            src.write(body.data(), int(body.size()));
            src.seek(0, 0);
            f->StoreFrom(src);
        }
        doc.update();
    }
    return built[entries] = path;
}

void BM_Open(benchmark::State &state) {
    const std::string &path = BuildDoc(int(state.range(0)));
    for (auto _ : state) {
        // Constructed inside the loop, so the timing covers closing the document as well as
        // loading it.
        TStructStorageDocument doc(path.c_str(), true, nullptr);
        benchmark::DoNotOptimize(doc.GetRoot().GetFolderCount());
    }
    state.counters["entries"] = double(state.range(0));
}

void BM_Save(benchmark::State &state) {
    // Saves go to the shared file, not to a copy; only a hint changes, so the entry count stays
    // valid for later benchmarks.
    const std::string &path = BuildDoc(int(state.range(0)));
    TStructStorageDocument doc(path.c_str(), false, nullptr);
    doc.SetBuffered(true);
    for (auto _ : state) {
        doc.GetRoot().FolderAt(0)->SetHint("changed");
        doc.update();
    }
    state.counters["entries"] = double(state.range(0));
}

void BM_ReadAllStreams(benchmark::State &state) {
    const std::string &path = BuildDoc(int(state.range(0)));
    TStructStorageDocument doc(path.c_str(), true, nullptr);
    for (auto _ : state) {
        uint64_t total = 0;
        // An explicit stack replaces recursion; its order doesn't matter to the sum.
        std::vector<TFolderEntry *> todo{&doc.GetRoot()};
        while (!todo.empty()) {
            TFolderEntry *f = todo.back();
            todo.pop_back();
            for (int i = 0; i < f->GetFileCount(); ++i)
                total += doc.GetStorage().GetStreamChecksum(f->FileAt(i)->GetStreamID());
            for (int i = 0; i < f->GetFolderCount(); ++i)
                todo.push_back(f->FolderAt(i));
        }
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_Open)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllStreams)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Must list every size passed to Arg above, or that document stays behind. Sizes a filter
    // skipped have no file, and remove then merely returns an error.
    for (int n : {25000, 50000, 100000, 200000})
        std::remove(DocPath(n).c_str());
    return 0;
}
