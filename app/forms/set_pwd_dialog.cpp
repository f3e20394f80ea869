// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "set_pwd_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "password_note.h"

namespace {

// Stands for the existing password; any eight characters do, the field is
// masked. A fresh buffer each time: wiping the field overwrites it.
QString Placeholder() {
    return QString(8, QChar(u'*'));
}

QLineEdit *NewPasswordField(QWidget *parent, const char *name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    // Both fields share one limit, so an overlong paste is cut at the same place in each and the
    // two texts can still match.
    e->setMaxLength(TDlgBox_Set_Pwd::MaxLength);
    return e;
}

} // namespace

QLabel *NewPasswordNote(QWidget *parent) {
    auto *note = new QLabel(kPasswordNote, parent);
    note->setObjectName(QStringLiteral("Label_PasswordNote"));
    note->setWordWrap(true);
    return note;
}

TDlgBox_Set_Pwd::TDlgBox_Set_Pwd(const QString &objectName, bool passwordSet,
                                 const QString &caption, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Password Protection") : caption);
    auto *layout = new QVBoxLayout(this);

    Edit_Object = new QLineEdit(objectName, this);
    Edit_Object->setObjectName(QStringLiteral("Edit_Object"));
    Edit_Object->setReadOnly(true);
    Edit_Object->setFrame(false);
    Edit_Object->setFocusPolicy(Qt::NoFocus);
    QPalette pal = Edit_Object->palette();
    pal.setColor(QPalette::Text, QColor(0x80, 0, 0)); // maroon
    // The base takes the window's colour; with no frame and no focus the read-only field then
    // looks like a label.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    Edit_Object->setPalette(pal);
    layout->addWidget(Edit_Object);

    auto *form = new QFormLayout;
    Edit_Pwd = NewPasswordField(this, "Edit_Pwd");
    Edit_PwdAgain = NewPasswordField(this, "Edit_PwdAgain");
    form->addRow(QStringLiteral("Type password :"), Edit_Pwd);
    form->addRow(QStringLiteral("Type again :"), Edit_PwdAgain);
    layout->addLayout(form);
    Label_PasswordNote = NewPasswordNote(this);
    layout->addWidget(Label_PasswordNote);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Btn_OK = Buttons->button(QDialogButtonBox::Ok);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);
    setMinimumWidth(360);

    // The placeholder alone is nothing to accept, so OK waits for an edit. With no password set,
    // OK starts enabled.
    if (passwordSet) {
        Edit_Pwd->setText(Placeholder());
        Btn_OK->setEnabled(false);
    }
    Edit_PwdAgain->setEnabled(false);
    // Connected after the placeholder went in: only the user's typing counts.
    connect(Edit_Pwd, &QLineEdit::textChanged, this, &TDlgBox_Set_Pwd::Edit_PwdChange);
    connect(Edit_PwdAgain, &QLineEdit::textChanged, this, &TDlgBox_Set_Pwd::Edit_PwdAgainChange);
    // Return in the first field leads on to the second once a text is typed; with the second field
    // disabled the focus stays where it is.
    connect(Edit_Pwd, &QLineEdit::returnPressed, this, [this] {
        if (Edit_PwdAgain->isEnabled()) Edit_PwdAgain->setFocus();
    });
}

// Covers a dialog destroyed without passing through done(). The fields are child widgets, still
// alive while this body runs.
TDlgBox_Set_Pwd::~TDlgBox_Set_Pwd() {
    WipeFields();
}

// May be called again: the box is created once, just above the note, and later calls only reset
// its tick and the text. The cast relies on the constructor having installed a QVBoxLayout.
void TDlgBox_Set_Pwd::OfferEncryption(TDocProtection now, TProtected what) {
    protection_ = now;
    what_ = what;
    if (!Check_Encrypt) {
        Check_Encrypt =
            new QCheckBox(QStringLiteral("Encrypt the contents with this password"), this);
        Check_Encrypt->setObjectName(QStringLiteral("Check_Encrypt"));
        auto *box = static_cast<QVBoxLayout *>(layout());
        box->insertWidget(box->indexOf(Label_PasswordNote), Check_Encrypt);
        connect(Check_Encrypt, &QCheckBox::toggled, this, &TDlgBox_Set_Pwd::UpdateNote);
    }
    // A new password encrypts unless the user says otherwise; a password that
    // only controls access stays of its kind unless ticked.
    Check_Encrypt->setChecked(now != TDocProtection::Access);
    // Needed besides the toggled connection: a new box starts unticked, so for Access
    // setChecked(false) changes nothing and sends no signal, and the note would keep its general
    // text.
    UpdateNote();
}

