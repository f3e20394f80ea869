// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_prompt_service.h"

#include <QDialog>
#include <QGuiApplication>

#include "err_msg_form.h"

// Stands in for the user: the answer and cancel calls append entries to script_, and the prompt
// methods consume them from the front through Take, so entries must be queued in the order the
// prompts will come. A prompt is logged through Record before it looks at the script. When the
// front entry is missing or of another kind, the prompt falls back to a refusal and unanswered_
// goes up. On a refusal the caller's output parameters keep their values.
void TScriptedPromptService::AnswerMessage(TMsgResult result) {
    Answer a(TPromptKind::Message);
    a.Result = result;
    script_.push_back(a);
}

void TScriptedPromptService::AnswerPassword(const QString &password) {
    Answer a(TPromptKind::Password);
    a.Text = password;
    script_.push_back(a);
}

void TScriptedPromptService::CancelPassword() {
    Answer a(TPromptKind::Password);
    a.Accept = false;
    script_.push_back(a);
}

// AskPassword calls the function when it reaches this entry, not now, so whatever the function
// captures must live until then.
void TScriptedPromptService::AnswerPasswordWith(
    std::function<std::optional<QString>(const TPromptRecord &)> answer) {
    Answer a(TPromptKind::Password);
    a.Password = std::move(answer);
    script_.push_back(a);
}

void TScriptedPromptService::AnswerInput(const QString &value) {
    Answer a(TPromptKind::Input);
    a.Text = value;
    script_.push_back(a);
}

void TScriptedPromptService::AnswerOpenFiles(const QStringList &files, bool readOnly) {
    Answer a(TPromptKind::OpenFiles);
    a.Files = files;
    a.ReadOnly = readOnly;
    script_.push_back(a);
}

void TScriptedPromptService::AnswerSaveFile(const QString &file, int filterIndex) {
    Answer a(TPromptKind::SaveFile);
    a.Text = file;
    a.FilterIndex = filterIndex;
    script_.push_back(a);
}

void TScriptedPromptService::AnswerFolder(const QString &folder) {
    Answer a(TPromptKind::Folder);
    a.Text = folder;
    script_.push_back(a);
}

void TScriptedPromptService::AnswerColor(const QColor &color) {
    Answer a(TPromptKind::Color);
    a.Color = color;
    script_.push_back(a);
}

// Sets both forms of refusal: Accept for the prompts that return bool, Result for MessageBox,
// which doesn't read Accept. The entry joins the back of the script, so entries queued earlier are
// used first.
void TScriptedPromptService::CancelNext(TPromptKind kind) {
    Answer a(kind);
    a.Accept = false;
    a.Result = TMsgResult::Cancel;
    script_.push_back(a);
}

void TScriptedPromptService::AnswerDialog(std::function<int(QDialog &)> answer) {
    Answer a(TPromptKind::Dialog);
    a.Dialog = std::move(answer);
    script_.push_back(a);
}

// A flag, not a script entry, so it has no place in the order of answers; two calls before one
// error dialog still flip the option once.
void TScriptedPromptService::ToggleErrorDetails() {
    toggleDetails_ = true;
}

std::vector<TPromptRecord> TScriptedPromptService::RecordsOf(TPromptKind kind) const {
    std::vector<TPromptRecord> out;
    for (const TPromptRecord &r : records_)
        if (r.Kind == kind) out.push_back(r);
    return out;
}

void TScriptedPromptService::Clear() {
    script_.clear();
    records_.clear();
    unanswered_ = 0;
    toggleDetails_ = false;
}

std::optional<TScriptedPromptService::Answer> TScriptedPromptService::Take(TPromptKind kind) {
    // An entry of another kind stays at the front. With only an Input entry queued, a password
    // prompt counts as unanswered and a later InputText still gets the entry.
    if (script_.empty() || script_.front().Kind != kind) {
        ++unanswered_;
        return std::nullopt;
    }
    Answer a = script_.front();
    script_.pop_front();
    return a;
}

// The reference holds only until records_ grows again, as growth may move the elements. Callers
// that run a scripted function keep an index instead.
TPromptRecord &TScriptedPromptService::Record(TPromptRecord r) {
    records_.push_back(std::move(r));
    return records_.back();
}

TMsgResult TScriptedPromptService::MessageBox(const QString &text, TMsgIcon icon,
                                              TMsgButtons buttons, TMsgResult defaultButton) {
    TPromptRecord r;
    r.Kind = TPromptKind::Message;
    r.Text = text;
    r.Caption = QGuiApplication::applicationDisplayName();
    r.Icon = icon;
    r.Buttons = buttons;
    r.Default = defaultButton;
    // Taken before the append, so it is the position the new record will have.
    size_t index = records_.size();
    Record(r);
    // A plain message needs no answer and takes none from the script.
    if (buttons == TMsgButtons::Ok) return TMsgResult::Ok;
    std::optional<Answer> a = Take(TPromptKind::Message);
    // Without an answer the box returns its refusing button: No for a yes/no box, which has no
    // Cancel, and Cancel for the others.
    if (!a) return buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Cancel;
    records_[index].Scripted = true;
    return a->Result;
}

void TScriptedPromptService::ShowExceptionBox(const QString &text) {
    TPromptRecord r;
    r.Kind = TPromptKind::ExceptionBox;
    r.Text = text;
    r.Icon = TMsgIcon::Error;
    Record(r);
}

