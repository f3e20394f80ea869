// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cstring>
#include <functional>

namespace AppIcons {

namespace {

// The program icon on a 64-unit grid: a blue tile, a page and a quill.
void PaintProgramIcon(QPainter &p, int size) {
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 64-unit grid to the pixmap, so the coordinates below never change. At size 16 the
    // factor is 0.25 and the 60-unit tile becomes 15 pixels wide.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x57, 0x97));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 11, 11);
    QPainterPath page;
    page.moveTo(15, 10);
    page.lineTo(39, 10);
    // Cuts the page's top right corner from (39, 10) to (49, 20); the triangle drawn next fills in
    // the fold along that edge.
    page.lineTo(49, 20);
    page.lineTo(49, 54);
    page.lineTo(15, 54);
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0xc9, 0xd6, 0xea));
    p.drawPolygon(QPolygonF({QPointF(39, 10), QPointF(39, 20), QPointF(49, 20)}));
    p.setPen(QPen(QColor(0x9a, 0xab, 0xc4), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Four lines of text, the last one ending at x 34 instead of 44 like the end of a paragraph.
    for (int y : {27, 34, 41, 48})
        p.drawLine(QPointF(20, y), QPointF(y == 48 ? 34 : 44, y));
    QPainterPath quill;
    quill.moveTo(58, 4);
    quill.cubicTo(44, 8, 32, 22, 27, 42);
    quill.cubicTo(38, 34, 50, 22, 58, 4);
    // The text lines left a pen set. Without this reset the quill would get an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xa8, 0x30));
    p.drawPath(quill);
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x10), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(27, 42), QPointF(24, 49));
}

// A new QPixmap has undefined contents, so the fill is what makes the background transparent.
QPixmap Blank(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

// A negative arrow points left, a positive one right, and 0 draws the glass alone. The arrow sits
// in the top right corner, clear of the handle.
QIcon Magnifier(int arrow) {
    QPixmap pm = Blank(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.6));
    p.setBrush(QColor(0xdd, 0xee, 0xff));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    if (arrow) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1e, 0x7a, 0x1e));
        if (arrow < 0)
            p.drawPolygon(QPolygonF({QPointF(15, 1), QPointF(15, 7), QPointF(11, 4)}));
        else
            p.drawPolygon(QPolygonF({QPointF(11, 1), QPointF(11, 7), QPointF(15, 4)}));
    }
    return QIcon(pm);
}

// Asks the style in use at the time of the call, so a later change of style affects icons fetched
// afterwards.
QIcon Standard(QStyle::StandardPixmap sp) {
    return QApplication::style()->standardIcon(sp);
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // The shapes are painted anew at each size instead of scaling one bitmap, which keeps the
    // edges sharp.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm = Blank(size);
        QPainter p(&pm);
        PaintProgramIcon(p, size);
        // Painting has to end before the icon takes the pixmap.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap StateImage(TStateImage image) {
    QPixmap pm = Blank(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    // Leaves a transparent image of 16 by 16 pixels, not a null pixmap.
    case TStateImage::None:
        break;
    case TStateImage::PencilHead:
        // Moves the origin to the centre so that the pencil can be drawn upright around (0, 0) and
        // turned as a whole. Positive angles turn clockwise, so the tip at (0, 7.5) lands near
        // (2.7, 13.3), at the lower left.
        p.translate(8, 8);
        p.rotate(45);
        p.setPen(QPen(QColor(0x40, 0x30, 0x10), 1));
        p.setBrush(QColor(0xf5, 0xc0, 0x20));
        p.drawRect(QRectF(-2.5, -7, 5, 10));
        p.setBrush(QColor(0xf0, 0xd8, 0xb0));
        p.drawPolygon(QPolygonF({QPointF(-2.5, 3), QPointF(2.5, 3), QPointF(0, 7.5)}));
        break;
    case TStateImage::ReadOnlyFlag:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc8, 0x20, 0x20));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 6.5, 9, 3));
        break;
    case TStateImage::Locked:
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // 180 * 16 is thus the upper half of the ellipse, ending at (4, 6.5) and (12, 6.5), where
        // the two straight lines carry on.
        p.drawArc(QRectF(4, 1.5, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(4, 6.5), QPointF(4, 8));
        p.drawLine(QPointF(12, 6.5), QPointF(12, 8));
        p.setPen(QPen(QColor(0x70, 0x50, 0x00), 1));
        p.setBrush(QColor(0xe8, 0xb0, 0x20));
        // Drawn last so that the body, starting at y 7.5, covers the lower ends of the shackle at
        // y 8.
        p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
        break;
    }
    return pm;
}

