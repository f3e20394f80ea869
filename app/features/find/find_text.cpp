#include "find_text.h"

#include <QFile>

#include <cstring>

namespace FindText {

qsizetype Forward(const QString &text, const QString &what, qsizetype from, bool caseSens) {
    if (what.isEmpty() || from < 0 || from > text.size()) return -1;
    return text.indexOf(what, from, caseSens ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

qsizetype Backward(const QString &text, const QString &what, qsizetype pos, bool caseSens) {
    if (what.isEmpty()) return -1;
    pos = qMin(pos, text.size());
    const qsizetype last = pos - what.size(); // the latest start that ends before pos
    if (last < 0) return -1;
    return text.lastIndexOf(what, last, caseSens ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool Contains(const QString &text, const QString &what, bool caseSens) {
    return !what.isEmpty() &&
           text.contains(what, caseSens ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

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

QByteArray BodyPattern(const QString &what, bool caseSens) {
    QByteArray bytes = what.toUtf8();
    if (!caseSens) LowerBytes(bytes.data(), bytes.size());
    return bytes;
}

// The window moves on by its size less the pattern's length less one byte,
// so a match that straddles one window's end lies whole in the next.
namespace {

template <class Read> bool SearchWindows(const QByteArray &pattern, bool caseSens, Read read) {
    const qsizetype m = pattern.size();
    if (m == 0) return false;
    const qsizetype window = qMax(TFileBodySearch::WindowSize, 2 * m);
    QByteArray buf(window, Qt::Uninitialized);
    qsizetype have = 0; // bytes in buf
    for (;;) {
        const qsizetype got = read(buf.data() + have, window - have);
        if (got < 0) return false;
        if (got == 0) return false;
        if (!caseSens) LowerBytes(buf.data() + have, got);
        have += got;
        if (have >= m &&
            memmem(buf.constData(), size_t(have), pattern.constData(), size_t(m)) != nullptr)
            return true;
        // Keep the last m - 1 bytes: a match may begin there.
        const qsizetype keep = qMin(have, m - 1);
        std::memmove(buf.data(), buf.constData() + have - keep, size_t(keep));
        have = keep;
    }
}

} // namespace

int TFileBodySearch::SearchFile(const QString &path) const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    bool failed = false;
    const bool found = SearchWindows(pattern_, caseSens_, [&](char *to, qsizetype n) {
        const qint64 got = f.read(to, n);
        if (got < 0) failed = true;
        return qsizetype(got);
    });
    if (found) return 1;
    return failed ? -1 : 0;
}

bool TFileBodySearch::SearchBytes(const QByteArray &bytes) const {
    qsizetype at = 0;
    return SearchWindows(pattern_, caseSens_, [&](char *to, qsizetype n) {
        const qsizetype k = qMin(n, bytes.size() - at);
        std::memcpy(to, bytes.constData() + at, size_t(k));
        at += k;
        return k;
    });
}

} // namespace FindText
