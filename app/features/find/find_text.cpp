// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_text.h"

#include <QFile>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

namespace FindText {

qsizetype Forward(const QString &text, const QString &what, qsizetype from, bool caseSens) {
    if (what.isEmpty() || from < 0 || from > text.size()) return -1;
    return text.indexOf(what, from, caseSens ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

qsizetype Backward(const QString &text, const QString &what, qsizetype pos, bool caseSens) {
    if (what.isEmpty()) return -1;
    pos = qMin(pos, text.size());
    const qsizetype last = pos - what.size(); // the latest start that ends before pos
    // A negative start would make lastIndexOf count from the end of the text, and the upward loop
    // in Matches would then find the same matches again.
    if (last < 0) return -1;
    return text.lastIndexOf(what, last, caseSens ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool Contains(const QString &text, const QString &what, bool caseSens) {
    return !what.isEmpty() &&
           text.contains(what, caseSens ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

namespace {

// The case folding Qt compares with, for every character of the basic plane.
// Surrogates stay themselves: they never equal a character of a key.
const char16_t *FoldTable() {
    // Built once, on first use, and kept: 65536 entries of two bytes, 128 KB.
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000);
        for (uint32_t c = 0; c < 0x10000; ++c)
            t[c] = QChar::isSurrogate(c) ? char16_t(c) : char16_t(QChar::toCaseFolded(char32_t(c)));
        return t;
    }();
    return table.data();
}

} // namespace

// Returning early leaves key_ empty, which is how In() knows to hand the work to Qt.
TTextMatcher::TTextMatcher(const QString &what, bool caseSens) : what_(what), caseSens_(caseSens) {
    // Characters beyond the basic plane fold as pairs: Qt decides those.
    if (caseSens || what.isEmpty()) return;
    for (QChar c : what)
        if (c.isSurrogate()) return;
    const char16_t *fold = FoldTable();
    for (QChar c : what)
        key_.append(fold[c.unicode()]);
    const qsizetype m = key_.size();
    shift_.fill(m);
    // The distance from a character's last place in the key to the key's end. For abcd: a 3, b 2,
    // c 1, all else 4. The last character is left out, as it would give 0 and stall the loop.
    // Characters that share a low byte keep the smaller value, which can shorten a jump but not
    // skip a match.
    for (qsizetype i = 0; i + 1 < m; ++i)
        shift_[key_[i] & 0xFF] = m - 1 - i;
#ifdef __SSE2__
    // For a key starting with s the first forms are s, S and the long s, U+017F.
    for (uint32_t c = 0; c < 0x10000; ++c) {
        if (fold[c] == key_.front()) firstForms_.append(char16_t(c));
        if (fold[c] == key_.back()) lastForms_.append(char16_t(c));
    }
    // Both lists are emptied together, because In() tests firstForms_ alone to choose the SSE2
    // scan.
    if (firstForms_.size() > 4 || lastForms_.size() > 4) {
        firstForms_.clear();
        lastForms_.clear();
    }
#endif
}

#ifdef __SSE2__
// Eight characters at a time: the places where a character folding to the
// key's first one is followed, m - 1 later, by one folding to its last one;
// only those are compared in full.
bool TTextMatcher::InBySimd(QStringView text) const {
    const char16_t *fold = FoldTable();
    const qsizetype m = key_.size(), n = text.size();
    const char16_t *t = text.utf16();
    const char16_t *k = key_.constData();
    auto any = [](__m128i v, const QList<char16_t> &forms) {
        __m128i hit = _mm_setzero_si128();
        for (char16_t f : forms)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, _mm_set1_epi16(short(f))));
        return hit;
    };
    qsizetype i = 0;
    // The bound keeps the second load, m - 1 further on, inside the text. With n = 22 and m = 5,
    // blocks start at 0 and 8, and the loop below tries the starts 16 and 17.
    for (; i + m - 1 + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i + m - 1));
        unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_and_si128(any(a, firstForms_), any(b, lastForms_))));
        while (mask) {
            // movemask gives two bits per character, so a hit on character 3 sets bits 6 and 7,
            // and 6 / 2 is 3.
            const qsizetype at = i + __builtin_ctz(mask) / 2;
            // The first and last characters are already known to match, so just those between are
            // compared; a key of one or two characters is accepted at once.
            qsizetype j = 1;
            while (j < m - 1 && fold[t[at + j]] == k[j])
                ++j;
            if (j >= m - 1) return true;
            mask &= mask - 1; // the two bits of one character
            mask &= mask - 1;
        }
    }
    for (; i + m <= n; ++i) {
        qsizetype j = 0;
        while (j < m && fold[t[i + j]] == k[j])
            ++j;
        if (j == m) return true;
    }
    return false;
}
#else
// Without SSE2 the form lists stay empty, so In() does not come here; the body satisfies the
// declaration.
bool TTextMatcher::InBySimd(QStringView) const {
    return false;
}
#endif

