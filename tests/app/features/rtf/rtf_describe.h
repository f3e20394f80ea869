// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A readable, canonical description of a QTextDocument's text and formatting,
// so that two documents can be compared and a difference shows where it is.
#pragma once

#include <QString>

class QTextDocument;

// One line per paragraph (its format and list membership) followed by one line
// per run of equally formatted text or per picture. Values are the effective
// ones (the document's default font fills what a format leaves unset), and
// neighbouring fragments of one format count as one run.
QString DescribeDocument(const QTextDocument &doc);
