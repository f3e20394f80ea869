// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor_text.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <string>

#include "my_tools.h"

namespace EditorText {

// Works on strings and keeps no changing state between calls. The clean-up functions share
// IsControl, which decides what counts as blank. The link functions build on each other:
// OpenableLink uses StripControls and FileLink, and LocalProgramOf takes its path from
// LocalPathOf, which turns the "%20" that FileLink writes back into a space. FindLinks stands
// apart and only reports positions.
bool FontSizeToApply(const QString &entry, int &size) {
    bool ok = false;
    size = entry.trimmed().toInt(&ok);
    if (!ok) size = 9;
    // size is written either way: "8" leaves 8 there and returns false, "abc" leaves 9 and returns
    // true.
    return size > 8;
}

namespace {

// Counts the space (32) in with the control codes below it; a no-break space (160) is not blank
// here.
bool IsControl(QChar c) {
    return c.unicode() <= 32;
}

// Splits before trimming because "\r" is itself a control character to IsControl. A line trimmed
// to nothing stays as an empty one, so the number of returns is unchanged.
QString StripLines(const QString &text, bool leading) {
    QStringList lines = text.split(u'\r');
    for (QString &line : lines) {
        if (leading) {
            qsizetype i = 0;
            while (i < line.size() && IsControl(line[i]))
                ++i;
            line.remove(0, i);
        } else {
            qsizetype e = line.size();
            while (e > 0 && IsControl(line[e - 1]))
                --e;
            line.truncate(e);
        }
    }
    return lines.join(u'\r');
}

// One replace pass does not rescan its own output: four spaces become two, and only the next pass
// makes them one. The loop ends because once is shorter than twice.
void Collapse(QString &text, const QString &twice, const QString &once) {
    while (text.contains(twice))
        text.replace(twice, once);
}

} // namespace

// Lines are trimmed before returns are collapsed, so that blank lines count as extra: with
// LeadingSpaces and ExtraReturns set, "a\r  \rb" becomes "a\r\rb" and then "a\rb".
QString RemoveSpecial(QString text, const TRemoveSpecialChoices &c) {
    if (c.AllSpaces) text.remove(u' ');
    if (c.LeadingSpaces) text = StripLines(text, true);
    if (c.TailingSpaces) text = StripLines(text, false);
    if (c.ExtraSpaces) Collapse(text, QStringLiteral("  "), QStringLiteral(" "));
    if (c.AllReturns) text.remove(u'\r');
    if (c.ExtraReturns) Collapse(text, QStringLiteral("\r\r"), QStringLiteral("\r"));
    return text;
}

QString UnixToDos(const QString &text) {
    QString out = text;
    out.replace(u'\n', QStringLiteral("\r\n"));
    return out;
}

// Empty text counts as blank.
bool IsBlank(const QString &text) {
    for (QChar c : text)
        if (!IsControl(c)) return false;
    return true;
}

QString StripControls(const QString &text) {
    qsizetype b = 0, e = text.size();
    while (b < e && IsControl(text[b]))
        ++b;
    while (e > b && IsControl(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString FileLink(const QString &path) {
    QString link = QStringLiteral("file://") + path;
    link.replace(u' ', QStringLiteral("%20"));
    return link;
}

QString DateTimeText(const QDateTime &time) {
    const QLocale locale = QLocale::system();
    // The long time format without the time zone, as the desktop shows a clock.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    // Taking the "t" out of "HH:mm:ss t" leaves a space at the end.
    timeFormat = timeFormat.trimmed();
    return locale.toString(time.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(time.time(), timeFormat);
}

TLinkKind LinkKind(const QString &url) {
    if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return TLinkKind::File;
    if (url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return TLinkKind::Mail;
    return TLinkKind::Other;
}

QString OpenableLink(const QString &text) {
    QString link = StripControls(QString(text).replace(QStringLiteral("%20"), QStringLiteral(" ")));
    // An absolute Linux path is a local file; NormalizeLink would take it for
    // a web address.
    if (link.startsWith(u'/') && !link.startsWith(QLatin1String("//"))) return FileLink(link);
    std::string s = link.toStdString();
    if (!MyTools::NormalizeLink(s)) return QString();
    return QString::fromStdString(s);
}

QString LocalPathOf(const QString &link) {
    if (LinkKind(link) != TLinkKind::File) return QString();
    QString rest = link.mid(5);
    rest.replace(QStringLiteral("%20"), QStringLiteral(" "));
    rest.replace(u'\\', u'/');
    // However many slashes follow the prefix, one is put back: "///home/a" and "/home/a" both give
    // "/home/a".
    qsizetype i = 0;
    while (i < rest.size() && rest[i] == u'/')
        ++i;
    return QStringLiteral("/") + rest.mid(i);
}

QString LocalProgramOf(const QString &link) {
    const QString path = LocalPathOf(link);
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    // Folders commonly carry the execute bit too, so they are ruled out before it is tested.
    if (!info.exists() || info.isDir()) return QString();
    static const char *const kRunnable[] = {
        "desktop", "sh",  "bash", "zsh", "csh", "ksh", "fish", "py",  "pl",  "rb",
        "php",     "js",  "jar",  "exe", "bat", "cmd", "com",  "run", "bin", "appimage",
        "command", "ps1", "vbs",  "msi", "lua", "tcl", "awk",  "elf", "deb", "rpm"};
    const QString suffix = info.suffix().toLower();
    bool runnable = info.isExecutable();
    for (const char *s : kRunnable)
        if (suffix == QLatin1String(s)) runnable = true;
    if (!runnable) {
        // A script without a telling name still starts with "#!".
        QFile f(path);
        runnable = f.open(QIODevice::ReadOnly) && f.read(2) == "#!";
    }
    return runnable ? info.absoluteFilePath() : QString();
}

QList<TTextLink> FindLinks(const QString &line) {
    static const QRegularExpression re(
        QStringLiteral("(?:https?://|ftp://|file:|mailto:|telnet://|gopher://|news:|wais://|"
                       "www\\.)[^\\s<>\"]+"),
        QRegularExpression::CaseInsensitiveOption);
    QList<TTextLink> links;
    // A quick look first: most lines hold no link at all.
    if (!line.contains(u':') && !line.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return links;
    auto it = re.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        int start = int(m.capturedStart());
        // A link starts a word.
        if (start > 0 && line[start - 1].isLetterOrNumber()) continue;
        int length = int(m.capturedLength());
        // Closing punctuation belongs to the sentence.
        while (length > 0 && QStringLiteral(".,;:!?)]}'").contains(line[start + length - 1]))
            --length;
        if (length > 5) links.append({start, length});
    }
    return links;
}

} // namespace EditorText
