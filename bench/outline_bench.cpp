// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with large outlines: opening a document (until its outline
// is loaded) must grow linearly with the item count, and selecting an item
// (which loads its note into the editor) must cost the same in a small and a
// large document. Reports per-size wall and processor times, and at the end
// the ratios 20k/10k (load) and 20k/2.5k (select). The documents (50
// top-level items, a few dozen subitems per folder, a short RTF note in
// every item) are made once per size in a temporary folder.
// events_ms is the one pass of the event loop after the open, outside the
// timing; rows_painted the outline rows painted per selection.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_outline_doc.h"
#include "bench_window.h"
#include "editor_controller.h"
#include "main_form.h"
#include "outline_node.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTopLevel = 50;

const char kNote[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                     "Minutes of the meeting: the \\b draft\\b0  is agreed, the \\i budget\\i0  "
                     "follows next week.\\par Open points: none.\\par}";

QTemporaryDir *g_dir = nullptr;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// This thread's processor time in milliseconds: steadier than the wall clock
// on a shared machine, but blind to waiting, also for the threads Qt paints
// with.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

TQBX_DllWrapper &Dll() {
    static TQBX_DllWrapper dll(QM_BENCH_LIBQBX);
    return dll;
}

const BenchOutline::TBenchDoc &Doc(int items) {
    static std::map<int, BenchOutline::TBenchDoc> built;
    auto it = built.find(items);
    if (it != built.end()) return it->second;
    BenchOutline::TBenchDoc info;
    info.Path = g_dir->filePath(QStringLiteral("outline_%1.qmf").arg(items));
    const QString note = g_dir->filePath(QStringLiteral("note.rtf"));
    {
        QFile f(note);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(kNote);
    }
    {
        QFile f(info.Path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.close();
    }
    QBX_DOC doc = Dll().qbx_open(info.Path.toUtf8().constData(), 0, nullptr);
    bool ok = doc && Dll().qbx_get_folder(doc, "\\Organizer\\data\\", 1);
    if (ok)
        ok = BenchOutline::TDocBuilder(Dll(), doc, note.toStdString(), kTopLevel)
                 .Build(items, &info);
    if (ok) ok = Dll().qbx_save(doc);
    if (doc) Dll().qbx_close(doc);
    if (!ok) {
        std::fprintf(stderr, "building the %d-item document failed: %s\n", items,
                     Dll().LastError().Msg.c_str());
        info.Items = -1;
    }
    return built[items] = info;
}

std::unique_ptr<TMainForm> g_form;

TMainForm &Form() {
    if (!g_form) g_form = BenchWindow::Start(QM_BENCH_LIBQBX, g_dir->path());
    return *g_form;
}

int Levels(QTreeWidgetItem *item) {
    FillChildren(item);
    int deepest = 0;
    for (int i = 0; i < item->childCount(); ++i)
        deepest = std::max(deepest, Levels(item->child(i)));
    return deepest + 1;
}

// The items of the outline, loaded or not.
int OutlineSize(TMainForm &form) {
    return form.Outline().SubitemTotal(nullptr);
}

// The node of an item folder path, found by folder names without selecting it.
QTreeWidgetItem *FindNode(TMainForm &form, const QString &path) {
    QStringList names = path.mid(kOutlineRoot.size()).split(u'\\', Qt::SkipEmptyParts);
    QTreeWidgetItem *found = nullptr;
    for (const QString &name : names) {
        FillChildren(found);
        const int count = found ? found->childCount() : form.Outline().Tree()->topLevelItemCount();
        QTreeWidgetItem *match = nullptr;
        for (int k = 0; k < count && !match; ++k) {
            QTreeWidgetItem *n = found ? found->child(k) : form.Outline().Tree()->topLevelItem(k);
            if (const TNodeData *d = NodeDataOf(n); d && d->Name == name) match = n;
        }
        if (!match) return nullptr;
        found = match;
    }
    return found;
}

// Milliseconds and iterations per benchmark and size, summed over
// repetitions, for the ratios at the end.
struct TSum {
    double Ms = 0;
    double Count = 0;
    double Mean() const { return Count > 0 ? Ms / Count : 0; }
};
std::map<std::string, std::map<int, TSum>> g_sums;

void Add(const std::string &name, int items, double ms, double count) {
    TSum &s = g_sums[name][items];
    s.Ms += ms;
    s.Count += count;
}

void LoadBench(benchmark::State &state, const std::string &name, bool readOnly) {
    const BenchOutline::TBenchDoc &doc = Doc(int(state.range(0)));
    if (doc.Items != state.range(0)) {
        state.SkipWithError("the document could not be built");
        return;
    }
    TMainForm &form = Form();
    double total = 0, settle = 0, cpu = 0;
    int levels = 0;
    for (auto _ : state) {
        const double c0 = CpuMs();
        const auto t0 = Clock::now();
        const bool opened = form.OpenDocument(doc.Path, readOnly);
        const int top = form.Outline().Tree()->topLevelItemCount();
        const auto t1 = Clock::now();
        cpu += CpuMs() - c0;
        // What the event loop does before the window shows the outline.
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        if (!opened || top != kTopLevel || OutlineSize(form) != doc.Items) {
            state.SkipWithError("the outline did not load completely");
            form.CloseDocument(false);
            return;
        }
        if (!levels) {
            for (int i = 0; i < kTopLevel; ++i)
                levels = std::max(levels, Levels(form.Outline().Tree()->topLevelItem(i)));
        }
        form.CloseDocument(false);
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        total += Ms(t1 - t0);
        settle += Ms(t2 - t1);
    }
    const double n = double(state.iterations());
    Add(name, doc.Items, total, n);
    Add(name + "_cpu", doc.Items, cpu, n);
    state.counters["items"] = doc.Items;
    state.counters["cpu_ms"] = n > 0 ? cpu / n : 0;
    state.counters["events_ms"] = n > 0 ? settle / n : 0;
    state.counters["levels"] = levels;
}

void BM_LoadReadOnly(benchmark::State &state) {
    LoadBench(state, "load_readonly", true);
}

void BM_LoadWritable(benchmark::State &state) {
    LoadBench(state, "load_writable", false);
}

// Sums the rows of the outline that were painted, from the paint events of
// its viewport.
class TPaintedRows : public QObject {
  public:
    explicit TPaintedRows(QTreeWidget *tree) : tree_(tree) {
        tree_->viewport()->installEventFilter(this);
    }
    ~TPaintedRows() override { tree_->viewport()->removeEventFilter(this); }
    double Rows = 0;

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            const int row = std::max(1, tree_->fontMetrics().height());
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                Rows += double(r.height()) / row;
        }
        return false;
    }

  private:
    QTreeWidget *tree_;
};

