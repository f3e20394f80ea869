// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of the main window after it opened a large document: VmRSS and
// VmHWM at idle, per item above an empty document, and the time to an idle
// window; the time of a first select, expand, rename and scroll on the last
// top-level item; with QM_BENCH_FIND set, a find over the titles and notes of
// the whole outline and the memory after it; then the memory with every
// branch loaded (as opening every branch leaves it). Each size runs in a
// process of its own, so one open's peak does not hide the next:
//   outline_memory_bench build N FILE   makes a document of N items
//   outline_memory_bench open FILE      opens it and prints one line
//   outline_memory_bench [N...]         both for each N (default 0 10000
//                                       100000) and a table with the growth
//                                       of the largest size over the one before
// The documents look like the outline benchmark's: 50 top-level items, a few
// dozen subitems per folder, a title and a short RTF note in every item.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_outline_doc.h"
#include "bench_window.h"
#include "find_options.h"
#include "main_form.h"
#include "outline_node.h"
#include "qbx_wrapper.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kNote[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                     "Minutes of the meeting: the \\b draft\\b0  is agreed, the \\i budget\\i0  "
                     "follows next week.\\par Open points: none.\\par}";

TQBX_DllWrapper &Dll() {
    static TQBX_DllWrapper dll(QM_BENCH_LIBQBX);
    return dll;
}

// kB of a line of /proc/self/status.
long StatusKb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k)) return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

int BuildDoc(int items, const QString &path) {
    const QString note = path + QStringLiteral(".note.rtf");
    {
        QFile f(note);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        f.write(kNote);
    }
    QFile::remove(path);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    }
    QBX_DOC doc = Dll().qbx_open(path.toUtf8().constData(), 0, nullptr);
    bool ok = doc && Dll().qbx_get_folder(doc, "\\Organizer\\data\\", 1);
    if (ok) ok = BenchOutline::TDocBuilder(Dll(), doc, note.toStdString(), 50).Build(items);
    if (ok) ok = Dll().qbx_save(doc);
    if (doc) Dll().qbx_close(doc);
    QFile::remove(note);
    if (!ok) std::fprintf(stderr, "building %d items failed\n", items);
    return ok ? 0 : 1;
}

// Runs the event loop until a pass finds nothing to do for 200 ms.
void Idle() {
    for (int quiet = 0; quiet < 4;) {
        const auto t0 = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        quiet = Clock::now() - t0 < std::chrono::milliseconds(2) ? quiet + 1 : 0;
        if (quiet) QThread::msleep(50);
    }
}

int OpenDoc(int argc, char **argv, const QString &path) {
    BenchWindow::UseOffscreenPlatform();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    auto form = BenchWindow::Start(QM_BENCH_LIBQBX, dir.path());
    form->show();
    Idle();
    const long before = StatusKb("VmRSS");
    const auto t0 = Clock::now();
    if (!form->OpenDocument(path, false)) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    Idle();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // A top-level item selected and expanded, as a user does first.
    QTreeWidget *tree = form->Outline().Tree();
    if (tree->topLevelItemCount() > 0) {
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->topLevelItem(0)->setExpanded(true);
    }
    Idle();
    const long rss = StatusKb("VmRSS"), hwm = StatusKb("VmHWM");
    // The user's first steps on the last top-level item, each with the event
    // pass that shows it: select (its note and its subitem count), expand,
    // rename, scroll to the end.
    auto timed = [](const std::function<void()> &step) {
        const auto s0 = Clock::now();
        step();
        QCoreApplication::processEvents();
        return std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    };
    QTreeWidgetItem *last = tree->topLevelItem(tree->topLevelItemCount() - 1);
    double selectMs = 0, expandMs = 0, renameMs = 0, scrollMs = 0;
    if (last) {
        selectMs = timed([&] { tree->setCurrentItem(last); });
        expandMs = timed([&] { last->setExpanded(true); });
        renameMs = timed([&] { form->Outline().StoreTitle(last, QStringLiteral("Renamed")); });
        scrollMs = timed([&] { tree->scrollToBottom(); });
    }
    Idle();
    // With QM_BENCH_FIND set, a find over titles and notes of the whole
    // outline for a text none holds, from the first item, without rewind.
    double findMs = -1;
    long findKb = -1;
    if (qEnvironmentVariableIsSet("QM_BENCH_FIND") && tree->topLevelItemCount() > 0) {
        tree->setCurrentItem(tree->topLevelItem(0));
        Idle();
        TFindOptions &find = form->Options().FindOptions;
        find.FindText = QStringLiteral("no item holds this text");
        find.ScopeFlags = TFindOptions::InOutline | TFindOptions::InEditor;
        find.OptionFlags = 0;
        findMs = timed([&] { form->Command(QStringLiteral("Menu_FindNext"))->trigger(); });
        Idle();
        findKb = StatusKb("VmRSS");
    }
    // Then every branch loaded, as opening every branch leaves it.
    const auto w0 = Clock::now();
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++nodes)
        FillChildren(*it);
    Idle();
    const double walkMs = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
    std::printf("window_kb %ld rss_kb %ld hwm_kb %ld open_ms %.0f top %d all_kb %ld all_ms %.0f "
                "nodes %d select_ms %.1f expand_ms %.1f rename_ms %.1f scroll_ms %.1f find_ms %.0f "
                "find_kb %ld\n",
                before, rss, hwm, ms, tree->topLevelItemCount(), StatusKb("VmRSS"), walkMs, nodes,
                selectMs, expandMs, renameMs, scrollMs, findMs, findKb);
    form->CloseDocument(false);
    return 0;
}

