// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The attachment list and long imports in the main window (offscreen, against
// the built libqbx.so).
//  1. Listing: filling the list of an item with 10,000 attachments against one
//     with 5,000 (ten extensions, so icons and type names come from the
//     cache); median of 5 fills each, and the ratio 10k/5k (linear: near 2).
//  2. A 512 MiB file added with zlib packing: the longest pause of the window's
//     event loop while the import runs on the worker, against the same import
//     called on the window's thread (its pause is the whole import).
// Usage: attachments_bench [--no-import] [--import-mib N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "attachments_controller.h"
#include "bench_random.h"
#include "bench_window.h"
#include "long_call.h"
#include "main_form.h"

namespace {

// Ends with a separator, so a file name can be appended directly to form an attachment's path.
const QString kItem = QStringLiteral("\\Organizer\\data\\0a3f\\");

// A document whose item holds count small attachments.
bool MakeDocument(TQBX_DllWrapper &dll, const QString &path, const QString &source, int count) {
    QFile::remove(path);
    // The temporary QFile closes at the end of the statement, leaving an empty file for qbx_open.
    QFile(path).open(QIODevice::WriteOnly);
    QBX_DOC doc = dll.qbx_open(path.toUtf8().constData(), 0, nullptr);
    if (!doc) return false;
    bool ok = dll.qbx_get_folder(doc, kItem.toUtf8().constData(), 1) != nullptr;
    static const char *const ext[] = {"txt", "png", "pdf", "doc", "html",
                                      "jpg", "zip", "c",   "xml", "csv"};
    // The first failed import ends the loop and, through ok, skips the save; the document is
    // closed either way. A count of 0 makes just the empty item, as the import test needs.
    for (int i = 0; ok && i < count; ++i) {
        // The extensions repeat every ten files: number 13 takes ext[3] and becomes file_13.doc.
        const QString name = kItem + QStringLiteral("file_%1.%2").arg(i).arg(ext[i % 10]);
        ok = dll.qbx_import_file(doc, name.toUtf8().constData(), source.toUtf8().constData()) >= 0;
    }
    ok = ok && dll.qbx_save(doc);
    dll.qbx_close(doc);
    return ok;
}

// Opening the document, finding the item and showing the pane happen before the clock starts, so
// only the fill and its paint are timed. Gives -1 if the document does not open; rows lets the
// caller print how many entries really arrived.
double MedianFillMs(TMainForm &form, const QString &doc, int &rows) {
    if (!form.OpenDocument(doc, true)) return -1;
    form.LocatePath(kItem);
    form.ShowAttachmentView();
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        form.Attachments().LoadAttachmentList(kItem);
        QApplication::processEvents(); // the paint that follows
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    rows = form.Attachments().List()->topLevelItemCount();
    form.CloseDocument(false);
    std::sort(ms.begin(), ms.end());
    // Index 2 of five sorted times: 40, 21, 20, 22 and 23 ms give 22, so one slow fill does not
    // move the result.
    return ms[ms.size() / 2];
}

// The longest gap between ticks of a 10 ms timer while work runs.
struct TPauseMeter {
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
    TPauseMeter() {
        timer.setInterval(10);
        // restart returns the time since the last tick and begins the next gap. A blocked thread
        // cannot deliver the tick, so a block of 300 ms shows up as a gap of about 300 instead of
        // 10.
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longest = std::max(longest, since.restart()); });
    }
    void Start() {
        // Has to run before the timer, because restart on a QElapsedTimer that was never started
        // is undefined.
        since.start();
        timer.start();
    }
    qint64 Stop() {
        // Counts the stretch after the last tick as well; if the work let no tick through, the
        // whole run is found here.
        longest = std::max(longest, since.elapsed());
        timer.stop();
        return longest;
    }
};

