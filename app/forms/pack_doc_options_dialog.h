// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TDlgBox_PackDocOptions: the document's default compression for files stored
// from now on: on or off, the method (the library's zlib method is the one
// offered) and the level 0 to 9.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class TQBX_DllWrapper;

class TDlgBox_PackDocOptions : public QDialog {
    Q_OBJECT
  public:
    // enabled: the current method is not -1 (no compression).
    TDlgBox_PackDocOptions(TQBX_DllWrapper &dll, int level, int method, bool enabled,
                           QWidget *parent = nullptr);

    // What OK stores: -1 when compression is off or no method is selected,
    // else the selected method; the level limited to 0 to 9 (-1: none selected).
    int Method() const;
    int Level() const;

    QCheckBox *CheckBox_PackDocEnabled;
    QComboBox *ComboBox_PackDocMethod;
    QComboBox *ComboBox_PackDocLevel;
    QDialogButtonBox *Buttons;

  private:
    void CheckBox_PackDocEnabledClick();
};
