// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Encrypted documents against plain ones, side by side in each run:
//   Import1GiB   a 1 GiB outside file imported stored as is (method -1) into an
//                encrypted document  vs  into a plain one
//   Export1GiB   that entry exported from the encrypted document  vs  the plain
//   Open100k     opening a document of 100,000 items (a folder with a title and
//                a small note each), encrypted with the default key derivation
//                vs  plain
// Each repetition times both sides and reports enc_s, plain_s and ratio =
// enc / plain in wall time. The order alternates; of the eight repetitions of
// import and export each side goes first four times, and every one is shown.
// Before each side, untimed, its document is made anew (import) or the
// exported file removed (export): both sides write into space just freed, and
// neither replaces a file the other wrote. Open100k also reports kdf_s, one
// key derivation at the default cost measured on its own in the same
// repetition, and ratio_without_kdf = (enc - kdf) / plain. Its derivation
// varies by tens of milliseconds, as much as the whole plain open, so it also
// opens a copy encrypted at the cheapest cost (1 pass, 8 KiB) and reports
// ratio_cheap_kdf = cheap / plain: what the encryption costs the open besides
// the derivation. Read the median rows.
// The file has 1 GiB unless QM_ENCRYPTION_BENCH_MIB says otherwise; everything
// lives in the temporary folder. The documents to import into are encrypted
// before the clock starts: the import's figure holds no key derivation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_random.h"
#include "qbx_crypto.h"
#include "struct_storage.h"

