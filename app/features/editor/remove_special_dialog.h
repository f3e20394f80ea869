// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The " Remove special" dialog: which spaces, tabs and returns the selected
// text loses.
#pragma once

#include <QDialog>

#include "editor_text.h"

class QCheckBox;

class TDlgBox_RemoveSpaceReturn : public QDialog {
    Q_OBJECT
  public:
    explicit TDlgBox_RemoveSpaceReturn(const TRemoveSpecialChoices &choices,
                                       QWidget *parent = nullptr);

    // The choices as the dialog shows them now.
    TRemoveSpecialChoices Choices() const;

    QCheckBox *CheckBox_AllSpaces, *CheckBox_LeadingSpaces, *CheckBox_TailingSpaces,
        *CheckBox_ExtraSpaces, *CheckBox_AllReturns, *CheckBox_ExtraReturns;
};
