// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Typing into a 5 MiB note in the editor with link detection on, against the
// same typing with it off: one benchmark iteration is one key (a character
// inserted at the end or in the middle of the note, as a user's key does).
// The per-key cost is the mean time of an iteration; the ratio to the
// reference is what link detection adds.
#include "bench_window.h"
#include "editor_links.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qsizetype NoteSize = 5 * 1024 * 1024;

QString NoteText() {
    const QString line = QStringLiteral(
        "The quick brown fox jumps over the lazy dog, see http://example.org/notes and "
        "www.example.com or mail me@example.org; then more words to the end of the line.\n");
    QString text;
    text.reserve(NoteSize + line.size());
    while (text.size() < NoteSize)
        text += line;
    return text;
}

// An editor holding the note, with or without link detection. As in the
// window, links are marked before the note is shown: marking a laid-out
// document lays it out again for every paragraph.
struct TEditorFixture {
    explicit TEditorFixture(bool detect) {
        edit = std::make_unique<QTextEdit>();
        edit->resize(800, 600);
        auto *doc = new QTextDocument(edit.get());
        QTextOption option = doc->defaultTextOption();
        option.setTextDirection(edit->layoutDirection());
        doc->setDefaultTextOption(option);
        if (detect) links = new TLinkHighlighter(doc);
        doc->setPlainText(NoteText());
        edit->setDocument(doc);
        edit->show();
        QApplication::processEvents();
    }
    std::unique_ptr<QTextEdit> edit;
    TLinkHighlighter *links = nullptr; // the document's
};

void Typing(benchmark::State &state, bool detect, bool middle) {
    TEditorFixture f(detect);
    QTextCursor c(f.edit->document());
    c.movePosition(middle ? QTextCursor::Start : QTextCursor::End);
    if (middle) c.setPosition(int(f.edit->document()->characterCount() / 2));
    f.edit->setTextCursor(c);
    for (auto _ : state) {
        f.edit->insertPlainText(QStringLiteral("x"));
        QApplication::processEvents(); // the repaint a key press brings
    }
}

void BM_TypeAtEndLinksOn(benchmark::State &s) {
    Typing(s, true, false);
}
void BM_TypeAtEndLinksOff(benchmark::State &s) {
    Typing(s, false, false);
}
void BM_TypeInMiddleLinksOn(benchmark::State &s) {
    Typing(s, true, true);
}
void BM_TypeInMiddleLinksOff(benchmark::State &s) {
    Typing(s, false, true);
}

} // namespace

BENCHMARK(BM_TypeAtEndLinksOn)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TypeAtEndLinksOff)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TypeInMiddleLinksOn)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TypeInMiddleLinksOff)->Unit(benchmark::kMillisecond)->Iterations(1000);

int main(int argc, char **argv) {
    BenchWindow::UseOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