bool TDlgBox_Set_Pwd::Encrypt() const {
    return encrypt_;
}

void TDlgBox_Set_Pwd::UpdateNote() {
    if (!Check_Encrypt) return;
    const bool branch = what_ == TProtected::Branch;
    const QString now = protection_ == TDocProtection::Encrypted
                            ? (branch ? kBranchEncryptedNote : kEncryptedNote)
                        : protection_ == TDocProtection::Access
                            ? (branch ? kBranchAccessPasswordNote : kAccessPasswordNote)
                            : (branch ? kBranchNoPasswordNote : kNoPasswordNote);
    Label_PasswordNote->setText(now + u' ' + kEncryptChoiceNote);
}

// Each edit of the first field voids the repetition. Typing "abc" enables the second field and
// disables OK until "abc" is repeated there; clearing the first field disables the second and
// enables OK.
void TDlgBox_Set_Pwd::Edit_PwdChange() {
    edited_ = true;
    const bool typed = !Edit_Pwd->text().isEmpty();
    SecretText::WipeField(Edit_PwdAgain);
    Edit_PwdAgain->setEnabled(typed);
    // Set last, so it overrides what Edit_PwdAgainChange decides if wiping the second field
    // signals a change: with an empty first field that handler would turn OK off.
    Btn_OK->setEnabled(!typed); // an empty field removes the password
}

void TDlgBox_Set_Pwd::Edit_PwdAgainChange() {
    const QString first = Edit_Pwd->text(), again = Edit_PwdAgain->text();
    Btn_OK->setEnabled(!first.isEmpty() && first == again);
}

// Reached from done() and from TakeResult; captured_ lets only the first call read the fields,
// because they are empty afterwards. OK's enabled state serves as the verdict on the input, so the
// handlers above must keep it current.
void TDlgBox_Set_Pwd::Capture() {
    if (captured_) return;
    captured_ = true;
    // What OK would return: the typed text, or nothing typed at all (never the
    // placeholder). A disabled OK returns nothing.
    accepted_ = Btn_OK->isEnabled();
    encrypt_ = Check_Encrypt && Check_Encrypt->isChecked();
    if (accepted_ && edited_) {
        const QString typed = Edit_Pwd->text();
        QString own(typed.constData(), typed.size()); // its own buffer: the field's is wiped
        result_ = TSecret(own);
    }
    WipeFields();
}

// Accepting and rejecting both end here. The result is taken before QDialog::done sends its
// signals, so a slot on them can already call TakeResult. Cancelling sets captured_ as well, which
// keeps a later Capture from reading the wiped fields as an answer.
void TDlgBox_Set_Pwd::done(int result) {
    if (result == QDialog::Accepted)
        Capture();
    else {
        captured_ = true;
        WipeFields();
    }
    QDialog::done(result);
}

// Hands the result over once: it is moved out and accepted_ cleared, so a second call returns
// false. On false the caller's password is left untouched.
bool TDlgBox_Set_Pwd::TakeResult(TSecret &password) {
    Capture();
    if (!accepted_) return false;
    password = std::move(result_);
    accepted_ = false;
    return true;
}

void TDlgBox_Set_Pwd::WipeFields() {
    // Signals off: wiping is no typing.
    const bool blocked1 = Edit_Pwd->blockSignals(true);
    const bool blocked2 = Edit_PwdAgain->blockSignals(true);
    SecretText::WipeField(Edit_Pwd);
    SecretText::WipeField(Edit_PwdAgain);
    Edit_Pwd->blockSignals(blocked1);
    Edit_PwdAgain->blockSignals(blocked2);
}
