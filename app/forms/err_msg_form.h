// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that shows a failure reported by the storage library: the message,
// and on request the full record (id, place, message, parameters, comments).
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

#include "qbx_wrapper.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TDlgBox_ErrMsgForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int DetailsHeight = 240;
    static constexpr int PlainHeight = 140;

    // details is the "show details" option; toggling in the dialog changes it.
    TDlgBox_ErrMsgForm(const TLibraryError &error, bool &details, QWidget *parent = nullptr);

    // The memo's lines for a record.
    static QStringList MemoLines(const TLibraryError &error);

    // Runs when "Support ..." is pressed; the default opens a mail to the maker.
    std::function<void()> OnTechSupport;

    QLabel *Label_Msg;
    QPushButton *Btn_OK;
    QPushButton *Btn_Details;
    QPushButton *Btn_TechSupport;
    QPlainTextEdit *Memo1;

    void Btn_DetailsClick();

  private:
    void ShowDetails(bool on);
    bool &details_;
};
