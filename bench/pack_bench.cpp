// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Packing and unpacking speed and packed size of the own method (LZ_QUORVID) at
// levels 0, 6 and 9 against zlib at the same levels, on the same inputs in the
// same run: generated text, an executable from /usr/bin (or generated records
// when none is readable) and random bytes. After the usual table a second one
// gives the own method's figures as ratios to zlib's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_random.h"
#include "lz_quorvid.h"
#include "my_stream.h"
#include "my_zlib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 4 MiB, that is 4,194,304 bytes. The text has exactly this size and the random input half of it;
// an executable may give less, but at least 1 MiB.
constexpr size_t kInputSize = 4u << 20;

using BenchRandom::TRandom;

// Prose-like text: 3000 made-up words drawn with Zipf frequencies, in sentences
// and paragraphs.
Bytes MakeText(size_t size) {
    // The 20 entries match the % 20 that draws from them below; change both together.
    static const char *const kSyllables[] = {"ka", "lo",  "mi", "ne",  "ru", "sta", "tor",
                                             "ve", "qui", "ll", "mar", "do", "en",  "is",
                                             "th", "ar",  "pe", "sol", "an", "ic"};
    TRandom r(42);
    std::vector<std::string> words;
    std::vector<double> cumulative;
    double sum = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        const int n = 1 + int(r.Next() % 4);
        for (int k = 0; k < n; ++k)
            w += kSyllables[r.Next() % 20];
        words.push_back(w);
        // Weights fall as 1/rank: 1, 0.5, 0.333 and so on, so the running sums begin 1, 1.5,
        // 1.833. They ascend, which the binary search below relies on.
        sum += 1.0 / (i + 1);
        cumulative.push_back(sum);
    }
    Bytes out;
    // The loop can overshoot by at most 13 bytes (a word of four syllables with three letters
    // each, then two separators), so the extra 64 bytes avoid a reallocation.
    out.reserve(size + 64);
    int inSentence = 0;
    while (out.size() < size) {
        // Picks the first word whose running sum reaches u: u = 1.2 skips the sum 1 and takes
        // index 1 (sum 1.5). The index stays inside the list as long as Unit() does not exceed 1.
        const double u = r.Unit() * sum;
        std::string w = words[size_t(std::lower_bound(cumulative.begin(), cumulative.end(), u) -
                                     cumulative.begin())];
        // w is a copy, so the capital letter does not get into the word list.
        if (inSentence == 0) w[0] = char(toupper(w[0]));
        out.insert(out.end(), w.begin(), w.end());
        // The first four words never end a sentence; from the fifth on each has a chance of 1 in
        // 12. The count is tested first, so no random number is drawn for the first four, and
        // swapping the two tests would change the generated text.
        if (++inSentence > 4 && r.Next() % 12 == 0) {
            out.push_back('.');
            out.push_back(r.Next() % 6 == 0 ? '\n' : ' ');
            inSentence = 0;
        } else {
            out.push_back(r.Next() % 15 == 0 ? ',' : ' ');
            if (out.back() == ',') out.push_back(' ');
        }
    }
    // Cuts off the overshoot, possibly in the middle of a word.
    out.resize(size);
    return out;
}

// Fixed-size records of counters, measurements and short names, as a stand-in
// for binary files when no executable can be read.
Bytes MakeRecords(size_t size) {
    TRandom r(7);
    Bytes out;
    out.reserve(size + 64);
    uint32_t id = 1000;
    while (out.size() < size) {
        // Layout: id at 0, value at 4, flags at 8, two zero bytes, name at 12 to 31. Zeroing the
        // record first gives the gap and the bytes after the name a defined value.
        uint8_t rec[32] = {};
        // Ids rise by 1 to 3 per record, so neighbouring records differ little in their first four
        // bytes.
        id += 1 + uint32_t(r.Next() % 3);
        memcpy(rec, &id, 4);
        const float value = float(100.0 + 10.0 * std::sin(id * 0.01) + r.Unit());
        memcpy(rec + 4, &value, 4);
        const uint16_t flags = uint16_t(r.Next() % 4 == 0 ? 0x8001 : 0x0001);
        memcpy(rec + 8, &flags, 2);
        snprintf(reinterpret_cast<char *>(rec + 12), 20, "item-%u", unsigned(id % 5000));
        out.insert(out.end(), rec, rec + 32);
    }
    out.resize(size);
    return out;
}

