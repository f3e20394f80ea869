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

// The enter-password dialog's note: the prompt asks for either kind of
// password, and cannot tell which one it is.
inline const QString kEnterPasswordNote =
    QStringLiteral("A password that only controls access is checked by Quillmark alone; a "
                   "password that encrypts the contents cannot be recovered when forgotten.");

// The document password dialog's note: what the document has now.
inline const QString kNoPasswordNote = QStringLiteral("The document has no password.");
inline const QString kAccessPasswordNote =
    QStringLiteral("The document's password controls access through Quillmark; it does not "
                   "encrypt the document's contents.");
inline const QString kEncryptedNote =
    QStringLiteral("The document's contents are encrypted with its password. A forgotten "
                   "password cannot be recovered.");
// The branch password dialog's note: what the branch has now.
inline const QString kBranchNoPasswordNote = QStringLiteral("The branch has no password.");
inline const QString kBranchAccessPasswordNote =
    QStringLiteral("The branch's password controls access through Quillmark; it does not "
                   "encrypt the branch's contents.");
inline const QString kBranchEncryptedNote =
    QStringLiteral("The branch's contents are encrypted with its password: its notes, "
                   "attachments and the titles below it, not its own title. A forgotten "
                   "password cannot be recovered.");
// What ticking the box does, and what leaving it does.
inline const QString kEncryptChoiceNote =
    QStringLiteral("With the box ticked the contents are encrypted with the new password; "
                   "without it the password only controls access.");

// The note as a small word-wrapped label named Label_PasswordNote.
QLabel *NewPasswordNote(QWidget *parent);
