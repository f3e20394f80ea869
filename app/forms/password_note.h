// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The line every password dialog shows under its fields: what a password does
// and what it does not do.
#pragma once

#include <QString>

class QLabel;
class QWidget;

inline const QString kPasswordNote =
    QStringLiteral("The password controls access through Quillmark; it does not encrypt the "
                   "document's contents.");

// The note as a small word-wrapped label named Label_PasswordNote.
QLabel *NewPasswordNote(QWidget *parent);