// Takes the first listed file that opens and yields at least 1 MiB, reading no more than size
// bytes. The path, or a note that records were generated, goes to source, because the figures
// depend on which input was used.
Bytes MakeBinary(size_t size, std::string &source) {
    for (const char *path : {"/usr/bin/cmake", "/usr/bin/ctest", "/usr/bin/clang-14",
                             "/usr/bin/gdb", "/usr/bin/perl", "/usr/bin/bash"}) {
        std::ifstream file(path, std::ios::binary);
        if (!file) continue;
        Bytes bytes(size);
        file.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(size));
        // A file shorter than size makes the read stop early; gcount() tells how much arrived, and
        // the resize drops the unused zero tail.
        bytes.resize(size_t(file.gcount()));
        if (bytes.size() >= (1u << 20)) {
            source = path;
            return bytes;
        }
    }
    source = "generated records";
    return MakeRecords(size);
}

Bytes MakeRandom(size_t size) {
    TRandom r(99);
    Bytes out(size);
    for (auto &b : out)
        b = uint8_t(r.Next() >> 56);
    return out;
}

// Reads a byte buffer the caller owns.
class TSource : public TMyStream {
  public:
    // Keeps a reference and no copy, so the vector must outlive the stream and stay unchanged
    // while it is read.
    explicit TSource(const Bytes &bytes) : bytes_(bytes) {}
    const char *GetName() const override { return "bench source"; }
    int _read(void *buffer, int length) override {
        // A negative length counts as 0, and at the end of the data the result is 0. With 10 bytes
        // left, a request for 4096 returns 10 and the next one 0. at_ never passes the size, so
        // the subtraction cannot wrap.
        const int n = int(std::min<size_t>(size_t(std::max(length, 0)), bytes_.size() - at_));
        memcpy(buffer, bytes_.data() + at_, size_t(n));
        at_ += size_t(n);
        return n;
    }
    int _write(const void *, int) override { return 0; }
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override {
        // Only origin 0 moves the position, clamped to the buffer; other origins just report where
        // it stands.
        at_ = origin == 0 ? std::min<size_t>(size_t(std::max(offset, 0)), bytes_.size()) : at_;
        return int(at_);
    }

  private:
    const Bytes &bytes_;
    size_t at_ = 0;
};

// Appends to a byte buffer that keeps its capacity between iterations.
class TSink : public TMyStream {
  public:
    const char *GetName() const override { return "bench sink"; }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override {
        const uint8_t *p = static_cast<const uint8_t *>(buffer);
        bytes_.insert(bytes_.end(), p, p + length);
        return length;
    }
    int _SetSize(int) override { return -1; }
    // Writing goes on at the end whatever is asked for here; the result is the number of bytes
    // held.
    int seek(int, int) override { return int(bytes_.size()); }
    void Clear() { bytes_.clear(); }
    const Bytes &Data() const { return bytes_; }

  private:
    Bytes bytes_;
};

struct TInput {
    std::string name;
    Bytes bytes;
};

// Benchmarks keep pointers to these elements, so the list must be complete before the first one is
// registered: a later push_back could move them.
std::vector<TInput> &Inputs() {
    static std::vector<TInput> inputs;
    return inputs;
}

enum TMethod { Own, Zlib };

// Returns 0 on success for either method. The zlib object is made anew per call, so its setup
// counts in the measured time.
int Pack(TMethod method, TMyStream &in, TMyStream &out, int level) {
    if (method == Own) return LzQuorvid::Compress(in, out, level);
    TMyZlib zlib;
    return zlib.Compress(in, out, level);
}

int Unpack(TMethod method, TMyStream &in, TMyStream &out) {
    if (method == Own) return LzQuorvid::Decompress(in, out);
    TMyZlib zlib;
    return zlib.Decompress(in, out);
}

void BM_Pack(benchmark::State &state, const TInput *input, TMethod method, int level) {
    TSink sink;
    for (auto _ : state) {
        TSource source(input->bytes);
        sink.Clear();
        if (Pack(method, source, sink, level) != 0) state.SkipWithError("packing failed");
    }
    // Speed counts unpacked bytes, here and in BM_Unpack, so the MB/s of both directions and
    // methods can be compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->bytes.size()));
    state.counters["packed_bytes"] = double(sink.Data().size());
    state.counters["packed_ratio"] = double(sink.Data().size()) / double(input->bytes.size());
}

