// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Typing into a 1 MiB note in the main window with the recovery journal on,
// against the same typing with it off: one iteration is one key sent to the
// focused editor, with the repaint it brings, and the event loop run ten
// times after it (between a user's keys it runs many times). With the
// journal on, the journal writes the note whenever its timer fires during
// the run (the longest wait is shortened to 500 ms so that a run holds many
// writes); the per-key ratio is what the journal costs the typist. A second
// benchmark times what one write costs the window's thread: the note's RTF
// is made there in steps between events (the longest step is reported), the
// envelope and the file on the writer thread. A third times one changing
// library call through the window's binding, logged and not.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench_note.h"
#include "bench_window.h"
#include "editor_controller.h"
#include "main_form.h"
#include "outline_controller.h"
#include "recovery_journal.h"

namespace {

using Clock = std::chrono::steady_clock;

QTemporaryDir *g_dir = nullptr;
double g_offMs = 0, g_onMs = 0, g_writeMs = 0, g_longestStepMs = 0;
double g_callOffUs = 0, g_callOnUs = 0;
int g_notesWritten = 0;
int64_t g_steps = 0;

TQBX_DllWrapper &Dll() {
    static TQBX_DllWrapper dll(QM_BENCH_LIBQBX);
    return dll;
}

// A document with one item holding a formatted note of about 1 MiB of RTF.
QString MakeDocument() {
    const QString path = g_dir->filePath(QStringLiteral("journal.qmf"));
    if (QFile::exists(path)) return path;
    QTextDocument note;
    BenchNote::Build(note, 1024 * 1024);
    const QString notePath = g_dir->filePath(QStringLiteral("note.rtf"));
    QFile f(notePath);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(TRtfWriter::Write(note));
    f.close();
    QFile(path).open(QIODevice::WriteOnly);
    QBX_DOC doc = Dll().qbx_open(path.toUtf8().constData(), 0, nullptr);
    bool ok = doc && Dll().qbx_get_folder(doc, "\\Organizer\\data\\a\\", 1) &&
              Dll().qbx_import_file(doc, "\\Organizer\\data\\a\\_~_~_notes.rtf",
                                    notePath.toUtf8().constData()) >= 0 &&
              Dll().qbx_save(doc);
    if (doc) Dll().qbx_close(doc);
    return ok ? path : QString();
}

std::unique_ptr<TMainForm> g_form;

TMainForm &Form() {
    if (!g_form) {
        qputenv("XDG_STATE_HOME", g_dir->filePath(QStringLiteral("state")).toUtf8());
        g_form = BenchWindow::Start(QM_BENCH_LIBQBX, g_dir->path());
        g_form->resize(1000, 700);
        g_form->show();
        g_form->activateWindow();
        QApplication::setActiveWindow(g_form.get());
        QApplication::processEvents();
    }
    return *g_form;
}

// Opens the document with the journal on or off and puts the caret in the
// middle of the note, the editor focused. Null when that failed.
QTextEdit *OpenNote(bool journal) {
    TMainForm &form = Form();
    form.Options().DataSafe.KeepRecovery = journal;
    const QString path = MakeDocument();
    if (path.isEmpty() || !form.OpenDocument(path, false)) return nullptr;
    form.Journal().MaxDelayMs = 500;
    QTreeWidget *tree = form.Outline().Tree();
    if (tree->topLevelItemCount() != 1) return nullptr;
    tree->setCurrentItem(tree->topLevelItem(0));
    QApplication::processEvents();
    QTextEdit *ed = form.Editor().Editor();
    if (ed->document()->characterCount() < 100000) return nullptr;
    QTextCursor c(ed->document());
    c.setPosition(ed->document()->characterCount() / 2);
    ed->setTextCursor(c);
    ed->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != ed || ed->isReadOnly()) {
        std::fprintf(stderr, "focus on %s, read-only %d\n",
                     QApplication::focusWidget()
                         ? QApplication::focusWidget()->metaObject()->className()
                         : "nothing",
                     int(ed->isReadOnly()));
        return nullptr;
    }
    return ed;
}

void Close() {
    g_form->Editor().DropChanges();
    g_form->CloseDocument(false);
    QApplication::processEvents();
}

