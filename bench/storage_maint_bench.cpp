// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Document maintenance and folder operations at scale.
//
//   OptimizeVsCopy      OptimizeForSize of a 256 MiB document whose every other
//                       file was deleted and purged, against a plain copy of the
//                       same document file in the same run (counter "ratio").
//   Enumerate/N         recursive enumeration of a folder of N entries (200,000
//                       too, to show the trend once the tree no longer fits in
//                       the processor's caches).
//   CopyFolder/N        CopyTo of that folder into another folder.
//
// Documents are built once per size in a temporary folder; each optimize or copy
// run works on a fresh copy of that file. Times are wall-clock (manual timing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "entry.h"
#include "my_stream.h"
#include "struct_storage.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qm-bench-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TempDir &Dir() {
    static TempDir dir;
    return dir;
}

void CreateEmpty(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    std::fclose(f);
}

// The reference: copy a file with a plain read/write loop.
// The target is removed first: truncating an existing file would make ext4
// force its blocks to disk on close, which a fresh file does not.
void CopyFile(const std::string &from, const std::string &to) {
    ::unlink(to.c_str());
    int in = ::open(from.c_str(), O_RDONLY);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) throw std::runtime_error("cannot copy " + from);
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n <= 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, size_t(n - done));
            if (w <= 0) throw std::runtime_error("write failed");
            done += w;
        }
    }
    ::close(in);
    ::close(out);
}

std::unique_ptr<TStructStorageDocument> NewDocument(const std::string &path) {
    CreateEmpty(path);
    auto doc = std::make_unique<TStructStorageDocument>(path.c_str(), false, nullptr);
    doc->SetDefPackMethod(-1);
    doc->SetBuffered(true);
    return doc;
}

void Store(TFileEntry &file, const char *bytes, int size) {
    TMyMemoryStream m(size);
    m.write(bytes, size);
    m.seek(0, 0);
    file.StoreFrom(m);
}

// --- optimize for size ------------------------------------------------------

constexpr int kFiles = 1024;
constexpr int kFileSize = 256 * 1024;

const std::string &FragmentedTemplate() {
    static std::string path;
    if (!path.empty()) return path;
    path = (Dir().path / "fragmented.qmf").string();
    auto doc = NewDocument(path);
    std::vector<char> bytes(kFileSize);
    for (int i = 0; i < kFiles; ++i) {
        for (int j = 0; j < kFileSize; j += 4096)
            bytes[size_t(j)] = char(i + j);
        std::string name = "file" + std::to_string(i);
        Store(*doc->GetRoot().NewFile(name.c_str()), bytes.data(), kFileSize);
    }
    doc->update();
    for (int i = 0; i < kFiles; i += 2)
        doc->GetRoot().GetFileByName(("file" + std::to_string(i)).c_str(), false)->MarkRemoved();
    doc->GetRoot().Purge(false);
    doc->update();
    return path;
}

void BM_OptimizeVsCopy(benchmark::State &state) {
    const std::string &source = FragmentedTemplate();
    const std::string work = (Dir().path / "work.qmf").string();
    const std::string copy = (Dir().path / "copy.qmf").string();
    double optimizeTotal = 0, copyTotal = 0;
    int32_t moved = 0, before = 0, after = 0;
    for (auto _ : state) {
        CopyFile(source, work);
        TStructStorageDocument doc(work.c_str(), false, nullptr);
        before = doc.GetFileSize();
        auto t0 = Clock::now();
        moved = doc.OptimizeForSize(nullptr, 0);
        double optimize = Seconds(t0);
        after = doc.GetFileSize();

        t0 = Clock::now();
        CopyFile(source, copy);
        double plain = Seconds(t0);

        state.SetIterationTime(optimize);
        optimizeTotal += optimize;
        copyTotal += plain;
    }
    state.counters["moved_blocks"] = moved;
    state.counters["MiB_before"] = before / 1048576.0;
    state.counters["MiB_after"] = after / 1048576.0;
    state.counters["optimize_ms"] = 1000 * optimizeTotal / double(state.iterations());
    state.counters["copy_ms"] = 1000 * copyTotal / double(state.iterations());
    state.counters["ratio"] = optimizeTotal / copyTotal;
    fs::remove(work);
    fs::remove(copy);
}
BENCHMARK(BM_OptimizeVsCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// --- enumeration and copy of a large folder ---------------------------------

constexpr int kFilesPerFolder = 999; // a folder and its files: 1,000 entries
constexpr int kContentSize = 100;

// root\src holds n entries (subfolders of 999 files each); root\dst is empty.
const std::string &TreeTemplate(int entries) {
    static std::map<int, std::string> paths;
    std::string &path = paths[entries];
    if (!path.empty()) return path;
    path = (Dir().path / ("tree" + std::to_string(entries) + ".qmf")).string();
    auto doc = NewDocument(path);
    TFolderEntry *src = doc->GetRoot().NewFolder("src");
    doc->GetRoot().NewFolder("dst");
    char bytes[kContentSize];
    for (int folder = 0; folder < entries / (kFilesPerFolder + 1); ++folder) {
        TFolderEntry *f = src->NewFolder(("folder" + std::to_string(folder)).c_str());
        for (int i = 0; i < kFilesPerFolder; ++i) {
            snprintf(bytes, sizeof bytes, "%d/%d", folder, i);
            TFileEntry *file = f->NewFile(("note" + std::to_string(i) + ".txt").c_str());
            Store(*file, bytes, kContentSize);
        }
    }
    doc->update();
    return path;
}

uint8_t Count(int, const char *, const char *, int32_t, intptr_t user) {
    ++*reinterpret_cast<int64_t *>(user);
    return 1;
}

void BM_Enumerate(benchmark::State &state) {
    const int entries = int(state.range(0));
    TStructStorageDocument doc(TreeTemplate(entries).c_str(), true, nullptr);
    int64_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        auto t0 = Clock::now();
        doc.EnumEntries("src", Count, true, intptr_t(&seen));
        state.SetIterationTime(Seconds(t0));
    }
    if (seen != entries) state.SkipWithError("wrong entry count");
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_Enumerate)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CopyFolder(benchmark::State &state) {
    const int entries = int(state.range(0));
    const std::string &source = TreeTemplate(entries);
    const std::string work = (Dir().path / "copywork.qmf").string();
    for (auto _ : state) {
        CopyFile(source, work);
        TStructStorageDocument doc(work.c_str(), false, nullptr);
        doc.SetBuffered(true);
        TFolderEntry &root = doc.GetRoot();
        TFolderEntry *src = root.GetFolderByName("src", false, nullptr);
        TFolderEntry *dst = root.GetFolderByName("dst", false, nullptr);
        auto t0 = Clock::now();
        root.CopyTo(src, dst, -1, 0, nullptr);
        state.SetIterationTime(Seconds(t0));
        int64_t seen = 0;
        doc.EnumEntries("dst\\src", Count, true, intptr_t(&seen));
        if (seen != entries) state.SkipWithError("wrong entry count in the copy");
    }
    state.SetItemsProcessed(state.iterations() * entries);
    fs::remove(work);
}
BENCHMARK(BM_CopyFolder)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