bool WriteBigFile(const QString &path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Text-like content: zlib has work to do and something to gain.
    QByteArray block;
    BenchRandom::TRandom r(12345);
    while (block.size() < (1 << 20)) {
        static const char *const words[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ",
                                            "foxtrot ", "golf ", "hotel\n", "india ", "juliet "};
        block += words[r.Next() % 10];
        block += char('a' + r.Next() % 26);
    }
    // The last word can overrun, so the block is cut to exactly 1 MiB (1,048,576 bytes).
    block.truncate(1 << 20);
    // Writes whole blocks only, so a size that is not a multiple of 1 MiB is rounded up. 512 MiB
    // takes 512 writes.
    for (qint64 written = 0; written < bytes; written += block.size())
        if (f.write(block) != block.size()) return false;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    BenchWindow::UseOffscreenPlatform();
    QApplication app(argc, argv);
    bool import = true;
    qint64 importMiB = 512;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--no-import") import = false;
        // Takes the following argument as its value and skips it; as the last argument the option
        // has no effect.
        if (QByteArray(argv[i]) == "--import-mib" && i + 1 < argc) importMiB = atoll(argv[++i]);
    }
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    TQBX_DllWrapper dll(QM_BENCH_LIBQBX);
    const QString source = dir.filePath(QStringLiteral("small.txt"));
    {
        // The inner block closes the file, so its 100 bytes are written out before the library
        // reads them.
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(100, 'x'));
    }
    auto form = BenchWindow::Start(QM_BENCH_LIBQBX, dir.path());
    form->Options().ListView.AutoHide = false;
    form->show();

    std::printf("Listing the attachments of one item (median of 5 fills)\n");
    double ms[2] = {0, 0};
    const int counts[2] = {5000, 10000};
    for (int k = 0; k < 2; ++k) {
        const QString doc = dir.filePath(QStringLiteral("list%1.qmf").arg(counts[k]));
        if (!MakeDocument(dll, doc, source, counts[k])) {
            std::printf("  cannot make the document of %d\n", counts[k]);
            return 1;
        }
        int rows = 0;
        ms[k] = MedianFillMs(*form, doc, rows);
        std::printf("  %6d attachments: %8.1f ms (%d rows)\n", counts[k], ms[k], rows);
        QFile::remove(doc);
    }
    std::printf("  ratio 10k/5k: %.2f\n", ms[1] / ms[0]);
    std::fflush(stdout);

    if (import) {
        const QString big = dir.filePath(QStringLiteral("big.txt"));
        // Shifting by 20 turns MiB into bytes: 512 becomes 536,870,912.
        const qint64 bytes = importMiB << 20;
        const QString doc = dir.filePath(QStringLiteral("import.qmf"));
        if (!WriteBigFile(big, bytes) || !MakeDocument(dll, doc, source, 0)) return 1;
        std::printf("\nAdding a %lld MiB file packed with zlib\n", importMiB);
        if (!form->OpenDocument(doc, false)) return 1;
        form->LocatePath(kItem);
        form->ShowAttachmentView();
        QBX_DOC handle = form->Session().Handle();
        // Set once on the handle that both imports use, so the two runs pack with the same method.
        form->Dll().qbx_set_defpackmethod(handle, QBX_PACK_ZLIB);

        TPauseMeter worker;
        QElapsedTimer total;
        total.start();
        worker.Start();
        form->Attachments().AddAttachmentFiles(kItem, {big});
        const qint64 workerPause = worker.Stop();
        const double workerSecs = double(total.elapsed()) / 1e3;
        std::printf("  on the worker:          %6.1f s, longest event-loop pause %lld ms "
                    "(inside the wait: %lld ms)\n",
                    workerSecs, workerPause, LongCall::LastLongestPause());
        std::fflush(stdout);

        TPauseMeter direct;
        total.restart();
        direct.Start();
        // Runs on this thread without returning to the event loop, so the meter cannot tick until
        // the import ends. The attachment gets a name of its own beside the one from the first
        // run.
        form->Dll().qbx_import_file(handle, (kItem + QStringLiteral("direct.txt")).toUtf8(),
                                    big.toUtf8());
        // Lets the overdue tick arrive, which records the import as one long gap.
        QApplication::processEvents();
        const qint64 directPause = direct.Stop();
        const double directSecs = double(total.elapsed()) / 1e3;
        std::printf("  on the window's thread: %6.1f s, longest event-loop pause %lld ms\n",
                    directSecs, directPause);
        // The lower bound of 1 ms avoids dividing by zero when a tiny import finishes at once.
        // Pauses of 40 and 8000 ms print as 0.0050.
        std::printf("  pause ratio worker/window thread: %.4f\n",
                    double(workerPause) / double(std::max<qint64>(1, directPause)));
        form->CloseDocument(false);
    }
    std::fflush(stdout);
    // Destroys the window while the application object and the temporary folder still exist.
    form.reset();
    return 0;
}
