// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A prompt service for tests: answers come from a script in order, and every
// prompt is recorded with the texts the user would have seen.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "prompt_service.h"

enum class TPromptKind {
    Message,
    ExceptionBox,
    ErrorDialog,
    Password,
    Input,
    OpenFiles,
    SaveFile,
    Folder,
    Color,
    Dialog
};

struct TPromptRecord {
    TPromptKind Kind = TPromptKind::Message;
    QString Text;    // message or exception text, input prompt, dialog title or name
    QString Caption; // message caption, password or input caption
    QString Object;  // password prompt: the object named
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
    TMsgResult Default = TMsgResult::Ok;
    TLibraryError Error;     // error dialog
    QStringList Lines;       // error dialog: the memo lines
    TFileDialogRequest File; // file dialogs: the request as asked
    bool Scripted = false;   // an answer of the script was used
};

class TScriptedPromptService : public TPromptService {
  public:
    // Script: one entry per prompt that needs an answer, in order. Message boxes
    // with only an OK button and the error displays need none.
    void AnswerMessage(TMsgResult result);
    void AnswerPassword(const QString &password);
    void CancelPassword();
    // Computes the answer while the prompt is open (nullopt cancels).
    void AnswerPasswordWith(std::function<std::optional<QString>(const TPromptRecord &)> answer);
    void AnswerInput(const QString &value);
    void AnswerOpenFiles(const QStringList &files, bool readOnly = false);
    // filterIndex (from 1) is the filter the user picked; 0 keeps the one offered.
    void AnswerSaveFile(const QString &file, int filterIndex = 0);
    void AnswerFolder(const QString &folder);
    void AnswerColor(const QColor &color);
    // Cancels the next input, file, folder, colour or font prompt.
    void CancelNext(TPromptKind kind);
    // Runs answer on the dialog instead of showing it; its result is returned.
    void AnswerDialog(std::function<int(QDialog &)> answer);
    // The next error dialog flips the details option, as the user's click would.
    void ToggleErrorDetails();

    const std::vector<TPromptRecord> &Records() const { return records_; }
    // Records of one kind, in order.
    std::vector<TPromptRecord> RecordsOf(TPromptKind kind) const;
    // Prompts that needed an answer but found none (or one of another kind).
    int Unanswered() const { return unanswered_; }
    // Script entries never used.
    size_t Pending() const { return script_.size(); }
    void Clear();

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

  private:
    struct Answer {
        explicit Answer(TPromptKind kind) : Kind(kind) {}
        TPromptKind Kind;
        bool Accept = true;
        TMsgResult Result = TMsgResult::Ok;
        QString Text;
        QStringList Files;
        bool ReadOnly = false;
        int FilterIndex = 0;
        QColor Color;
        std::function<std::optional<QString>(const TPromptRecord &)> Password;
        std::function<int(QDialog &)> Dialog;
    };

    // The next answer when it is of kind; otherwise counts an unanswered prompt.
    std::optional<Answer> Take(TPromptKind kind);
    TPromptRecord &Record(TPromptRecord r);

    std::deque<Answer> script_;
    std::vector<TPromptRecord> records_;
    int unanswered_ = 0;
    bool toggleDetails_ = false;
};
