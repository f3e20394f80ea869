// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "get_pwd_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "password_note.h"
#include "set_pwd_dialog.h"

// Asks for a password and limits how long the typed text stays in the dialog. While the dialog is
// open the text is in the line edit; done() moves it to taken_ on OK and just wipes the field
// otherwise. TakePassword() then hands the buffer to the caller, and the destructor wipes whatever
// was never collected.
TDlgBox_Get_Pwd::TDlgBox_Get_Pwd(const QString &caption, const QString &prompt,
                                 const QString &objectName, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Enter Password") : caption);
    auto *layout = new QVBoxLayout(this);
    Label_Prompt = new QLabel(
        prompt.isEmpty() ? QStringLiteral("The object is password-protected :") : prompt, this);
    Label_Prompt->setObjectName(QStringLiteral("Label_Prompt"));
    Label_Prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(Label_Prompt);
    Label_ObjectName = new QLabel(objectName, this);
    Label_ObjectName->setObjectName(QStringLiteral("Label_ObjectName"));
    Label_ObjectName->setTextFormat(Qt::PlainText);
    Label_ObjectName->setWordWrap(true);
    layout->addWidget(Label_ObjectName);
    layout->addWidget(new QLabel(QStringLiteral("Please enter your password :"), this));
    Edit_Password = new QLineEdit(this);
    Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
    Edit_Password->setEchoMode(QLineEdit::Password);
    // The limit comes from TDlgBox_Set_Pwd, so a change there applies here too.
    Edit_Password->setMaxLength(TDlgBox_Set_Pwd::MaxLength);
    layout->addWidget(Edit_Password);
    Label_PasswordNote = NewPasswordNote(this);
    Label_PasswordNote->setText(kEnterPasswordNote);
    layout->addWidget(Label_PasswordNote);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);
    setMinimumWidth(320);
}

TDlgBox_Get_Pwd::~TDlgBox_Get_Pwd() {
    SecretText::Wipe(taken_);
    SecretText::WipeField(Edit_Password);
}

// Only the first call reads the field. Later calls find it already wiped, and without captured_
// they would replace the kept password with an empty string.
void TDlgBox_Get_Pwd::Capture() {
    if (!captured_) {
        captured_ = true;
        const QString typed = Edit_Password->text();
        taken_ = QString(typed.constData(), typed.size()); // its own buffer: the field's is wiped
    }
    SecretText::WipeField(Edit_Password);
}

// accept() and reject() both end up here, so OK, Cancel and Escape are all covered. The field is
// dealt with before QDialog::done() hides the dialog and emits its signals.
void TDlgBox_Get_Pwd::done(int result) {
    if (result == QDialog::Accepted)
        Capture();
    else
        SecretText::WipeField(Edit_Password);
    QDialog::done(result);
}

// Yields the text once: captured_ stays true, so a second call returns an empty string.
QString TDlgBox_Get_Pwd::TakePassword() {
    Capture();
    QString out = std::move(taken_);
    // Makes sure taken_ no longer refers to the buffer that the caller now has to wipe.
    taken_ = QString();
    return out;
}