namespace {

// A glyph drawn on a 16-unit grid, at the sizes toolbars and menus ask for.
QIcon Drawn(const std::function<void(QPainter &)> &paint) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm = Blank(size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Glyph coordinates run from 0 to 16 at every size; for 24 pixels the factor is 1.5.
        p.scale(size / 16.0, size / 16.0);
        paint(p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

const QColor kInk(0x30, 0x30, 0x30);

// A letter for the text styles: bold, italic, underlined, struck through.
QIcon Letter(const QString &text, void (*style)(QFont &)) {
    return Drawn([=](QPainter &p) {
        QFont f(QStringLiteral("DejaVu Serif"));
        // Measured in grid units, since the painter is already scaled: 13 here comes out as 39
        // pixels in the 48-pixel image.
        f.setPixelSize(13);
        style(f);
        p.setFont(f);
        p.setPen(kInk);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
    });
}

// "x" with a small "2" raised (up) or lowered.
QIcon Script(bool up) {
    return Drawn([=](QPainter &p) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(kInk);
        p.drawText(QRectF(0, 2, 10, 14), Qt::AlignCenter, QStringLiteral("x"));
        f.setPixelSize(7);
        f.setBold(true);
        // The painter keeps its own copy of the font, so the smaller bold version must be set
        // again before the "2" is drawn.
        p.setFont(f);
        p.setPen(QColor(0x1c, 0x5c, 0xb0));
        p.drawText(QRectF(9, up ? 0 : 8, 7, 8), Qt::AlignCenter, QStringLiteral("2"));
    });
}

// Lines of text aligned left, centred or right.
QIcon Lines(int align) {
    return Drawn([=](QPainter &p) {
        p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::FlatCap));
        const double widths[] = {12, 8, 12, 8};
        for (int i = 0; i < 4; ++i) {
            const double w = widths[i];
            const double x = align == 0 ? 2 : align == 1 ? 8 - w / 2 : 14 - w;
            p.drawLine(QPointF(x, 3.5 + 3 * i), QPointF(x + w, 3.5 + 3 * i));
        }
    });
}

QIcon Scissors() {
    return Drawn([](QPainter &p) {
        p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 1.5), QPointF(10, 10));
        p.drawLine(QPointF(10.5, 1.5), QPointF(6, 10));
        // Keeps the finger rings hollow.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(4.5, 12.5), 2.3, 2.3);
        p.drawEllipse(QPointF(11.5, 12.5), 2.3, 2.3);
    });
}

// Leaves its own pen and brush in the painter, so callers must set theirs again before drawing
// more.
void Page(QPainter &p, const QRectF &r) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    // Starts 3 below the top edge and stops short of the bottom. For a page from y 1.5 to 11.5 the
    // lines fall at 4.5, 7 and 9.5; the next, 12, is past the limit of 10.
    for (double y = r.top() + 3; y < r.bottom() - 1.5; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

QIcon TwoPages() {
    return Drawn([](QPainter &p) {
        Page(p, QRectF(1.5, 1.5, 8, 10));
        // The second page is filled white and drawn later, so it hides the part of the first that
        // it overlaps.
        Page(p, QRectF(6.5, 4.5, 8, 10));
    });
}

QIcon Clipboard() {
    return Drawn([](QPainter &p) {
        p.setPen(QPen(QColor(0x5a, 0x3a, 0x10), 1));
        p.setBrush(QColor(0xc8, 0x94, 0x50));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 13), 1.5, 1.5);
        Page(p, QRectF(4.5, 4.5, 7, 9));
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xa0, 0xa0, 0xa0));
        p.drawRect(QRectF(5.5, 1, 5, 3));
    });
}

// A theme icon by its freedesktop name (or the theme's symbolic form of it);
// otherwise the glyph given.
QIcon Themed(const char *name, const QIcon &fallback) {
    const QString n = QString::fromLatin1(name);
    if (QIcon::hasThemeIcon(n)) return QIcon::fromTheme(n);
    const QString symbolic = n + QStringLiteral("-symbolic");
    if (QIcon::hasThemeIcon(symbolic)) return QIcon::fromTheme(symbolic);
    return fallback;
}

} // namespace

