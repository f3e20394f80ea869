// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// An HTML page among an item's attachments and the attachments it references
// (pictures, style sheets, linked pages) written out together, so that the
// page shows outside the container as it does inside.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "qbx.h"

class TQBX_DllWrapper;

namespace PageExport {

// The values of the page's background, src and href attributes that name one
// of attachmentNames (after percent-decoding, entity-decoding and dropping a
// leading "./", a query or a fragment); each attachment once, in page order,
// spelled as it is stored.
QStringList ReferencedNames(const QByteArray &html, const QStringList &attachmentNames);

// Exports attachment name of the item folder itemPath into dir as one path
// component (the stored name is outside input). -> the path written, empty on
// failure (the library's last-error record is left for the caller to show).
QString ExportAttachment(TQBX_DllWrapper &dll, QBX_DOC doc, const QString &itemPath,
                         const QString &name, const QString &dir);

// Exports the page and every attachment it references into dir. written gets
// each path written, page first, also when a later export fails, so the caller
// can delete them. -> false at the first failure.
bool ExportPage(TQBX_DllWrapper &dll, QBX_DOC doc, const QString &itemPath, const QString &pageName,
                const QStringList &attachmentNames, const QString &dir, QStringList &written);

} // namespace PageExport
