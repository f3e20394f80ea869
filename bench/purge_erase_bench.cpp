// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// What erasing costs: emptying a recycle bin that holds 100 MiB and saving,
// which overwrites the freed blocks with zeros and syncs once, against
// writing 100 MiB of zeros with one sync (dd conv=fdatasync) in the same run
// (counter "ratio" = purge and save / dd).
//
// Times are wall-clock (manual timing); the files live in the system's
// temporary folder, so the figure depends on what that folder is on.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_random.h"
#include "my_stream.h"
#include "struct_storage.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kMiB = 100;

fs::path Folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "qbx_purge_erase_bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A saved document whose recycle bin holds one file of 100 MiB (stored as it
// is), beside a small kept note.
const fs::path &Template() {
    static const fs::path path = [] {
        const fs::path p = Folder() / "template.qmf";
        std::ofstream(p, std::ios::trunc).flush();
        TStructStorageDocument doc(p.c_str(), false, nullptr);
        doc.SetBuffered(true);
        doc.SetDefPackMethod(-1);
        BenchRandom::TRandom random(7);
        TMyMemoryStream big(1 << 20);
        std::string chunk(1 << 20, '\0');
        for (int i = 0; i < kMiB; ++i) {
            for (size_t k = 0; k < chunk.size(); k += 8) {
                const uint64_t v = random.Next();
                std::memcpy(&chunk[k], &v, 8);
            }
            big.write(chunk.data(), int(chunk.size()));
        }
        big.seek(0, 0);
        TFolderEntry *gone = doc.GetRoot().NewFolder("gone");
        gone->NewFile("big.bin")->StoreFrom(big);
        TMyMemoryStream note;
        note.write("a kept note", 11);
        note.seek(0, 0);
        doc.GetRoot().NewFile("note.rtf")->StoreFrom(note);
        doc.update();
        gone->MarkRemoved();
        doc.update();
        return p;
    }();
    return path;
}

void SyncFile(const fs::path &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void BM_PurgeErase(benchmark::State &state) {
    const fs::path work = Folder() / "work.qmf", zeros = Folder() / "zeros.bin";
    const std::string dd = "dd if=/dev/zero of='" + zeros.string() +
                           "' bs=1M count=" + std::to_string(kMiB) + " conv=fdatasync status=none";
    double purge = 0, written = 0;
    for (auto _ : state) {
        fs::copy_file(Template(), work, fs::copy_options::overwrite_existing);
        SyncFile(work); // the copy's own writes are not the purge's
        double t;
        {
            TStructStorageDocument doc(work.c_str(), false, nullptr);
            doc.SetBuffered(true);
            const auto t0 = Clock::now();
            doc.GetRoot().Purge(true);
            doc.update();
            t = Seconds(t0);
        }
        const auto t1 = Clock::now();
        if (std::system(dd.c_str()) != 0) state.SkipWithError("dd failed");
        written += Seconds(t1);
        fs::remove(zeros);
        purge += t;
        state.SetIterationTime(t);
    }
    state.counters["MiB"] = kMiB;
    state.counters["purge_ms"] = 1000 * purge / double(state.iterations());
    state.counters["dd_ms"] = 1000 * written / double(state.iterations());
    state.counters["ratio"] = purge / written;
    fs::remove(work);
}
BENCHMARK(BM_PurgeErase)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