struct TRow {
    int Items = 0;
    long Rss = 0, Hwm = 0, AllRss = 0;
    double Ms = 0, AllMs = 0;
    QByteArray Steps;
};

int RunAll(const QStringList &sizes, const QString &self) {
    QTemporaryDir dir;
    std::vector<TRow> rows;
    for (const QString &s : sizes) {
        TRow r;
        r.Items = s.toInt();
        const QString file = dir.filePath(QStringLiteral("doc_%1.qmf").arg(r.Items));
        const auto b0 = Clock::now();
        if (QProcess::execute(self, {QStringLiteral("build"), s, file}) != 0) return 1;
        const double buildS = std::chrono::duration<double>(Clock::now() - b0).count();
        QProcess p;
        p.start(self, {QStringLiteral("open"), file});
        p.waitForFinished(-1);
        const QList<QByteArray> f = p.readAllStandardOutput().simplified().split(' ');
        if (p.exitCode() != 0 || f.size() < 28) return 1;
        r.Rss = f[3].toLong();
        r.Hwm = f[5].toLong();
        r.Ms = f[7].toDouble();
        r.AllRss = f[11].toLong();
        r.AllMs = f[13].toDouble();
        r.Steps = "select " + f[17] + " ms, expand " + f[19] + " ms, rename " + f[21] +
                  " ms, scroll " + f[23] + " ms";
        if (f[25].toDouble() >= 0)
            r.Steps += ", find over the outline " + f[25] + " ms (then VmRSS " +
                       QByteArray::number(f[27].toLong() / 1024.0, 'f', 1) + " MiB)";
        std::printf("%8d items: built in %.1f s (%.0f items/s), window %ld kB\n", r.Items, buildS,
                    r.Items / std::max(buildS, 1e-3), f[1].toLong());
        std::fflush(stdout);
        rows.push_back(r);
        QFile::remove(file);
    }
    std::printf("%10s %10s %10s %12s %10s %14s %10s\n", "items", "VmRSS MiB", "VmHWM MiB",
                "B/item>empty", "open ms", "all loaded MiB", "load ms");
    const TRow *empty = rows.front().Items == 0 ? &rows.front() : nullptr;
    for (const TRow &r : rows) {
        const double per = empty && r.Items ? double(r.Rss - empty->Rss) * 1024 / r.Items : 0;
        std::printf("%10d %10.1f %10.1f %12.0f %10.0f %14.1f %10.0f\n", r.Items, r.Rss / 1024.0,
                    r.Hwm / 1024.0, per, r.Ms, r.AllRss / 1024.0, r.AllMs);
    }
    std::printf("the last top-level item:\n");
    for (const TRow &r : rows)
        if (r.Items) std::printf("%10d %s\n", r.Items, r.Steps.constData());
    if (rows.size() >= 2 && empty) {
        const TRow &a = rows[rows.size() - 2], &b = rows.back();
        if (a.Items > 0)
            std::printf("growth %d/%d: memory above empty %.2f (items %.1f), open time %.2f\n",
                        b.Items, a.Items, double(b.Rss - empty->Rss) / double(a.Rss - empty->Rss),
                        double(b.Items) / a.Items, b.Ms / std::max(a.Ms, 1.0));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "build" && argc == 4)
        return BuildDoc(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (mode == "open" && argc == 3) return OpenDoc(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("0"), QStringLiteral("10000"), QStringLiteral("100000")};
    return RunAll(sizes, QCoreApplication::applicationFilePath());
}
