// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The notes of the example document are written by hand: the reader must take
// each of them whole, each must open with its item's title as a heading, and
// together they must show the formatting they talk about.
#include "rtf_reader.h"

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TNote {
    std::string Title, File;
};

// Title and note file of every item with a note, from the manifest.
std::vector<TNote> ManifestNotes() {
    QFile file(QStringLiteral(EXAMPLE_DIR "/outline.txt"));
    // A fatal assertion can't be used in a function that returns a value. If the file doesn't
    // open, the loop has nothing to read and the caller's minimum count fails.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<TNote> notes;
    while (!file.atEnd()) {
        QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        QStringList fields = line.split('|');
        // Fields are separated by bars: the second is the title, the third the note file. A line
        // such as "x|Intro|intro.rtf" gives Intro and intro.rtf, while one with a blank or absent
        // third field is skipped.
        if (fields.size() > 2 && !fields[2].trimmed().isEmpty())
            notes.push_back({fields[1].trimmed().toStdString(), fields[2].trimmed().toStdString()});
    }
    return notes;
}

TEST(RtfExampleNotes, ReadWholeWithTheTitleAsHeading) {
    const std::vector<TNote> notes = ManifestNotes();
    // Without a minimum, an empty manifest would skip the loop and its checks.
    ASSERT_GE(notes.size(), 8u);
    // These gather over all notes: each effect has to appear somewhere, not in every note.
    bool italic = false, coloured = false, bullet = false, indented = false, otherFont = false;
    for (const TNote &note : notes) {
        SCOPED_TRACE(note.File);
        QFile file(QString::fromStdString(EXAMPLE_DIR "/" + note.File));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QTextDocument doc;
        TRtfReader reader;
        ASSERT_TRUE(reader.Read(file.readAll(), &doc)) << reader.ErrorText().toStdString();
        // With three blocks or more, the step from the heading to the next block below is valid.
        ASSERT_GE(doc.blockCount(), 3);

        QTextBlock heading = doc.begin();
        EXPECT_EQ(note.Title, heading.text().toStdString());
        QTextCharFormat headingFormat = heading.begin().fragment().charFormat();
        QTextCharFormat bodyFormat = heading.next().begin().fragment().charFormat();
        EXPECT_GE(headingFormat.fontWeight(), QFont::Bold);
        EXPECT_GT(headingFormat.fontPointSize(), bodyFormat.fontPointSize());

        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            // Looks for a typed bullet character at the start of the text, not for a Qt list.
            bullet |= b.text().startsWith(QChar(0x2022));
            indented |= b.blockFormat().leftMargin() > 0;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                QTextCharFormat f = it.fragment().charFormat();
                italic |= f.fontItalic();
                // Runs that make up the whole heading don't count, so a coloured title alone can't
                // satisfy the check.
                coloured |= f.foreground().style() != Qt::NoBrush &&
                            f.foreground().color() != QColor(Qt::black) &&
                            it.fragment().text() != heading.text();
                // Only the first family matters, and a run that names no family is passed over.
                otherFont |= !f.fontFamilies().toStringList().isEmpty() &&
                             f.fontFamilies().toStringList().first() != "Arial";
            }
        }
    }
    EXPECT_TRUE(italic);
    EXPECT_TRUE(coloured);
    EXPECT_TRUE(bullet);
    EXPECT_TRUE(indented);
    EXPECT_TRUE(otherFont);
}

} // namespace
