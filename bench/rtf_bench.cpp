// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing a 5 MiB formatted note as RTF (and reading its text
// alone, as a search does), against Qt's own HTML
// reading and writing of the same document as the reference.
#include "rtf_reader.h"
#include "rtf_writer.h"

#include "bench_note.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Both builders, for the formatted note and for the prose, take this as their size argument: 5 *
// 1024 * 1024 = 5,242,880.
constexpr qsizetype NoteSize = 5 * 1024 * 1024;

// Built on the first call and never deleted, so no document is destroyed during static
// destruction, when the application object in main is already gone.
const QTextDocument &Note() {
    static QTextDocument *doc = [] {
        auto *d = new QTextDocument;
        BenchNote::Build(*d, NoteSize);
        return d;
    }();
    return *doc;
}

const QByteArray &NoteRtf() {
    static const QByteArray rtf = TRtfWriter::Write(Note());
    return rtf;
}

const QString &NoteHtml() {
    static const QString html = Note().toHtml();
    return html;
}

// The reference is fetched before the loop, so building the note is not timed. Creating and
// destroying the target document is, and BM_HtmlRead does the same, which keeps the two
// comparable.
void BM_RtfRead(benchmark::State &state) {
    const QByteArray &rtf = NoteRtf();
    for (auto _ : state) {
        QTextDocument doc;
        TRtfReader().Read(rtf, &doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}

// The fixed seed gives the generator the same sequence on every run.
const QByteArray &ProseRtf() {
    static const QByteArray rtf = [] {
        std::mt19937 rng(1);
        return BenchNote::ProseRtf(rng, NoteSize);
    }();
    return rtf;
}

// The text-only reading a search makes of every note: the formatted note (0)
// and prose (1).
void BM_RtfReadText(benchmark::State &state) {
    const QByteArray &rtf = state.range(0) ? ProseRtf() : NoteRtf();
    for (auto _ : state) {
        QString text;
        TRtfReader().ReadText(rtf, text);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}

void BM_RtfWrite(benchmark::State &state) {
    const QTextDocument &doc = Note();
    // Kept outside the loop because each result dies with its iteration; the last size stands for
    // all, as the document does not change.
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray rtf = TRtfWriter::Write(doc);
        size = rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Reference: Qt reading and writing the same document as HTML.
void BM_HtmlRead(benchmark::State &state) {
    const QString &html = NoteHtml();
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    // QString counts UTF-16 units of two bytes, so 1,000,000 units are reported as 2,000,000
    // bytes.
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}

void BM_HtmlWrite(benchmark::State &state) {
    const QTextDocument &doc = Note();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString html = doc.toHtml();
        size = html.size() * 2;
        benchmark::DoNotOptimize(html.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_RtfRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RtfReadText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HtmlRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RtfWrite)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HtmlWrite)->Unit(benchmark::kMillisecond)->MinTime(2);

// Prints as usual and keeps each benchmark's CPU time per iteration for the
// ratios (CPU time, because other work shares these machines).
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    TRatioReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        // Aggregate rows such as means are skipped. The key is the bare function name, without
        // arguments or the minimum time, so that main can look it up as "BM_RtfRead"; the two
        // BM_RtfReadText rows therefore share one key and the later one stays.
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds_[r.run_name.function_name] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints nothing if either benchmark was filtered out or the reference took no time. Both
    // sides must use the same time unit: 30 ms against 60 ms prints 0.50.
    void Ratio(const char *what, const char *ours, const char *reference) {
        if (seconds_.count(ours) && seconds_.count(reference) && seconds_[reference] > 0)
            printf("%s: RTF takes %.2f x the time of Qt's HTML on the same document\n", what,
                   seconds_[ours] / seconds_[reference]);
    }

  private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char **argv) {
    // Has to come before the application object, which picks its platform plugin when constructed.
    // A value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Also builds the note and both its encodings before any benchmark starts.
    printf("note: %.2f MiB of RTF, %.2f MiB of HTML (UTF-16), %d paragraphs\n",
           NoteRtf().size() / 1048576.0, NoteHtml().size() * 2 / 1048576.0, Note().blockCount());
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter has times only once the run above has finished.
    reporter.Ratio("reading", "BM_RtfRead", "BM_HtmlRead");
    reporter.Ratio("writing", "BM_RtfWrite", "BM_HtmlWrite");
    return 0;
}
