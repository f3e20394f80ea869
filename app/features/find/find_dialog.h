// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TDlgBox_FindText: the find dialog. It edits a copy of the find options: the
// text with its history, where to search, how, and which way.
#pragma once

#include <QComboBox>
#include <QDialog>

#include <functional>

#include "find_options.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

// The text list adds its current text to the history before it drops down.
class TFindTextCombo : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> BeforePopup;
    void showPopup() override {
        if (BeforePopup) BeforePopup();
        QComboBox::showPopup();
    }
};

class TDlgBox_FindText : public QDialog {
    Q_OBJECT
  public:
    // options is written back when "&Find" is pressed.
    TDlgBox_FindText(TFindOptions &options, QWidget *parent = nullptr);

    void accept() override;
    // The options as the dialog shows them (the text not yet in the history).
    TFindOptions Current() const;

  signals:
    // The hidden "Find Prev" / "Find Next" buttons, with the dialog's options.
    void FindPrevRequested(const TFindOptions &options);
    void FindNextRequested(const TFindOptions &options);

  private:
    void FillHistory();
    void SubItemsClicked();
    void UpdateEnabling();

    TFindOptions &options_;
    TFindOptions work_;
    TFindTextCombo *CBL_FindStr = nullptr;
    QCheckBox *CB_InOutline = nullptr, *CB_InEditor = nullptr, *CB_InFileName = nullptr,
              *CB_InFileBody = nullptr, *CB_InLinkedFile = nullptr, *CB_InSubNodes = nullptr;
    QCheckBox *CB_CaseSens = nullptr, *CB_Rewind = nullptr, *CB_FoundList = nullptr;
    QGroupBox *RG_Direction = nullptr;
    QRadioButton *RB_Above = nullptr, *RB_Below = nullptr;
    QPushButton *Btn_Find = nullptr, *Btn_FindPrev = nullptr, *Btn_FindNext = nullptr;
};