// Finds the icon for a role name, which must not be null because it goes to strcmp(). The names
// are case-sensitive, and no role appears in both tables, so the search order does not affect the
// result.
QIcon ToolIcon(const char *role) {
    struct Entry {
        const char *role;
        const char *theme;
        // Stored as an enum value and not as an icon, so the style is asked when a role is looked
        // up and not when the static table is built.
        QStyle::StandardPixmap fallback;
    };
    static const Entry entries[] = {
        {"new", "document-new", QStyle::SP_FileIcon},
        {"open", "document-open", QStyle::SP_DialogOpenButton},
        {"save", "document-save", QStyle::SP_DialogSaveButton},
        {"delete", "edit-delete", QStyle::SP_TrashIcon},
        {"edit", "accessories-text-editor", QStyle::SP_FileDialogDetailedView},
        {"browse", "internet-web-browser", QStyle::SP_DirLinkIcon},
        {"savemin", "go-down", QStyle::SP_TitleBarMinButton},
        {"close", "document-close", QStyle::SP_DialogCloseButton},
        {"about", "help-about", QStyle::SP_MessageBoxInformation},
        {"up", "go-up", QStyle::SP_ArrowUp},
        {"down", "go-down", QStyle::SP_ArrowDown},
        {"left", "go-previous", QStyle::SP_ArrowLeft},
        {"right", "go-next", QStyle::SP_ArrowRight},
        {"newchild", "list-add", QStyle::SP_FileDialogNewFolder},
        {"newsibling", "document-new", QStyle::SP_FileIcon},
        {"hide", "window-close", QStyle::SP_TitleBarCloseButton},
        {"addfiles", "list-add", QStyle::SP_FileIcon},
        {"shortcut", "insert-link", QStyle::SP_FileLinkIcon},
        {"export", "document-save-as", QStyle::SP_DialogSaveButton},
        {"openfile", "document-open", QStyle::SP_DialogOpenButton},
        {"undo", "edit-undo", QStyle::SP_ArrowBack},
        {"redo", "edit-redo", QStyle::SP_ArrowForward},
    };
    // The edit and format glyphs that no style offers are drawn here.
    struct DrawnEntry {
        const char *role;
        const char *theme;
        // A function and not a finished icon, so building the table paints nothing; a glyph is
        // drawn when its role is matched.
        QIcon (*glyph)();
    };
    static const DrawnEntry drawn[] = {
        {"cut", "edit-cut", Scissors},
        {"copy", "edit-copy", TwoPages},
        {"paste", "edit-paste", Clipboard},
        {"bold", "format-text-bold",
         [] { return Letter(QStringLiteral("B"), [](QFont &f) { f.setBold(true); }); }},
        {"italic", "format-text-italic",
         [] { return Letter(QStringLiteral("I"), [](QFont &f) { f.setItalic(true); }); }},
        {"underline", "format-text-underline",
         [] { return Letter(QStringLiteral("U"), [](QFont &f) { f.setUnderline(true); }); }},
        {"strikeout", "format-text-strikethrough",
         [] { return Letter(QStringLiteral("S"), [](QFont &f) { f.setStrikeOut(true); }); }},
        {"superscript", "format-text-superscript", [] { return Script(true); }},
        {"subscript", "format-text-subscript", [] { return Script(false); }},
        {"alignleft", "format-justify-left", [] { return Lines(0); }},
        {"aligncenter", "format-justify-center", [] { return Lines(1); }},
        {"alignright", "format-justify-right", [] { return Lines(2); }},
    };
    if (std::strcmp(role, "find") == 0) return Themed("edit-find", Magnifier(0));
    // The arrows for the previous and next match are always drawn here; the theme is consulted
    // just for the plain "find".
    if (std::strcmp(role, "findprev") == 0) return Magnifier(-1);
    if (std::strcmp(role, "findnext") == 0) return Magnifier(1);
    for (const DrawnEntry &e : drawn)
        if (std::strcmp(role, e.role) == 0) return Themed(e.theme, e.glyph());
    for (const Entry &e : entries)
        if (std::strcmp(role, e.role) == 0) return Themed(e.theme, Standard(e.fallback));
    // An unknown role gives a null icon and no error, so a misspelt name shows up as a button
    // without a picture.
    return QIcon();
}

QCursor Cursor(int id) {
    switch (id) {
    case crDragCopy:
        return QCursor(Qt::DragCopyCursor);
    case crDragMove:
        return QCursor(Qt::DragMoveCursor);
    case crDragStart:
        return QCursor(Qt::ClosedHandCursor);
    case crUrlClick:
        return QCursor(Qt::PointingHandCursor);
    // Any id without a case of its own gets the normal arrow.
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace AppIcons
