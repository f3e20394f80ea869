// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The "Custom sort" dialog: what to sort the subitems by, the order, whether
// titles compare with letter case, and whether the whole branch is sorted.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QRadioButton;

// The choices of the custom sort dialog, remembered for the run.
struct TCustomSortChoices {
    enum TBy { ByTitles, ByCreateTime, ByModifyTime };
    int By = ByTitles;
    bool Ascend = true;
    bool CaseSensitive = false;
    bool Recursive = false;
};

class TDlgBox_CustomSort : public QDialog {
    Q_OBJECT
  public:
    explicit TDlgBox_CustomSort(const TCustomSortChoices &choices, QWidget *parent = nullptr);

    // The choices as the dialog shows them now.
    TCustomSortChoices Choices() const;

    QButtonGroup *RadioGroup_SortBy;
    QRadioButton *Radio_ByTitles, *Radio_ByCreateTime, *Radio_ByModifyTime;
    QButtonGroup *RadioGroup_Order;
    QRadioButton *Radio_Ascend, *Radio_Descend;
    QCheckBox *CheckBox_CaseSensitive;
    QCheckBox *CheckBox_Recursive;
    QDialogButtonBox *Buttons;

  private:
    void UpdateCaseSensitive();
};
