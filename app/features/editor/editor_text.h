// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's text rules that need no widget: the size list's parse rule,
// the " Remove special" steps, file links, timestamps, and how a link is
// opened and when it names a local program.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The choices of the " Remove special" dialog.
struct TRemoveSpecialChoices {
    bool AllSpaces = false;
    bool LeadingSpaces = true;
    bool TailingSpaces = false;
    bool ExtraSpaces = false;
    bool AllReturns = false;
    bool ExtraReturns = true;
};

namespace EditorText {

// The size list's entry as a size: the integer it reads as, 9 when it does
// not read as one; true when that size is to be applied (above 8).
bool FontSizeToApply(const QString &entry, int &size);

// The steps of " Remove special" in order, on text whose paragraphs are
// separated by "\r".
QString RemoveSpecial(QString text, const TRemoveSpecialChoices &choices);
// Every "\n" becomes "\r\n".
QString UnixToDos(const QString &text);

// Nothing but spaces, tabs, line breaks and other control characters.
bool IsBlank(const QString &text);
// text without spaces, tabs, line breaks and control characters at both ends.
QString StripControls(const QString &text);

// A link to an outside file or folder: "file://" + path, spaces as "%20".
QString FileLink(const QString &path);
// Local date and time: short date format, a space, long time format.
QString DateTimeText(const QDateTime &time);

// What a link begins with, for the link menu.
enum class TLinkKind { File, Mail, Other };
TLinkKind LinkKind(const QString &url);

// The selected text as a link to open: "%20" read as a space, an absolute
// Linux path as a file link, anything else made openable by NormalizeLink.
// Empty when nothing is left.
QString OpenableLink(const QString &text);
// The local path a "file:" link names; empty for any other link.
QString LocalPathOf(const QString &link);
// The local file a link would start as a program: one with the execute bit,
// a desktop entry or a script. Empty when the link names no such file.
QString LocalProgramOf(const QString &link);

// Links written out in a line of text (with the prefixes NormalizeLink
// knows, "www." and "news:"), as offsets into it.
struct TTextLink {
    int Start = 0;
    int Length = 0;
};
QList<TTextLink> FindLinks(const QString &line);

} // namespace EditorText
