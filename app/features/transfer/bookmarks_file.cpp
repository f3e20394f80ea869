// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "bookmarks_file.h"

#include <QRegularExpression>

#include <vector>

namespace {

// Deeper than this is no bookmark tree but hostile input.
constexpr int kMaxDepth = 256;

// The value may be in double quotes, in single quotes or bare, one pattern group for each. The
// name must open the string or follow white space, so asking for HREF does not find the end of
// "DATA-HREF". It goes into the pattern unescaped and must therefore hold no pattern characters.
QString AttributeValue(const QString &attrs, const QString &name) {
    const QRegularExpression re(
        QStringLiteral("(?:^|\\s)%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(attrs);
    if (!m.hasMatch()) return QString();
    // Just one group takes part in a match; the others start at -1. Testing the start rather than
    // the text lets HREF="" count as found, with an empty value.
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0) return m.captured(i);
    return QString();
}

} // namespace

namespace BookmarksFile {

bool IsBookmarksFile(const QByteArray &bytes) {
    return bytes.left(4096).contains("NETSCAPE-Bookmark-file-1");
}

// Works in one pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<".
QString DecodeEntities(const QString &html) {
    static const QRegularExpression re(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString e = m.captured(1);
        char32_t code = 0;
        bool ok = false;
        if (e.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive))
            code = e.mid(2).toUInt(&ok, 16);
        else if (e.startsWith(u'#'))
            code = e.mid(1).toUInt(&ok, 10);
        else {
            // These names are compared with case: "&AMP;" is in no entry and stays as written.
            static const QList<QPair<QString, char32_t>> named = {
                {QStringLiteral("amp"), U'&'},   {QStringLiteral("lt"), U'<'},
                {QStringLiteral("gt"), U'>'},    {QStringLiteral("quot"), U'"'},
                {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), 0xA0}};
            for (const auto &n : named)
                if (n.first == e) code = n.second, ok = true;
        }
        // Zero, surrogates, values past 0x10FFFF and numbers too big for toUInt are no characters;
        // such a reference is kept as its source text.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            out += QString::fromUcs4(&code, 1);
        else
            out += m.captured(0);
    }
    out += QStringView(html).mid(last);
    return out;
}

// Reads the page as a flat run of tags. Text is gathered while textFor names an owner, and endText
// files it when the next structural tag comes. A heading only waits in pendingFolder: the folder
// itself is made by the <DL> after it, so a heading without a list gives no folder.
TBookmarkFolder Parse(const QByteArray &bytes) {
    const QString html = QString::fromUtf8(bytes);
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-zA-Z0-9]+)([^>]*)>"));
    TBookmarkFolder root;
    // The folders open at this point; the root stands for the outermost list.
    std::vector<TBookmarkFolder *> open;
    // Lists that open without a folder heading (kept so their end pops nothing).
    std::vector<bool> listIsFolder;
    QString pendingFolder, pendingDescription;
    bool havePending = false;
    bool rootOpened = false;
    // What the text that follows belongs to.
    enum { None, Heading, LinkText, Description } textFor = None;
    QString text;
    TransferText::TBookmark *lastLink = nullptr;
    QString linkUrl;

    auto current = [&]() -> TBookmarkFolder * { return open.empty() ? &root : open.back(); };
    auto endText = [&] {
        const QString t = DecodeEntities(text).simplified();
        if (textFor == Heading) {
            pendingFolder = t;
            pendingDescription.clear();
            havePending = true;
        } else if (textFor == LinkText) {
            // Cleared before the address is checked, so that the description of a left-out link
            // does not land on the link before it.
            lastLink = nullptr;
            if (linkUrl.trimmed().isEmpty())
                ++root.NoAddress;
            else if (linkUrl.trimmed().startsWith(QStringLiteral("place:"), Qt::CaseInsensitive))
                ++root.Queries;
            else {
                current()->Links.append({linkUrl, t, QString()});
                // Appending can move the links in memory, so the pointer is taken anew after each
                // append.
                lastLink = &current()->Links.last();
            }
        } else if (textFor == Description && lastLink) {
            lastLink->Description = t;
        } else if (textFor == Description && havePending) {
            pendingDescription = t;
        }
        textFor = None;
        text.clear();
    };

    qsizetype pos = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Tags not handled below, such as <B>, do not end the text: the pieces on both sides of
        // them are joined.
        if (textFor != None) text += QStringView(html).mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toUpper();
        if (name == QStringLiteral("H3")) {
            if (textFor != None) endText();
            if (!closing) textFor = Heading;
        } else if (name == QStringLiteral("A")) {
            if (!closing) {
                // A link still open ends here. This must come before linkUrl is set, because
                // endText files the earlier link with the address in linkUrl.
                if (textFor != None) endText();
                linkUrl = DecodeEntities(AttributeValue(m.captured(3), QStringLiteral("HREF")));
                textFor = LinkText;
            } else if (textFor == LinkText) {
                endText();
            }
        } else if (name == QStringLiteral("DD")) {
            if (textFor != None) endText();
            if (!closing) textFor = Description;
        } else if (name == QStringLiteral("DL")) {
            if (textFor != None) endText();
            if (!closing) {
                // The first <DL> is the root's own list, even after a heading. In
                // <DL><DT><H3>News</H3><DL> the first list pushes false and the second opens
                // "News". Past the depth limit no folder is made, and the links go to the deepest
                // one open.
                if (havePending && rootOpened && int(open.size()) < kMaxDepth) {
                    TBookmarkFolder *parent = current();
                    parent->Folders.append({pendingFolder, pendingDescription, {}, {}});
                    // The append may move this parent's earlier subfolders, but those are closed
                    // and no longer on the stack, so the pointers in open stay good.
                    open.push_back(&parent->Folders.last());
                    listIsFolder.push_back(true);
                } else {
                    listIsFolder.push_back(false);
                }
                rootOpened = true;
                havePending = false;
                lastLink = nullptr;
            } else if (!listIsFolder.empty()) {
                if (listIsFolder.back() && !open.empty()) open.pop_back();
                listIsFolder.pop_back();
                lastLink = nullptr;
            }
        } else if (name == QStringLiteral("DT")) {
            if (textFor != None) endText();
            // Without this, the <DD> after a folder heading would describe the link before that
            // heading, since endText tries lastLink first.
            lastLink = nullptr;
        }
    }
    // Input cut off inside a link or description still has its last text filed.
    if (textFor != None) {
        text += QStringView(html).mid(pos);
        endText();
    }
    return root;
}

} // namespace BookmarksFile
