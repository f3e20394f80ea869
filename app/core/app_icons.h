// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own pictures, drawn in code (no image plug-ins needed): the
// program icon, the state panel's images, the toolbar pictures, and the
// cursors the program registers at start-up.
#pragma once

#include <QCursor>
#include <QIcon>

namespace AppIcons {

QIcon ProgramIcon();

enum class TStateImage { None, PencilHead, ReadOnlyFlag, Locked };
QPixmap StateImage(TStateImage image);

// Toolbar pictures by role: "new", "open", "save", "delete", "findprev", "find",
// "findnext", "edit", "browse", "savemin", "close", "about", the outline and
// attachment title-bar roles, and the editor's "cut", "copy", "paste", "undo",
// "redo", "bold", "italic", "underline", "strikeout", "superscript",
// "subscript", "alignleft", "aligncenter", "alignright". The desktop theme's
// icon of the freedesktop name when it has one, else a glyph of our own.
QIcon ToolIcon(const char *role);

// The cursors of the program's resources by id: 10000 DRAGCOPY, 10001
// DRAGMOVE, 10002 DRAGSTART, 10003 URLCLICK. Any other id gives the arrow.
enum : int { crDragCopy = 10000, crDragMove = 10001, crDragStart = 10002, crUrlClick = 10003 };
QCursor Cursor(int id);

} // namespace AppIcons
