// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TDlgBox_Set_Pwd: sets, changes or removes a password. When a password is set
// the first field shows a placeholder that stands for it; the placeholder is
// never returned. Typing a text asks for it again in the second field; an
// empty first field means "remove the password". The document's and the
// branch's dialogs also offer to encrypt the contents with the password.
#pragma once

#include <QDialog>

#include "secret_text.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TDlgBox_Set_Pwd : public QDialog {
    Q_OBJECT
  public:
    static constexpr int MaxLength = 1024;

    TDlgBox_Set_Pwd(const QString &objectName, bool passwordSet, const QString &caption = {},
                    QWidget *parent = nullptr);
    ~TDlgBox_Set_Pwd() override;

    // After OK: true with the new password (empty: remove it); false when the
    // dialog was cancelled or nothing was typed. Both fields are wiped.
    bool TakeResult(TSecret &password);

    // The document and branch password dialogs: what the document (or the
    // branch) has now, shown in the note line, and the box "Encrypt the
    // contents with this password" (ticked unless it has a password that does
    // not encrypt).
    enum class TDocProtection { None, Access, Encrypted };
    enum class TProtected { Document, Branch };
    void OfferEncryption(TDocProtection now, TProtected what = TProtected::Document);
    // The box as OK left it; false when it is not offered.
    bool Encrypt() const;

    QLineEdit *Edit_Object;
    QLineEdit *Edit_Pwd;
    QLineEdit *Edit_PwdAgain;
    QLabel *Label_PasswordNote;
    QCheckBox *Check_Encrypt = nullptr; // where encryption is offered
    QDialogButtonBox *Buttons;
    QPushButton *Btn_OK;

  protected:
    void done(int result) override;

  private:
    void UpdateNote();
    void Edit_PwdChange();
    void Edit_PwdAgainChange();
    void Capture();
    void WipeFields();

    bool edited_ = false;   // the first field was typed in: its text is the result
    bool captured_ = false; // the result was taken from the fields
    bool accepted_ = false;
    bool encrypt_ = false;
    TDocProtection protection_ = TDocProtection::None;
    TProtected what_ = TProtected::Document;
    TSecret result_;
};