void Typing(benchmark::State &state, bool journal) {
    QTextEdit *ed = OpenNote(journal);
    if (!ed) {
        state.SkipWithError("the note could not be opened");
        return;
    }
    double ms = 0;
    const int before = ed->document()->characterCount();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
        // The repaint, and the journal's timer and steps when due: between a
        // user's keys the event loop runs several times.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        const auto t1 = Clock::now();
        ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (ed->document()->characterCount() != before + int(state.iterations()))
        state.SkipWithError("not every key arrived");
    (journal ? g_onMs : g_offMs) = ms / double(state.iterations());
    // With the journal on, its note was written during the run (not by the
    // close's flush).
    const int notes = int(
        QDir(TRecoveryJournal::Folder()).entryList({QStringLiteral("*.note")}, QDir::Files).size());
    if (journal && ms > 2000 && notes == 0)
        state.SkipWithError("the journal wrote no note while typing");
    if (journal && ms > 2000) g_notesWritten = notes;
    Close();
}

void BM_KeyJournalOff(benchmark::State &s) {
    Typing(s, false);
}
void BM_KeyJournalOn(benchmark::State &s) {
    Typing(s, true);
}

// One write of the journal's note as the window's thread pays for it: the
// steps the journal runs between events, each timed; an iteration is one
// whole note made. Reported: the longest step, steps per write and the sum.
void BM_JournalWriteOnWindowThread(benchmark::State &state) {
    QTextEdit *ed = OpenNote(true);
    if (!ed) {
        state.SkipWithError("the note could not be opened");
        return;
    }
    TRecoveryJournal &journal = g_form->Journal();
    ed->insertPlainText(QStringLiteral("x"));
    double longest = 0, total = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        const TRecoveryJournal::TNoteText text = journal.NoteSource();
        QByteArray bytes;
        bool stale = false, done = false;
        double sum = 0;
        while (!done && !stale) {
            const auto t0 = Clock::now();
            done = text.Step(journal.StepMs, bytes, stale);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            longest = std::max(longest, ms);
            sum += ms;
            ++steps;
        }
        if (stale || bytes.size() < 512 * 1024) {
            state.SkipWithError("the note was not made");
            break;
        }
        total += sum;
        state.SetIterationTime(sum / 1000.0);
    }
    g_writeMs = total / double(state.iterations());
    g_longestStepMs = longest;
    g_steps = steps / std::max<int64_t>(1, state.iterations());
    Close();
}

// One changing library call (a hint set on an item) through the window's
// binding, journal on against off: what logging a call costs (the wrapper,
// the file's state noted, the log line), events run after each call.
void ChangingCalls(benchmark::State &state, bool journal) {
    if (!OpenNote(journal)) {
        state.SkipWithError("the note could not be opened");
        return;
    }
    TMainForm &form = *g_form;
    QBX_ENTRY item =
        form.Dll().qbx_get_folder(form.Session().Handle(), "\\Organizer\\data\\a\\", 0);
    if (!item) {
        state.SkipWithError("no item");
        return;
    }
    double us = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        form.Dll().qbx_entry_sethint(item, (n++ & 1) ? "odd" : "even");
        QApplication::processEvents();
        const auto t1 = Clock::now();
        us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    (journal ? g_callOnUs : g_callOffUs) = us / double(state.iterations());
    Close();
}

void BM_ChangingCallJournalOff(benchmark::State &s) {
    ChangingCalls(s, false);
}
void BM_ChangingCallJournalOn(benchmark::State &s) {
    ChangingCalls(s, true);
}

BENCHMARK(BM_ChangingCallJournalOff)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_ChangingCallJournalOn)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_KeyJournalOff)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(4);
BENCHMARK(BM_KeyJournalOn)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(4);
BENCHMARK(BM_JournalWriteOnWindowThread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

} // namespace

int main(int argc, char **argv) {
    BenchWindow::UseOffscreenPlatform();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-28s %12s\n", "per key, 1 MiB note", "ms");
    std::printf("%-28s %12.3f\n", "journal off", g_offMs);
    std::printf("%-28s %12.3f\n", "journal on", g_onMs);
    if (g_offMs > 0) std::printf("%-28s %12.3f\n", "ratio on / off", g_onMs / g_offMs);
    std::printf("%-28s %12d\n", "note files on disk", g_notesWritten);
    std::printf("%-28s %12.3f  (in %lld steps)\n", "one write, window thread", g_writeMs,
                static_cast<long long>(g_steps));
    std::printf("%-28s %12.3f\n", "longest step", g_longestStepMs);
    std::printf("\n%-28s %12s\n", "changing call", "us");
    std::printf("%-28s %12.2f\n", "journal off", g_callOffUs);
    std::printf("%-28s %12.2f\n", "journal on", g_callOnUs);
    if (g_callOffUs > 0) std::printf("%-28s %12.2f\n", "ratio on / off", g_callOnUs / g_callOffUs);
    g_form.reset();
    return 0;
}