void TScriptedPromptService::ShowErrorDialog(const TLibraryError &error, bool &details) {
    TPromptRecord r;
    r.Kind = TPromptKind::ErrorDialog;
    r.Text = QString::fromStdString(error.Msg);
    r.Error = error;
    r.Lines = TDlgBox_ErrMsgForm::MemoLines(error);
    Record(r);
    // Used up by the first error dialog, so the next one leaves the option alone unless it is
    // asked for again.
    if (toggleDetails_) {
        details = !details;
        toggleDetails_ = false;
    }
}

bool TScriptedPromptService::AskPassword(const QString &caption, const QString &prompt,
                                         const QString &object, QString &password) {
    TPromptRecord r;
    r.Kind = TPromptKind::Password;
    r.Caption = caption;
    r.Text = prompt;
    r.Object = object;
    size_t index = records_.size();
    Record(r);
    std::optional<Answer> a = Take(TPromptKind::Password);
    if (!a) return false;
    records_[index].Scripted = true;
    // A function takes precedence over Text and Accept. It is given the local r, not the element
    // of records_, so its argument stays valid when a nested prompt adds records.
    if (a->Password) {
        // The answer may itself prompt (a nested request); records_ may grow.
        std::optional<QString> typed = a->Password(r);
        if (!typed) return false;
        password = *typed;
        return true;
    }
    if (!a->Accept) return false;
    password = a->Text;
    return true;
}

bool TScriptedPromptService::InputText(const QString &caption, const QString &prompt,
                                       QString &value) {
    TPromptRecord r;
    r.Kind = TPromptKind::Input;
    r.Caption = caption;
    r.Text = prompt;
    // Keeps the value offered to the user, since value is overwritten when the answer is accepted.
    r.Object = value;
    // Makes the same test as Take and must come before it, because Take removes the entry. A
    // cancelling entry counts as scripted too.
    Record(r).Scripted = !script_.empty() && script_.front().Kind == TPromptKind::Input;
    std::optional<Answer> a = Take(TPromptKind::Input);
    if (!a || !a->Accept) return false;
    value = a->Text;
    return true;
}

bool TScriptedPromptService::OpenFiles(TFileDialogRequest &request, QStringList &files) {
    TPromptRecord r;
    r.Kind = TPromptKind::OpenFiles;
    r.Text = request.Title;
    // Copied before ReadOnlyChecked is changed below, so the record shows the request as it was
    // asked.
    r.File = request;
    Record(r).Scripted = !script_.empty() && script_.front().Kind == TPromptKind::OpenFiles;
    std::optional<Answer> a = Take(TPromptKind::OpenFiles);
    // An accepting entry with no files acts as a cancel; it is used up all the same and doesn't
    // count as unanswered.
    if (!a || !a->Accept || a->Files.isEmpty()) return false;
    files = a->Files;
    request.ReadOnlyChecked = a->ReadOnly;
    return true;
}

bool TScriptedPromptService::SaveFile(TFileDialogRequest &request, QString &file) {
    TPromptRecord r;
    r.Kind = TPromptKind::SaveFile;
    r.Text = request.Title;
    r.File = request;
    Record(r).Scripted = !script_.empty() && script_.front().Kind == TPromptKind::SaveFile;
    std::optional<Answer> a = Take(TPromptKind::SaveFile);
    if (!a || !a->Accept) return false;
    file = a->Text;
    // With filter 2 offered, a scripted 0 leaves 2 in the request and a scripted 3 replaces it.
    if (a->FilterIndex > 0) request.FilterIndex = a->FilterIndex;
    return true;
}

bool TScriptedPromptService::SelectFolder(const QString &title, const QString &start,
                                          QString &folder) {
    TPromptRecord r;
    r.Kind = TPromptKind::Folder;
    r.Text = title;
    // The folder the dialog would have started in, not the one chosen.
    r.Object = start;
    Record(r).Scripted = !script_.empty() && script_.front().Kind == TPromptKind::Folder;
    std::optional<Answer> a = Take(TPromptKind::Folder);
    if (!a || !a->Accept) return false;
    folder = a->Text;
    return true;
}

bool TScriptedPromptService::SelectColor(const QString &title, QColor &color) {
    TPromptRecord r;
    r.Kind = TPromptKind::Color;
    r.Text = title;
    Record(r).Scripted = !script_.empty() && script_.front().Kind == TPromptKind::Color;
    std::optional<Answer> a = Take(TPromptKind::Color);
    if (!a || !a->Accept) return false;
    color = a->Color;
    return true;
}

int TScriptedPromptService::ExecDialog(QDialog &dialog, const QString &name) {
    TPromptRecord r;
    r.Kind = TPromptKind::Dialog;
    r.Text = name;
    r.Caption = dialog.windowTitle();
    size_t index = records_.size();
    Record(r);
    std::optional<Answer> a = Take(TPromptKind::Dialog);
    // An entry made by CancelNext carries no function, so it ends here as Rejected.
    if (!a || !a->Dialog) return QDialog::Rejected;
    records_[index].Scripted = true;
    // The function may raise prompts of its own; they take the entries that follow this one in the
    // script.
    return a->Dialog(dialog);
}
