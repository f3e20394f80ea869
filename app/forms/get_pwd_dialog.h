// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TDlgBox_Get_Pwd: asks for the password of an object (a document, a branch,
// the lock). It serves the library's password prompts and Unlock.
#pragma once

#include <QDialog>

#include "secret_text.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class TDlgBox_Get_Pwd : public QDialog {
    Q_OBJECT
  public:
    // An empty caption or prompt keeps the default text.
    TDlgBox_Get_Pwd(const QString &caption, const QString &prompt, const QString &objectName,
                    QWidget *parent = nullptr);
    ~TDlgBox_Get_Pwd() override;

    // After OK: the typed text in its own buffer (the caller wipes it); the
    // field is wiped as the dialog closes.
    QString TakePassword();

    QLabel *Label_Prompt;
    QLabel *Label_ObjectName;
    QLineEdit *Edit_Password;
    QLabel *Label_PasswordNote;
    QDialogButtonBox *Buttons;

  protected:
    void done(int result) override;

  private:
    void Capture();
    QString taken_; // the typed text between closing and TakePassword
    bool captured_ = false;
};
