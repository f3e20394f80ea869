// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The Options dialog: edits the live configuration record. OK writes the
// controls back; Cancel leaves the record as it was, except for the two
// clearing buttons, which act at once.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "config_options.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

// The default font of new text as the font dialog edits it.
struct TFontChoice {
    QString name;
    int size = 9;
    bool bold = false;
    bool underline = false;
    TColorRef color = 0;
    bool operator==(const TFontChoice &) const = default;
};

// The modal questions and pickers the dialog needs; tests answer them.
class TOptionsDialogPrompts {
  public:
    virtual ~TOptionsDialogPrompts() = default;
    // Colour dialog; false when cancelled (color untouched).
    virtual bool PickColor(QWidget *parent, TColorRef &color) = 0;
    // Font dialog with colour, bold and underline; false when cancelled.
    virtual bool PickFont(QWidget *parent, TFontChoice &font) = 0;
    // Yes/No question with a question icon, No the default; true for Yes.
    virtual bool AskYesNo(QWidget *parent, const QString &text) = 0;
};

// The real dialogs.
class TQtOptionsDialogPrompts : public TOptionsDialogPrompts {
  public:
    bool PickColor(QWidget *parent, TColorRef &color) override;
    bool PickFont(QWidget *parent, TFontChoice &font) override;
    bool AskYesNo(QWidget *parent, const QString &text) override;
};

class TDlgBox_Options : public QDialog {
  public:
    static constexpr const char *TextClearReopen =
        "Would you like to clear Reopen Filename History ?";
    static constexpr const char *TextClearFind = "Would you like to clear Find String History ?";

    TDlgBox_Options(TConfigOptions &options, TOptionsDialogPrompts &prompts,
                    QWidget *parent = nullptr);

    // Writes the controls into the record, remembers the page, closes.
    void accept() override;

    QTabWidget *Pages() const { return pages_; }
    // Object name of the page shown first next time ("General" until a
    // dialog was closed with OK on another page); reset for tests.
    static QString LastPage();
    static void ResetLastPage();

  private:
    QWidget *AddPage(const QString &name);
    QCheckBox *AddCheck(QWidget *page, const QString &text, bool &target);
    QWidget *AddColorPanel(QWidget *page, const QString &title, const QString &name,
                           TColorRef &color);
    void ShowEditorSample();

    TConfigOptions &options_;
    TOptionsDialogPrompts &prompts_;
    QTabWidget *pages_ = nullptr;
    QLabel *editorSample_ = nullptr;
    QLineEdit *interval_ = nullptr;

    // Values the pickers change; written to the record on OK.
    TColorRef treeColor_, editorColor_, listColor_;
    TFontChoice font_;
    // Everything that OK writes back, collected while the pages are built.
    std::vector<std::function<void()>> writeBack_;
};

// Opens the dialog modally on the record; true when closed with OK.
bool ShowOptionsDialog(TConfigOptions &options, TOptionsDialogPrompts &prompts,
                       QWidget *parent = nullptr);