void BM_Unpack(benchmark::State &state, const TInput *input, TMethod method, int level) {
    TSink packed, sink;
    {
        // Packed once before the loop, so this does not count in the unpacking time.
        TSource source(input->bytes);
        Pack(method, source, packed, level);
    }
    for (auto _ : state) {
        TSource source(packed.Data());
        sink.Clear();
        if (Unpack(method, source, sink) != 0) state.SkipWithError("unpacking failed");
    }
    // Compares the output of the last iteration, after the loop so that the comparison is not
    // timed.
    if (sink.Data() != input->bytes) state.SkipWithError("unpacked bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->bytes.size()));
    state.counters["packed_bytes"] = double(packed.Data().size());
}

// Prints the usual table, then the own method against zlib per input, level
// and direction.
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            auto speed = run.counters.find("bytes_per_second");
            auto size = run.counters.find("packed_bytes");
            if (speed == run.counters.end() || size == run.counters.end()) continue;
            // The key is the registered name, such as pack/text/own/6; a later run of the same
            // name replaces the earlier figures.
            results_[run.benchmark_name()] = {speed->second.value, size->second.value};
        }
    }
    // The ratios need both methods' results, so they are printed after the last run.
    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\n%-8s %5s | %10s %10s %6s | %10s %10s %6s | %10s %10s %6s\n", "input", "level",
               "own pack", "zlib pack", "ratio", "own unp.", "zlib unp.", "ratio", "own size",
               "zlib size", "ratio");
        printf("%-8s %5s | %10s %10s %6s | %10s %10s %6s | %10s %10s %6s\n", "", "", "MB/s", "MB/s",
               "", "MB/s", "MB/s", "", "bytes", "bytes", "");
        for (const TInput &input : Inputs())
            for (int level : {0, 6, 9}) {
                auto get = [&](const char *dir, const char *method) {
                    auto it = results_.find(std::string(dir) + "/" + input.name + "/" + method +
                                            "/" + std::to_string(level));
                    // A benchmark that was filtered out or failed shows as zeros, and the ratio
                    // below then prints 0 instead of dividing by zero.
                    return it == results_.end() ? TResult{} : it->second;
                };
                const TResult op = get("pack", "own"), zp = get("pack", "zlib");
                const TResult ou = get("unpack", "own"), zu = get("unpack", "zlib");
                auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
                printf("%-8s %5d | %10.1f %10.1f %6.2f | %10.1f %10.1f %6.2f | %10.0f %10.0f "
                       "%6.3f\n",
                       input.name.c_str(), level, op.speed / 1e6, zp.speed / 1e6,
                       ratio(op.speed, zp.speed), ou.speed / 1e6, zu.speed / 1e6,
                       ratio(ou.speed, zu.speed), op.size, zp.size, ratio(op.size, zp.size));
            }
        printf("ratio = own / zlib: above 1 the own method is faster, or its output larger.\n");
    }

  private:
    struct TResult {
        // Bytes per second; the table divides by 1e6 for MB/s.
        double speed = 0;
        double size = 0;
    };
    std::map<std::string, TResult> results_;
};

} // namespace

int main(int argc, char **argv) {
    std::string binarySource;
    Inputs().push_back({"text", MakeText(kInputSize)});
    Inputs().push_back({"binary", MakeBinary(kInputSize, binarySource)});
    Inputs().push_back({"random", MakeRandom(kInputSize / 2)});
    benchmark::AddCustomContext("binary input", binarySource);

    for (const char *dir : {"pack", "unpack"})
        for (const TInput &input : Inputs())
            for (int level : {0, 6, 9})
                for (TMethod method : {Own, Zlib}) {
                    // Must keep the same parts and order as the key built in Finalize(), or the
                    // table finds no results.
                    const std::string name = std::string(dir) + "/" + input.name + "/" +
                                             (method == Own ? "own" : "zlib") + "/" +
                                             std::to_string(level);
                    // Tells "pack" from "unpack" by the first letter; both functions share one
                    // signature, so either fits the registration.
                    auto fn = dir[0] == 'p' ? BM_Pack : BM_Unpack;
                    benchmark::RegisterBenchmark(name.c_str(), fn, &input, method, level)
                        ->Unit(benchmark::kMillisecond);
                }

    // Removes the flags the library knows from argv; anything left over ends the program with 1
    // before a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
