// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a search looks for and what it found, with no widget: the search
// primitives over note text, titles and names, the byte-wise search through
// files, and the record of one search result.
#pragma once

#include <QList>
#include <QStringView>

#include <QPair>
#include <QString>
#include <QStringList>
#include <array>

class QTreeWidgetItem;

// One search result: the item where the matches are and what matched there.
struct TFoundNode {
    QString LookFor;                 // the find text that produced it
    QTreeWidgetItem *Item = nullptr; // only valid while the outline still holds it
    QString ItemPath;                // the item's folder path: how it is found again
    bool TitleMatch = false;         // the title contains the text
    QPair<int, int> CurrentMatch{-1, -1};
    QList<QPair<int, int>> WordMatches; // note matches (start, end) in the note's plain text
    QStringList FileMatches;            // item path + name of each matching attachment

    void Reset() { *this = TFoundNode(); }
    bool Matched() const { return TitleMatch || !WordMatches.isEmpty() || !FileMatches.isEmpty(); }
    // Adds a file match once (names compare without regard to case).
    void AddFileMatch(const QString &path) {
        if (!FileMatches.contains(path, Qt::CaseInsensitive)) FileMatches.append(path);
    }
};

namespace FindText {

// The first occurrence of what in text starting at from or later; -1 when none.
qsizetype Forward(const QString &text, const QString &what, qsizetype from, bool caseSens);
// The last occurrence of what lying completely before pos; -1 when none.
qsizetype Backward(const QString &text, const QString &what, qsizetype pos, bool caseSens);
bool Contains(const QString &text, const QString &what, bool caseSens);

// Contains for one text searched for in many: the same answers, faster on
// long texts (Horspool over case-folded characters).
class TTextMatcher {
  public:
    TTextMatcher(const QString &what, bool caseSens);
    bool In(QStringView text) const;

  private:
    QString what_;        // as given
    QList<char16_t> key_; // folded without caseSens; empty when Qt must decide
    bool caseSens_;
    std::array<qsizetype, 256> shift_{}; // by the low byte of a folded character
    // Every character that folds to the key's first and to its last one (at
    // most four each; none: the Horspool loop alone).
    QList<char16_t> firstForms_, lastForms_;

    bool InBySimd(QStringView text) const;
};

// Every match in text (all of them, or only the first one found when all is
// false), downwards from the start or upwards from the end. Each match is
// (start, end); going down the next search starts at the end of a match,
// going up at its start.
QList<QPair<int, int>> Matches(const QString &text, const QString &what, bool caseSens, bool down,
                               bool all);

// The bytes a file body is searched for: the text in UTF-8, lowered per
// byte (A-Z only) without caseSens.
QByteArray BodyPattern(const QString &what, bool caseSens);

// Searches a file's bytes for pattern (from BodyPattern) through a sliding
// window of WindowSize bytes, lowering the window per byte without caseSens.
// A match anywhere counts; also across window edges and in the last bytes.
class TFileBodySearch {
  public:
    static constexpr qsizetype WindowSize = 32768;

    TFileBodySearch(const QByteArray &pattern, bool caseSens)
        : pattern_(pattern), caseSens_(caseSens) {}

    // 1: found, 0: not found, -1: the file could not be read.
    int SearchFile(const QString &path) const;
    // The same over bytes in memory (the window rule is the same).
    bool SearchBytes(const QByteArray &bytes) const;

    const QByteArray &Pattern() const { return pattern_; }
    bool CaseSensitive() const { return caseSens_; }

  private:
    QByteArray pattern_;
    bool caseSens_;
};

// The same search fed with a file's bytes piece by piece, in order, as the
// library passes them.
class TBodyScan {
  public:
    explicit TBodyScan(const TFileBodySearch &search);
    // Takes the next piece; true once the pattern was seen (and from then on).
    bool Feed(const char *data, qsizetype n);
    bool Found() const { return found_; }

  private:
    QByteArray pattern_;
    bool caseSens_;
    QByteArray window_;  // the window, lowered without caseSens
    qsizetype have_ = 0; // bytes in the window
    bool found_ = false;
};

} // namespace FindText
