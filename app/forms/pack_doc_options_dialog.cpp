// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "pack_doc_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include <algorithm>

#include "qbx_wrapper.h"

// Offers the compression switch, method and level as widgets and turns them back into the numbers
// to store. The constructor selects the items for the current settings,
// CheckBox_PackDocEnabledClick() greys the combo boxes while compression is off, and Method() and
// Level() read the result. In both combo boxes "nothing selected" is a valid state, and both
// readers map it to a value of its own.
TDlgBox_PackDocOptions::TDlgBox_PackDocOptions(TQBX_DllWrapper &dll, int level, int method,
                                               bool enabled, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Compression Options"));
    auto *layout = new QVBoxLayout(this);
    CheckBox_PackDocEnabled = new QCheckBox(QStringLiteral("Enable data compression"), this);
    CheckBox_PackDocEnabled->setObjectName(QStringLiteral("CheckBox_PackDocEnabled"));
    layout->addWidget(CheckBox_PackDocEnabled);

    auto *group = new QGroupBox(QStringLiteral(" Options "), this);
    auto *form = new QFormLayout(group);
    ComboBox_PackDocMethod = new QComboBox(group);
    ComboBox_PackDocMethod->setObjectName(QStringLiteral("ComboBox_PackDocMethod"));
    // The library may lack this function or return no name; "ZLIB" is shown then. The number kept
    // as item data is what Method() returns, so the caption has no effect on the result.
    const char *name = dll._get_packname ? dll._get_packname(QBX_PACK_ZLIB) : nullptr;
    ComboBox_PackDocMethod->addItem(QString::fromUtf8(name ? name : "ZLIB"), QBX_PACK_ZLIB);
    ComboBox_PackDocLevel = new QComboBox(group);
    ComboBox_PackDocLevel->setObjectName(QStringLiteral("ComboBox_PackDocLevel"));
    for (int i = 0; i <= 9; ++i)
        ComboBox_PackDocLevel->addItem(QString::number(i));
    form->addRow(QStringLiteral("Method"), ComboBox_PackDocMethod);
    form->addRow(QStringLiteral("Level"), ComboBox_PackDocLevel);
    layout->addWidget(group);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);

    // A method without an item (the library's own) selects nothing.
    ComboBox_PackDocMethod->setCurrentIndex(
        ComboBox_PackDocMethod->findData(enabled ? method : QBX_PACK_ZLIB));
    // Items were added from 0 to 9, so the index equals the level. Another value, such as -1,
    // selects nothing, and Level() reports -1 again.
    ComboBox_PackDocLevel->setCurrentIndex(level >= 0 && level <= 9 ? level : -1);
    CheckBox_PackDocEnabled->setChecked(enabled);
    // setChecked() does not emit clicked(), so the initial enabled state is set by a direct call.
    CheckBox_PackDocEnabledClick();
    connect(CheckBox_PackDocEnabled, &QCheckBox::clicked, this,
            &TDlgBox_PackDocOptions::CheckBox_PackDocEnabledClick);
}

void TDlgBox_PackDocOptions::CheckBox_PackDocEnabledClick() {
    const bool on = CheckBox_PackDocEnabled->isChecked();
    ComboBox_PackDocMethod->setEnabled(on);
    ComboBox_PackDocLevel->setEnabled(on);
}

int TDlgBox_PackDocOptions::Method() const {
    // Without the index test an empty selection would give an invalid variant, whose toInt() is 0.
    if (!CheckBox_PackDocEnabled->isChecked() || ComboBox_PackDocMethod->currentIndex() < 0)
        return QBX_PACK_NONE;
    return ComboBox_PackDocMethod->currentData().toInt();
}

int TDlgBox_PackDocOptions::Level() const {
    bool ok = false;
    // With nothing selected the text is empty and the conversion fails, which gives -1. The check
    // box is not consulted: a level is reported with compression off too.
    const int level = ComboBox_PackDocLevel->currentText().toInt(&ok);
    return ok ? std::clamp(level, 0, 9) : -1;
}