bool TTextMatcher::In(QStringView text) const {
    if (what_.isEmpty()) return false;
    if (caseSens_) return text.contains(what_, Qt::CaseSensitive);
    if (key_.isEmpty()) return text.contains(what_, Qt::CaseInsensitive);
    if (!firstForms_.isEmpty()) return InBySimd(text);
    const char16_t *fold = FoldTable();
    const qsizetype m = key_.size(), n = text.size();
    const char16_t *t = text.utf16();
    const char16_t *k = key_.constData();
    const char16_t last = k[m - 1];
    // i is the text place under the key's last character, and the key is compared backwards from
    // it. Looking for abcd in xxabcd, i = 3 shows b, which shifts by 2, and i = 5 matches.
    for (qsizetype i = m - 1; i < n;) {
        const char16_t c = fold[t[i]];
        if (c == last) {
            qsizetype j = 1;
            while (j < m && fold[t[i - j]] == k[m - 1 - j])
                ++j;
            if (j == m) return true;
        }
        i += shift_[c & 0xFF];
    }
    return false;
}

// Matches do not overlap, so the direction can change them: aa in aaa gives (0,2) going down and
// (1,3) going up. Going up, the list runs from the last match to the first.
QList<QPair<int, int>> Matches(const QString &text, const QString &what, bool caseSens, bool down,
                               bool all) {
    QList<QPair<int, int>> found;
    if (what.isEmpty()) return found;
    const int n = int(what.size());
    qsizetype pos = down ? 0 : text.size();
    for (;;) {
        const qsizetype at =
            down ? Forward(text, what, pos, caseSens) : Backward(text, what, pos, caseSens);
        if (at < 0) break;
        found.append({int(at), int(at) + n});
        if (!all) break;
        pos = down ? at + n : at;
    }
    return found;
}

namespace {

// C-locale lowering: A-Z only, every other byte as it is.
struct TLowerTable {
    unsigned char map[256];
    TLowerTable() {
        for (int i = 0; i < 256; ++i)
            map[i] = (i >= 'A' && i <= 'Z') ? static_cast<unsigned char>(i + 32)
                                            : static_cast<unsigned char>(i);
    }
};
const TLowerTable kLower;

void LowerBytes(char *data, qsizetype n) {
    auto *p = reinterpret_cast<unsigned char *>(data);
    for (qsizetype i = 0; i < n; ++i)
        p[i] = kLower.map[p[i]];
}

} // namespace

// Lowering is the same as for the window in TBodyScan; the two must agree or nothing with a
// capital would match. Bytes above 127 stay as they are, so É and é differ in file bodies even
// without caseSens.
QByteArray BodyPattern(const QString &what, bool caseSens) {
    QByteArray bytes = what.toUtf8();
    if (!caseSens) LowerBytes(bytes.data(), bytes.size());
    return bytes;
}

// The window moves on by its size less the pattern's length less one byte,
// so a match that straddles one window's end lies whole in the next.
TBodyScan::TBodyScan(const TFileBodySearch &search)
    : pattern_(search.Pattern()), caseSens_(search.CaseSensitive()),
      window_(qMax(TFileBodySearch::WindowSize, 2 * pattern_.size()), Qt::Uninitialized) {}

// The window holds at least twice the pattern, so a full one always makes room for new bytes: a
// pattern of 20000 bytes gets a window of 40000.
bool TBodyScan::Feed(const char *data, qsizetype n) {
    const qsizetype m = pattern_.size();
    if (m == 0) return false;
    const qsizetype size = window_.size();
    while (n > 0 && !found_) {
        const qsizetype k = qMin(n, size - have_);
        std::memcpy(window_.data() + have_, data, size_t(k));
        // Just the new bytes are lowered; those kept from the last round already are.
        if (!caseSens_) LowerBytes(window_.data() + have_, k);
        have_ += k;
        data += k;
        n -= k;
        // A partly filled window is searched too, so no closing call is needed after the last
        // piece.
        if (have_ >= m && memmem(window_.constData(), size_t(have_), pattern_.constData(),
                                 size_t(m)) != nullptr) {
            found_ = true;
            break;
        }
        if (have_ < size) break; // the window is not full: wait for more
        // Keep the last m - 1 bytes: a match may begin there.
        const qsizetype keep = m - 1;
        // With a 5-byte pattern, 4 bytes move to the front and the next round takes up to 32764
        // new ones.
        std::memmove(window_.data(), window_.constData() + have_ - keep, size_t(keep));
        have_ = keep;
    }
    return found_;
}

int TFileBodySearch::SearchFile(const QString &path) const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    TBodyScan scan(*this);
    QByteArray buf(WindowSize, Qt::Uninitialized);
    for (;;) {
        // A read error in mid-file gives -1, even though the part before it was searched without a
        // match.
        const qint64 got = f.read(buf.data(), buf.size());
        if (got < 0) return -1;
        if (got == 0) return 0;
        if (scan.Feed(buf.constData(), got)) return 1;
    }
}

bool TFileBodySearch::SearchBytes(const QByteArray &bytes) const {
    TBodyScan scan(*this);
    return scan.Feed(bytes.constData(), bytes.size());
}

} // namespace FindText
