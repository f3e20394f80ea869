// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "custom_sort_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

// Edits a TCustomSortChoices value: the constructor builds the widgets and copies the given
// choices into them, and Choices() reads them back on demand. The widgets hold all the state,
// since no copy of the input is kept. Choices() answers the same way after OK and after Cancel, so
// the caller has to look at the dialog's result first. The case check box follows the sort key
// through UpdateCaseSensitive().
TDlgBox_CustomSort::TDlgBox_CustomSort(const TCustomSortChoices &choices, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Custom sort"));
    auto *layout = new QVBoxLayout(this);
    auto *groups = new QHBoxLayout;
    layout->addLayout(groups);

    auto *sortBox = new QGroupBox(QStringLiteral(" Sort "), this);
    auto *sortLayout = new QVBoxLayout(sortBox);
    RadioGroup_SortBy = new QButtonGroup(this);
    Radio_ByTitles = new QRadioButton(QStringLiteral("By item titles"), sortBox);
    Radio_ByCreateTime = new QRadioButton(QStringLiteral("By create time"), sortBox);
    Radio_ByModifyTime = new QRadioButton(QStringLiteral("By modify time"), sortBox);
    // The button ids are the TBy values 0, 1 and 2, so the list below must keep the order of that
    // enum; checkedId() can then be stored in By as it is.
    int id = TCustomSortChoices::ByTitles;
    for (QRadioButton *b : {Radio_ByTitles, Radio_ByCreateTime, Radio_ByModifyTime}) {
        RadioGroup_SortBy->addButton(b, id++);
        sortLayout->addWidget(b);
    }
    groups->addWidget(sortBox);

    auto *orderBox = new QGroupBox(QStringLiteral(" Order "), this);
    auto *orderLayout = new QVBoxLayout(orderBox);
    RadioGroup_Order = new QButtonGroup(this);
    Radio_Ascend = new QRadioButton(QStringLiteral("Ascend"), orderBox);
    Radio_Descend = new QRadioButton(QStringLiteral("Descend"), orderBox);
    RadioGroup_Order->addButton(Radio_Ascend, 0);
    RadioGroup_Order->addButton(Radio_Descend, 1);
    orderLayout->addWidget(Radio_Ascend);
    orderLayout->addWidget(Radio_Descend);
    orderLayout->addStretch(1);
    groups->addWidget(orderBox);

    CheckBox_CaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"), this);
    CheckBox_Recursive = new QCheckBox(QStringLiteral("Recursive"), this);
    layout->addWidget(CheckBox_CaseSensitive);
    layout->addWidget(CheckBox_Recursive);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // button() gives null for an id that is not in the group, for example By = 3; titles are
    // checked then, so the group never opens without a choice.
    QAbstractButton *by = RadioGroup_SortBy->button(choices.By);
    (by ? by : Radio_ByTitles)->setChecked(true);
    (choices.Ascend ? Radio_Ascend : Radio_Descend)->setChecked(true);
    CheckBox_CaseSensitive->setChecked(choices.CaseSensitive);
    CheckBox_Recursive->setChecked(choices.Recursive);
    connect(RadioGroup_SortBy, &QButtonGroup::idToggled, this,
            [this](int, bool) { UpdateCaseSensitive(); });
    // The handler was connected after the initial setChecked() calls, so the first visibility has
    // to be set by hand.
    UpdateCaseSensitive();
}

// Only hides the box: its check mark stays, returns with the titles key, and is still reported by
// Choices() for the time keys.
void TDlgBox_CustomSort::UpdateCaseSensitive() {
    // Letter case only matters when titles are compared.
    CheckBox_CaseSensitive->setVisible(Radio_ByTitles->isChecked());
}

TCustomSortChoices TDlgBox_CustomSort::Choices() const {
    TCustomSortChoices c;
    // checkedId() is -1 when no button is checked.
    c.By = RadioGroup_SortBy->checkedId() < 0 ? TCustomSortChoices::ByTitles
                                              : RadioGroup_SortBy->checkedId();
    c.Ascend = Radio_Ascend->isChecked();
    c.CaseSensitive = CheckBox_CaseSensitive->isChecked();
    c.Recursive = CheckBox_Recursive->isChecked();
    return c;
}
