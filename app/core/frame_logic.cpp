// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_logic.h"

#include <QDir>

#include "app_info.h"

namespace FrameLogic {

// Turns flags, numbers and strings into what the window frame shows: hint texts, the state panel,
// start bounds and glyph choices. The functions keep no state and do not call each other, so their
// order does not matter. ShortHint and LongHint split at the bar that StatePanelView puts into its
// hints.
QString HintLineText(const QString &message) {
    if (message.isEmpty()) return QString();
    int i = 0;
    // Only spaces are dropped, not tabs; a message of nothing but spaces comes out as the two
    // leading blanks.
    while (i < message.size() && message[i] == u' ')
        ++i;
    return QStringLiteral("  ") + message.mid(i);
}

QString IdleHintText() {
    return QString::fromLatin1(kProductName) + u' ' + QString::fromLatin1(kVersionText);
}

// With n = 3, t = 3 gives "3" and t = 10 gives "3 / 10".
QString SubitemCounterText(int n, int t) {
    if (n <= 0) return QString();
    if (n == t) return QString::number(n);
    return QString::number(n) + QStringLiteral(" / ") + QString::number(t);
}

TStatePanelView StatePanelView(bool docOpen, bool locked, bool readOnly, bool viewOnly,
                               bool modified) {
    using AppIcons::TStateImage;
    if (!docOpen) return {QString(), QString(), TStateImage::ReadOnlyFlag};
    // The order of the tests matters: a document both locked and read-only shows as locked here,
    // and view-only work hides the modified mark until it ends.
    if (locked)
        return {QStringLiteral("Locked  "), QStringLiteral("Locked|The file has been locked"),
                TStateImage::Locked};
    if (readOnly)
        return {QStringLiteral("ReadOnly  "), QStringLiteral("ReadOnly|The file is readonly"),
                TStateImage::ReadOnlyFlag};
    if (viewOnly)
        return {QStringLiteral("Working !  "),
                QStringLiteral("View Only|The document is now in view-only state"),
                TStateImage::ReadOnlyFlag};
    if (modified)
        return {QStringLiteral("Modified  "), QStringLiteral("Dirty|The file has been modified"),
                TStateImage::PencilHead};
    return {QStringLiteral("Clean  "), QStringLiteral("Clean|The file has been saved"),
            TStateImage::None};
}

QRect StartBounds(int left, int top, int width, int height, int minWidth, int minHeight) {
    return QRect(qMax(0, left), qMax(0, top), qMax(minWidth, width), qMax(minHeight, height));
}

// Widths from 32 to 47 give 2.
int GlyphStateCount(int width) {
    if (width >= 48) return 3;
    if (width < 32) return 1;
    return 2;
}

QString GlyphFolder(const QString &programDir, const QString &configuredPath) {
    if (configuredPath.isEmpty()) return QDir::cleanPath(programDir + QStringLiteral("/glyphs"));
    QString path = configuredPath;
    // Must come before the loop, which looks for "./" only: ".\glyphs\big" under "/opt/q" becomes
    // "/opt/q/glyphs/big".
    path.replace(u'\\', u'/');
    while (path.startsWith(QStringLiteral("./")))
        path.remove(0, 2);
    if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
    return QDir::cleanPath(programDir + u'/' + path);
}

QString ShortHint(const QString &hint) {
    int bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

// Splits at the first bar only, so "a|b|c" gives "b|c".
QString LongHint(const QString &hint) {
    int bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

} // namespace FrameLogic
