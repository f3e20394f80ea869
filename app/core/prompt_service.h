// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every modal interaction of the program goes through one prompt service owned
// by the main window: message boxes and questions, the error dialog, password
// prompts, file and folder dialogs, input boxes, the colour dialog and the
// program's own dialogs (the font dialog among them, so that its answer can
// be compared with what it showed). The program uses the Qt implementation; tests
// install TScriptedPromptService, which answers in order and records what was
// asked with the texts the user would see.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "qbx_wrapper.h"

class QDialog;
class QWidget;

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class TMsgResult { Ok, Cancel, Yes, No };

// A file dialog as the program asks for it. The filter is the
// "Description|pattern|Description|pattern" form; FilterIndex counts from 1.
struct TFileDialogRequest {
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString DefaultExt;
    QString Directory;
    QString FileName;
    bool MultiSelect = false;
    bool ShowReadOnly = false;    // open dialogs: offer the read-only check box
    bool ReadOnlyChecked = false; // in: initial state; out: the user's choice
    bool OverwritePrompt = true;  // save dialogs
    QString AcceptLabel;          // the OK button's text; empty: the dialog's own
};

class TPromptService {
  public:
    virtual ~TPromptService() = default;

    // The widget dialogs are centred on (the main window); may be null.
    virtual void SetOwner(QWidget *owner) { owner_ = owner; }
    QWidget *Owner() const { return owner_; }

    // A message box with the application title as caption. defaultButton is
    // the button Enter presses; Ok, Cancel, Yes or No as the buttons offer.
    virtual TMsgResult MessageBox(const QString &text, TMsgIcon icon, TMsgButtons buttons,
                                  TMsgResult defaultButton) = 0;
    TMsgResult Message(const QString &text, TMsgIcon icon) {
        return MessageBox(text, icon, TMsgButtons::Ok, TMsgResult::Ok);
    }
    // Yes/No/Cancel with a question icon; only Yes proceeds.
    bool AskYes(const QString &text) {
        return MessageBox(text, TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Yes) ==
               TMsgResult::Yes;
    }

    // The generic error box for a failure that is not one of the program's own records.
    virtual void ShowExceptionBox(const QString &text) = 0;

    // The library error dialog; details is the "show details" option, which the
    // user may toggle there.
    virtual void ShowErrorDialog(const TLibraryError &error, bool &details) = 0;

    // The enter-password dialog: caption, prompt line, object. False on Cancel.
    virtual bool AskPassword(const QString &caption, const QString &prompt, const QString &object,
                             QString &password) = 0;

    // An input box; false on Cancel.
    virtual bool InputText(const QString &caption, const QString &prompt, QString &value) = 0;

    virtual bool OpenFiles(TFileDialogRequest &request, QStringList &files) = 0;
    virtual bool SaveFile(TFileDialogRequest &request, QString &file) = 0;
    virtual bool SelectFolder(const QString &title, const QString &start, QString &folder) = 0;
    virtual bool SelectColor(const QString &title, QColor &color) = 0;

    // Runs one of the program's own dialogs modally; name identifies it (its
    // class name). Returns the dialog's result (QDialog::Accepted or Rejected).
    virtual int ExecDialog(QDialog &dialog, const QString &name) = 0;

  private:
    QWidget *owner_ = nullptr;
};

// Translates "Description|pattern|..." into Qt's "Description (pattern);;..."
// form. A pattern list separated by ";" becomes blank-separated.
QString QtFileFilter(const QString &filter);

// The entry of a translated filter list that index (from 1) chooses, and back.
QString QtFileFilterAt(const QString &filter, int index);
int QtFileFilterIndex(const QString &filter, const QString &selected);
// The extension a save dialog gives a name typed without one: that of the
// filter at index (from 1), or the request's DefaultExt for a filter such as "*.*".
QString FilterExtension(const TFileDialogRequest &r, int index);

// A message whose every line is "label<TAB>value" (the document's
// properties) as an HTML table of two aligned columns, which a message box
// shows as such; empty for any other text. Tab stops cannot align labels
// longer than one stop.
QString MessageTableHtml(const QString &text);

// The production service: real Qt dialogs.
class TQtPromptService : public TPromptService {
  public:
    TMsgResult MessageBox(const QString &text, TMsgIcon icon, TMsgButtons buttons,
                          TMsgResult defaultButton) override;
    void ShowExceptionBox(const QString &text) override;
    void ShowErrorDialog(const TLibraryError &error, bool &details) override;
    bool AskPassword(const QString &caption, const QString &prompt, const QString &object,
                     QString &password) override;
    bool InputText(const QString &caption, const QString &prompt, QString &value) override;
    bool OpenFiles(TFileDialogRequest &request, QStringList &files) override;
    bool SaveFile(TFileDialogRequest &request, QString &file) override;
    bool SelectFolder(const QString &title, const QString &start, QString &folder) override;
    bool SelectColor(const QString &title, QColor &color) override;
    int ExecDialog(QDialog &dialog, const QString &name) override;
};