enum TPair { kFar, kNear, kTop };

// Switches between two items of the opened document in turn, so every step
// is a change of the current item with a note to load:
//   kFar   the middle leaf and the last leaf (the outline scrolls a page each time)
//   kNear  the middle leaf and its neighbour (no scrolling)
//   kTop   the last top-level item (whose subitems are counted) and the one before
void SelectBench(benchmark::State &state, TPair pair) {
    const int items = int(state.range(0));
    const BenchOutline::TBenchDoc &doc = Doc(items);
    if (doc.Items != items) {
        state.SkipWithError("the document could not be built");
        return;
    }
    TMainForm &form = Form();
    if (!form.OpenDocument(doc.Path, true)) {
        state.SkipWithError("the document did not open");
        return;
    }
    QTreeWidgetItem *a = nullptr, *b = nullptr;
    if (pair == kTop) {
        a = FindNode(form, doc.LastTop);
        const int i = a ? form.Outline().Tree()->indexOfTopLevelItem(a) : -1;
        b = i > 0 ? form.Outline().Tree()->topLevelItem(i - 1) : nullptr;
    } else {
        a = FindNode(form, doc.MidLeaf);
        if (pair == kFar) {
            b = FindNode(form, doc.LastLeaf);
        } else if (a && a->parent()) {
            QTreeWidgetItem *p = a->parent();
            const int i = p->indexOfChild(a);
            b = p->child(i + 1 < p->childCount() ? i + 1 : i - 1);
        }
    }
    if (!a || !b || a == b) {
        state.SkipWithError("an item to select is not in the outline");
        form.CloseDocument(false);
        return;
    }
    if (pair == kFar) {
        // With every top-level item open the two leaves lie more than a page
        // apart in both documents, so each step scrolls a whole page.
        for (int i = 0; i < form.Outline().Tree()->topLevelItemCount(); ++i)
            form.Outline().Tree()->topLevelItem(i)->setExpanded(true);
    }
    int subitems = 0;
    const std::function<void(QTreeWidgetItem *)> countBelow = [&](QTreeWidgetItem *i) {
        FillChildren(i);
        subitems += i->childCount();
        for (int k = 0; k < i->childCount(); ++k)
            countBelow(i->child(k));
    };
    countBelow(a);
    // Once over both, so the branches are open and the notes were read before.
    form.Outline().Tree()->setCurrentItem(a);
    form.Outline().Tree()->setCurrentItem(b);
    QCoreApplication::processEvents();
    TPaintedRows painted(form.Outline().Tree());
    QTreeWidgetItem *targets[2] = {a, b};
    double wall = 0, cpu = 0;
    int step = 0;
    for (auto _ : state) {
        QTreeWidgetItem *target = targets[step++ % 2];
        const double c0 = CpuMs();
        const auto t0 = Clock::now();
        form.Outline().Tree()->setCurrentItem(target);
        const auto t1 = Clock::now();
        cpu += CpuMs() - c0;
        if (form.Outline().Tree()->currentItem() != target ||
            form.Editor().Editor()->toPlainText().isEmpty()) {
            state.SkipWithError("the item was not selected with its note");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        wall += Ms(t1 - t0);
    }
    const double n = double(state.iterations());
    const double rows = painted.Rows;
    form.CloseDocument(false);
    QCoreApplication::processEvents();
    static const char *const kNames[] = {"select_far", "select_near", "select_top"};
    Add(kNames[pair], items, wall, n);
    Add(std::string(kNames[pair]) + "_cpu", items, cpu, n);
    state.counters["items"] = items;
    state.counters["cpu_ms"] = n > 0 ? cpu / n : 0;
    state.counters["rows_painted"] = n > 0 ? rows / n : 0;
    state.counters["subitems"] = subitems;
}

void BM_SelectFar(benchmark::State &state) {
    SelectBench(state, kFar);
}

void BM_SelectNear(benchmark::State &state) {
    SelectBench(state, kNear);
}

void BM_SelectTop(benchmark::State &state) {
    SelectBench(state, kTop);
}

BENCHMARK(BM_LoadReadOnly)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWritable)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SelectFar)->Arg(2500)->Arg(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectNear)->Arg(2500)->Arg(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectTop)->Arg(2500)->Arg(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void PrintRatio(const char *label, const std::string &name, int num, int den) {
    auto it = g_sums.find(name);
    if (it == g_sums.end() || !it->second.count(num) || !it->second.count(den)) return;
    const double a = it->second.at(num).Mean(), b = it->second.at(den).Mean();
    if (b <= 0) return;
    std::printf("  %-40s %8.3f ms / %8.3f ms = %.2f\n", label, a, b, a / b);
}

} // namespace

int main(int argc, char **argv) {
    BenchWindow::UseOffscreenPlatform();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nRatios (linear load: 20k/10k near 2; size-independent select: near 1)\n");
    for (const char *clock : {"", "_cpu"}) {
        const std::string c = clock;
        const char *label = *clock ? "processor time" : "wall time";
        std::printf(" %s\n", label);
        PrintRatio("load read-only 20k/10k", "load_readonly" + c, 20000, 10000);
        PrintRatio("load read-only 10k/5k", "load_readonly" + c, 10000, 5000);
        PrintRatio("load writable 20k/10k", "load_writable" + c, 20000, 10000);
        PrintRatio("select middle/last leaf 20k/2.5k", "select_far" + c, 20000, 2500);
        PrintRatio("select middle leaf/neighbour 20k/2.5k", "select_near" + c, 20000, 2500);
        PrintRatio("select last top-level 20k/2.5k", "select_top" + c, 20000, 2500);
    }
    std::fflush(stdout);
    g_form.reset(); // the window goes before the application object
    return 0;
}