namespace {

namespace fs = std::filesystem;

using BenchRandom::TRandom;

constexpr const char *kPassword = "bench password";

const char *Answer(const char *, const char *, int) {
    return kPassword;
}

const std::string &Folder() {
    static const std::string dir = [] {
        fs::path p =
            fs::temp_directory_path() / ("qm_encryption_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return dir;
}

std::string At(const char *name) {
    return Folder() + "/" + name;
}

// Random bytes with stretches of text: packing is off, so only the size counts.
const std::string &Source() {
    static const std::string path = [] {
        const char *env = getenv("QM_ENCRYPTION_BENCH_MIB");
        const size_t size = size_t(env && atoi(env) > 0 ? atoi(env) : 1024) << 20;
        TRandom r(11);
        std::string p = At("source.bin");
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        std::vector<char> piece(1 << 20);
        for (size_t written = 0; written < size;) {
            for (size_t i = 0; i < piece.size(); i += 8) {
                const uint64_t v = r.Next();
                memcpy(&piece[i], &v, 8);
            }
            const size_t n = std::min(piece.size(), size - written);
            out.write(piece.data(), std::streamsize(n));
            written += n;
        }
        return p;
    }();
    return path;
}

double Seconds(const std::function<void()> &f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A new document at path, stored as is; encrypted (cheaply: the key's cost is
// not what the import measures) when asked.
void NewDoc(const std::string &path, bool encrypted) {
    std::ofstream(path, std::ios::trunc).flush();
    TStructStorageDocument doc(path.c_str(), false, Answer);
    doc.SetDefPackMethod(-1);
    if (encrypted) doc.EncryptNewDocument(kPassword, strlen(kPassword), {1, 8u << 10});
    doc.update();
}

void Import(const std::string &path) {
    TStructStorageDocument doc(path.c_str(), false, Answer);
    doc.SetBuffered(true);
    doc._FindFile("content", true)->ImportFrom(Source().c_str());
    doc.update();
}

// Both sides, the order alternating between repetitions (turn counts them,
// one counter for each benchmark). prepare(encrypted) runs, untimed, right
// before each side, so that both start from the same state: the same files
// just freed, nothing of the other side's left to replace or drop.
void SideBySide(benchmark::State &state, int &turn, const std::function<void()> &encrypted,
                const std::function<void()> &plain, const std::function<void(bool)> &prepare) {
    for (auto _ : state) {
        double enc = 0, pl = 0;
        auto side = [&](bool e) {
            prepare(e);
            (e ? enc : pl) = Seconds(e ? encrypted : plain);
        };
        const bool encFirst = turn++ % 2 == 1;
        side(encFirst);
        side(!encFirst);
        state.SetIterationTime(enc);
        state.counters["enc_s"] = enc;
        state.counters["plain_s"] = pl;
        state.counters["ratio"] = enc / pl;
    }
}

void BM_Import1GiB(benchmark::State &state) {
    static int turn = 0;
    const std::string enc = At("import-enc.qmf"), plain = At("import-plain.qmf");
    Source();
    SideBySide(
        state, turn, [&] { Import(enc); }, [&] { Import(plain); },
        [&](bool e) { NewDoc(e ? enc : plain, e); });
    fs::remove(enc);
    fs::remove(plain);
}

void BM_Export1GiB(benchmark::State &state) {
    static int turn = 0;
    const std::string enc = At("export-enc.qmf"), plain = At("export-plain.qmf");
    const std::string out = At("exported.bin");
    NewDoc(enc, true);
    NewDoc(plain, false);
    Import(enc);
    Import(plain);
    {
        TStructStorageDocument e(enc.c_str(), true, Answer), p(plain.c_str(), true, Answer);
        TFileEntry *fe = e._FindFile("content", false), *fp = p._FindFile("content", false);
        SideBySide(
            state, turn, [&] { fe->ExportTo(out.c_str()); }, [&] { fp->ExportTo(out.c_str()); },
            [&](bool) { fs::remove(out); });
    }
    fs::remove(out);
    fs::remove(enc);
    fs::remove(plain);
}

// 100,000 items, ten to a folder below the one before, each with a title and
// a note of 200 bytes; the encrypted copy with the default key derivation.
void BuildItems(const std::string &plain, const std::string &enc, const std::string &cheap) {
    std::ofstream(plain, std::ios::trunc).flush();
    {
        TStructStorageDocument doc(plain.c_str(), false, nullptr);
        doc.SetBuffered(true);
        std::vector<TFolderEntry *> items;
        const std::string note(200, 'n');
        for (int i = 0; i < 100000; ++i) {
            TFolderEntry *parent =
                items.empty() || i % 10 == 0 ? &doc.GetRoot() : items[size_t(i / 10)];
            TFolderEntry *item = parent->NewFolder(("item " + std::to_string(i)).c_str());
            item->SetHint(("Title of item number " + std::to_string(i)).c_str());
            TMyMemoryStream src;
            src.write(note.data(), int(note.size()));
            src.seek(0, 0);
            item->NewFile("_~_~_notes.rtf")->StoreFrom(src);
            items.push_back(item);
        }
        doc.update();
    }
    const std::pair<const std::string *, QbxCrypto::TKdfParams> copies[] = {
        {&enc, QbxCrypto::TKdfParams{}},
        {&cheap, QbxCrypto::TKdfParams{QbxCrypto::kMinOpsLimit, QbxCrypto::kMinMemLimit}}};
    for (const auto &[path, params] : copies) {
        fs::copy_file(plain, *path, fs::copy_options::overwrite_existing);
        TStructStorageDocument doc(path->c_str(), false, nullptr);
        doc.EncryptDocument(kPassword, strlen(kPassword), params);
    }
}

void BM_Open100k(benchmark::State &state) {
    const std::string plain = At("items-plain.qmf"), enc = At("items-enc.qmf"),
                      cheap = At("items-enc-cheap.qmf");
    BuildItems(plain, enc, cheap);
    QbxCrypto::TKeyRecord record;
    {
        QbxCrypto::TSecretKey key;
        record =
            QbxCrypto::CreateKeyRecord(kPassword, strlen(kPassword), QbxCrypto::TKdfParams{}, key);
    }
    int folders = 0;
    auto open = [&](const std::string &path) {
        TStructStorageDocument doc(path.c_str(), true, Answer);
        folders = doc.GetRoot().GetFolderCount();
        benchmark::DoNotOptimize(folders);
    };
    static int turn = 0;
    for (auto _ : state) {
        double e = 0, p = 0;
        if (turn++ % 2 == 0) {
            p = Seconds([&] { open(plain); });
            e = Seconds([&] { open(enc); });
        } else {
            e = Seconds([&] { open(enc); });
            p = Seconds([&] { open(plain); });
        }
        const double c = Seconds([&] { open(cheap); });
        const double kdf = Seconds([&] {
            QbxCrypto::TSecretKey k = QbxCrypto::UnwrapKey(record, kPassword, strlen(kPassword));
            benchmark::DoNotOptimize(k);
        });
        state.SetIterationTime(e);
        state.counters["enc_s"] = e;
        state.counters["plain_s"] = p;
        state.counters["kdf_s"] = kdf;
        state.counters["ratio"] = e / p;
        state.counters["ratio_without_kdf"] = (e - kdf) / p;
        state.counters["cheap_s"] = c;
        state.counters["ratio_cheap_kdf"] = c / p;
    }
    state.counters["top_folders"] = folders;
    fs::remove(plain);
    fs::remove(enc);
    fs::remove(cheap);
}

BENCHMARK(BM_Import1GiB)
    ->Iterations(1)
    ->Repetitions(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export1GiB)
    ->Iterations(1)
    ->Repetitions(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open100k)
    ->Iterations(1)
    ->Repetitions(9)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
