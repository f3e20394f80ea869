// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cstring>

namespace AppIcons {

namespace {

// The program icon on a 64-unit grid: a blue tile, a page and a quill.
void PaintProgramIcon(QPainter &p, int size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x57, 0x97));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 11, 11);
    QPainterPath page;
    page.moveTo(15, 10);
    page.lineTo(39, 10);
    page.lineTo(49, 20);
    page.lineTo(49, 54);
    page.lineTo(15, 54);
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0xc9, 0xd6, 0xea));
    p.drawPolygon(QPolygonF({QPointF(39, 10), QPointF(39, 20), QPointF(49, 20)}));
    p.setPen(QPen(QColor(0x9a, 0xab, 0xc4), 2.2, Qt::SolidLine, Qt::RoundCap));
    for (int y : {27, 34, 41, 48})
        p.drawLine(QPointF(20, y), QPointF(y == 48 ? 34 : 44, y));
    QPainterPath quill;
    quill.moveTo(58, 4);
    quill.cubicTo(44, 8, 32, 22, 27, 42);
    quill.cubicTo(38, 34, 50, 22, 58, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xa8, 0x30));
    p.drawPath(quill);
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x10), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(27, 42), QPointF(24, 49));
}

QPixmap Blank(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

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

QIcon Standard(QStyle::StandardPixmap sp) {
    return QApplication::style()->standardIcon(sp);
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm = Blank(size);
        QPainter p(&pm);
        PaintProgramIcon(p, size);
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
    case TStateImage::None:
        break;
    case TStateImage::PencilHead:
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
        p.drawArc(QRectF(4, 1.5, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(4, 6.5), QPointF(4, 8));
        p.drawLine(QPointF(12, 6.5), QPointF(12, 8));
        p.setPen(QPen(QColor(0x70, 0x50, 0x00), 1));
        p.setBrush(QColor(0xe8, 0xb0, 0x20));
        p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
        break;
    }
    return pm;
}

QIcon ToolIcon(const char *role) {
    struct Entry {
        const char *role;
        const char *theme;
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
        {"cut", "edit-cut", QStyle::SP_DialogDiscardButton},
        {"copy", "edit-copy", QStyle::SP_FileDialogContentsView},
        {"paste", "edit-paste", QStyle::SP_DialogApplyButton},
        {"undo", "edit-undo", QStyle::SP_ArrowBack},
        {"redo", "edit-redo", QStyle::SP_ArrowForward},
    };
    if (std::strcmp(role, "find") == 0) return QIcon::fromTheme("edit-find", Magnifier(0));
    if (std::strcmp(role, "findprev") == 0) return Magnifier(-1);
    if (std::strcmp(role, "findnext") == 0) return Magnifier(1);
    for (const Entry &e : entries)
        if (std::strcmp(role, e.role) == 0)
            return QIcon::fromTheme(QString::fromLatin1(e.theme), Standard(e.fallback));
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
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace AppIcons
