// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "remove_special_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

// Fills six check boxes from the given choices and reads them back into a new struct on request.
// The struct passed in is never written, and OK and Cancel only set the dialog's result, so a
// caller tells the two apart by that result and fetches the new state through Choices().
TDlgBox_RemoveSpaceReturn::TDlgBox_RemoveSpaceReturn(const TRemoveSpecialChoices &choices,
                                                     QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TDlgBox_RemoveSpaceReturn"));
    setWindowTitle(QStringLiteral(" Remove special"));
    // The boxes start as children of the dialog; adding them to a group's layout below makes that
    // group box their parent.
    auto box = [this](const char *name, const QString &caption, bool checked) {
        auto *c = new QCheckBox(caption, this);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(checked);
        return c;
    };
    CheckBox_AllSpaces = box("CheckBox_AllSpaces", QStringLiteral("All Spaces"), choices.AllSpaces);
    CheckBox_LeadingSpaces =
        box("CheckBox_LeadingSpaces", QStringLiteral("Leading Spaces"), choices.LeadingSpaces);
    CheckBox_TailingSpaces =
        box("CheckBox_TailingSpaces", QStringLiteral("Tailing Spaces"), choices.TailingSpaces);
    CheckBox_ExtraSpaces =
        box("CheckBox_ExtraSpaces", QStringLiteral("Extra Spaces"), choices.ExtraSpaces);
    CheckBox_AllReturns =
        box("CheckBox_AllReturns", QStringLiteral("All Returns"), choices.AllReturns);
    CheckBox_ExtraReturns =
        box("CheckBox_ExtraReturns", QStringLiteral("Extra Returns"), choices.ExtraReturns);

    // "&&" shows as a single "&"; one alone would mark a shortcut key in the title.
    auto *spaces = new QGroupBox(QStringLiteral(" Spaces && Tabs "), this);
    auto *sl = new QVBoxLayout(spaces);
    for (QCheckBox *c :
         {CheckBox_AllSpaces, CheckBox_LeadingSpaces, CheckBox_TailingSpaces, CheckBox_ExtraSpaces})
        sl->addWidget(c);
    auto *returns = new QGroupBox(QStringLiteral(" Returns "), this);
    auto *rl = new QVBoxLayout(returns);
    rl->addWidget(CheckBox_AllReturns);
    rl->addWidget(CheckBox_ExtraReturns);
    // Takes up the spare height, so these two boxes stay at the top beside the taller group.
    rl->addStretch(1);

    // Created without a parent; addLayout below hands it to the dialog's layout, which then owns
    // it.
    auto *groups = new QHBoxLayout;
    groups->addWidget(spaces);
    groups->addWidget(returns);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(buttons);
}

// Sets every field, because one left out would keep the struct's default, which is true for
// LeadingSpaces and ExtraReturns, whatever its box shows.
TRemoveSpecialChoices TDlgBox_RemoveSpaceReturn::Choices() const {
    TRemoveSpecialChoices c;
    c.AllSpaces = CheckBox_AllSpaces->isChecked();
    c.LeadingSpaces = CheckBox_LeadingSpaces->isChecked();
    c.TailingSpaces = CheckBox_TailingSpaces->isChecked();
    c.ExtraSpaces = CheckBox_ExtraSpaces->isChecked();
    c.AllReturns = CheckBox_AllReturns->isChecked();
    c.ExtraReturns = CheckBox_ExtraReturns->isChecked();
    return c;
}
