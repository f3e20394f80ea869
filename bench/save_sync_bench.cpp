// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// What the write barriers of a save cost: saving a document of 100,000 entries
// with the barriers (fdatasync before and after the header) against the same
// save on a file whose syncs do nothing, in the same run (counter "ratio").
//
//   SaveSyncCost/0   a save after a hint changed: no new content, so the FAT
//                    goes past the end of the file first and then back down
//                    (two FAT writes, four barriers)
//   SaveSyncCost/1   a save after one small file was added: the FAT goes right
//                    behind the new content (one FAT write, two barriers)
//
// Times are wall-clock (manual timing); the files live in the system's
// temporary folder, so the figure depends on what that folder is on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_stream.h"
#include "my_stream.h"
#include "struct_storage.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEntries = 100000;

// A document file whose write barriers can be switched off.
class TBarrierFile : public TMyFileStream {
  public:
    TBarrierFile(const std::string &path, bool barriers)
        : TMyFileStream(path.c_str(), OpenRead | OpenWrite), barriers_(barriers) {}
    bool _sync() override { return barriers_ ? TMyFileStream::_sync() : true; }

  private:
    bool barriers_;
};

class TBenchDoc : public TStructStorage {
  public:
    TBenchDoc(const std::string &path, bool barriers)
        : TStructStorage(new TBarrierFile(path, barriers), false, nullptr, path.c_str()) {
        file_.reset(Stream);
        Load();
        SetBuffered(true);
    }

  private:
    std::unique_ptr<TMyStream> file_;
};

std::string Build(const std::string &path) {
    std::ofstream(path, std::ios::trunc).flush();
    TStructStorageDocument doc(path.c_str(), false, nullptr);
    doc.SetBuffered(true);
    doc.SetDefPackMethod(-1);
    std::vector<TFolderEntry *> dirs;
    const int folders = kEntries / 10;
    for (int i = 0; i < folders; ++i) {
        TFolderEntry *parent = dirs.empty() || i % 10 == 0 ? &doc.GetRoot() : dirs[size_t(i / 10)];
        dirs.push_back(parent->NewFolder(("folder " + std::to_string(i)).c_str()));
    }
    std::string body(200, 'x');
    for (int i = 0; i < kEntries - folders; ++i) {
        TFileEntry *f =
            dirs[size_t(i) % dirs.size()]->NewFile(("file " + std::to_string(i)).c_str());
        TMyMemoryStream src;
        src.write(body.data(), int(body.size()));
        src.seek(0, 0);
        f->StoreFrom(src);
    }
    doc.update();
    return path;
}

const std::string &Template() {
    static std::string path =
        Build((std::filesystem::temp_directory_path() / "qbx_sync_bench.qmf").string());
    return path;
}

double OneSave(const std::string &path, bool barriers, bool addFile, int round) {
    TBenchDoc doc(path, barriers);
    if (addFile) {
        TFileEntry *f = doc.GetRoot().NewFile(("added " + std::to_string(round)).c_str());
        TMyMemoryStream src;
        src.write("a new note", 10);
        src.seek(0, 0);
        f->StoreFrom(src);
    } else {
        doc.GetRoot().FolderAt(0)->SetHint(("hint " + std::to_string(round)).c_str());
    }
    auto t0 = Clock::now();
    doc.update();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_SaveSyncCost(benchmark::State &state) {
    const bool addFile = state.range(0) != 0;
    const std::string work = Template() + ".work";
    std::filesystem::copy_file(Template(), work, std::filesystem::copy_options::overwrite_existing);
    double with = 0, without = 0;
    int round = 0;
    for (auto _ : state) {
        double w = OneSave(work, true, addFile, ++round);
        double wo = OneSave(work, false, addFile, ++round);
        state.SetIterationTime(w);
        with += w;
        without += wo;
    }
    state.counters["entries"] = kEntries;
    state.counters["with_barriers_ms"] = 1000 * with / double(state.iterations());
    state.counters["without_ms"] = 1000 * without / double(state.iterations());
    state.counters["ratio"] = with / without;
    std::filesystem::remove(work);
}
BENCHMARK(BM_SaveSyncCost)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
