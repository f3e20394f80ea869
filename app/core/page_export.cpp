// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "page_export.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include "doc_names.h"
#include "qbx_wrapper.h"

namespace PageExport {

namespace {

// Plain ASCII tests, here and in Lower: unlike isspace and tolower they ignore the locale and
// accept the negative char values that UTF-8 bytes can have.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The few character references that appear in file names in practice.
QByteArray DecodeEntities(const QByteArray &value) {
    if (!value.contains('&')) return value;
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            out += value[i];
            continue;
        }
        const qsizetype semi = value.indexOf(';', i);
        // A reference must close within ten bytes; otherwise the ampersand is ordinary text, as in
        // "a&b.png".
        if (semi < 0 || semi - i > 10) {
            out += value[i];
            continue;
        }
        const QByteArray ref = value.mid(i + 1, semi - i - 1);
        QString decoded;
        if (ref == "amp")
            decoded = QStringLiteral("&");
        else if (ref == "quot")
            decoded = QStringLiteral("\"");
        else if (ref == "apos")
            decoded = QStringLiteral("'");
        else if (ref == "lt")
            decoded = QStringLiteral("<");
        else if (ref == "gt")
            decoded = QStringLiteral(">");
        else if (ref.startsWith('#')) {
            bool ok = false;
            // "#x41" is read as hexadecimal 41 and "#65" as decimal 65; both give "A".
            const uint code = (ref.size() > 1 && Lower(ref[1]) == 'x') ? ref.mid(2).toUInt(&ok, 16)
                                                                       : ref.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF)
                decoded = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        }
        // Unknown or out-of-range references stay as written: the ampersand is copied and the
        // following bytes come through as text.
        if (decoded.isEmpty()) {
            out += value[i];
            continue;
        }
        out += decoded.toUtf8();
        // The loop's increment then steps past the semicolon. Decoded text is not scanned again,
        // so "&amp;lt;" becomes "&lt;" and not "<".
        i = semi;
    }
    return out;
}

// Calls take(value) for each background, src and href attribute value of
// every tag; comments are skipped.
template <typename Take> void ScanAttributes(const QByteArray &html, Take take) {
    const qsizetype n = html.size();
    const char *s = html.constData();
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        if (i + 3 < n && s[i + 1] == '!' && s[i + 2] == '-' && s[i + 3] == '-') {
            // A comment that is never closed swallows the rest of the page.
            const qsizetype end = html.indexOf("-->", i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        ++i;
        while (i < n && !IsSpace(s[i]) && s[i] != '>')
            ++i; // tag name
        while (i < n && s[i] != '>') {
            while (i < n && (IsSpace(s[i]) || s[i] == '/'))
                ++i;
            const qsizetype nameStart = i;
            while (i < n && !IsSpace(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/')
                ++i;
            QByteArray name(s + nameStart, i - nameStart);
            for (char &c : name)
                c = Lower(c);
            while (i < n && IsSpace(s[i]))
                ++i;
            // An attribute without a value, such as "disabled"; i already stands at the next name,
            // so the loop goes on from there.
            if (i >= n || s[i] != '=') {
                if (i == nameStart && i < n && s[i] != '>') ++i; // stray character
                continue;
            }
            ++i;
            while (i < n && IsSpace(s[i]))
                ++i;
            QByteArray value;
            // A quoted value runs to the same quote character and may hold blanks, ">" and the
            // other quote. Without a closing quote it takes the rest of the page.
            if (i < n && (s[i] == '"' || s[i] == '\'')) {
                const char quote = s[i++];
                const qsizetype end = html.indexOf(quote, i);
                const qsizetype stop = end < 0 ? n : end;
                value = QByteArray(s + i, stop - i);
                i = end < 0 ? n : end + 1;
            } else {
                const qsizetype start = i;
                // Slashes belong to an unquoted value, so "a/b.png" stays whole.
                while (i < n && !IsSpace(s[i]) && s[i] != '>')
                    ++i;
                value = QByteArray(s + start, i - start);
            }
            // Values of other attributes are parsed as well, so that a ">" inside their quotes
            // does not end the tag early.
            if (name == "src" || name == "href" || name == "background") take(value);
        }
        ++i;
    }
}

// The attachment a reference names, or -1.
qsizetype Match(const QByteArray &raw, const QStringList &names) {
    // The order matters: entities belong to the HTML layer and go first, the query and fragment
    // are cut next, and percent-decoding comes last so that an encoded "#" survives in the name.
    // "./a%23b.png?x=1" becomes "./a%23b.png", then "./a#b.png", then "a#b.png".
    QByteArray value = DecodeEntities(raw).trimmed();
    for (const char stop : {'#', '?'}) {
        const qsizetype at = value.indexOf(stop);
        if (at >= 0) value.truncate(at);
    }
    QString ref = QUrl::fromPercentEncoding(value);
    while (ref.startsWith(QLatin1String("./")))
        ref.remove(0, 2);
    // Nothing is left of a link within the page such as "#top".
    if (ref.isEmpty()) return -1;
    for (qsizetype k = 0; k < names.size(); ++k)
        if (DocNames::SameName(ref, names[k])) return k;
    return -1;
}

} // namespace

QStringList ReferencedNames(const QByteArray &html, const QStringList &attachmentNames) {
    QStringList found;
    ScanAttributes(html, [&](const QByteArray &value) {
        const qsizetype k = Match(value, attachmentNames);
        if (k >= 0 && !found.contains(attachmentNames[k])) found.append(attachmentNames[k]);
    });
    return found;
}

QString ExportAttachment(TQBX_DllWrapper &dll, QBX_DOC doc, const QString &itemPath,
                         const QString &name, const QString &dir) {
    // Only the outside path uses the cleaned name; the container is asked for the stored one.
    // itemPath must end with its separator, since the name is appended directly.
    const QString outside = QDir(dir).filePath(DocNames::SafeFileComponent(name));
    if (dll.qbx_export_file(doc, U8(itemPath + name).constData(), U8(outside).constData()) < 0)
        return QString();
    return outside;
}

bool ExportPage(TQBX_DllWrapper &dll, QBX_DOC doc, const QString &itemPath, const QString &pageName,
                const QStringList &attachmentNames, const QString &dir, QStringList &written) {
    const QString page = ExportAttachment(dll, doc, itemPath, pageName, dir);
    if (page.isEmpty()) return false;
    // Recorded before the file is opened, so the caller can delete the page even when reading it
    // back fails.
    written.append(page);
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray html = file.readAll();
    file.close();
    for (const QString &name : ReferencedNames(html, attachmentNames)) {
        // A page that links to itself is already written and is not exported again.
        if (DocNames::SameName(name, pageName)) continue;
        const QString path = ExportAttachment(dll, doc, itemPath, name, dir);
        if (path.isEmpty()) return false;
        // Two names can lead to the same outside path; it is listed once.
        if (!written.contains(path)) written.append(path);
    }
    return true;
}

} // namespace PageExport
