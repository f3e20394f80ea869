// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TFeatureController: the base of every feature of the window. A controller
// owns its widgets, its state and its command table; it reaches the window
// through TWindowHost and other controllers through signals the hub connects.
#pragma once

#include <QObject>

#include "command_table.h"
#include "config_options.h"
#include "current_item.h"
#include "document_session.h"
#include "prompt_service.h"
#include "qbx_wrapper.h"
#include "window_host.h"

class TFeatureController : public QObject {
    Q_OBJECT
  public:
    explicit TFeatureController(TWindowHost &host, QObject *parent = nullptr);

    TCommandTable &Commands() { return commands_; }
    const TCommandTable &Commands() const { return commands_; }
    // The idle pass: every command of this controller by its rule.
    virtual void RefreshCommands();

  protected:
    TWindowHost &Host;

    // Shorthands for the handlers.
    TQBX_DllWrapper &Dll() const { return Host.Dll(); }
    TPromptService &Prompt() const { return Host.Prompt(); }
    TConfigOptions &Options() const { return Host.Options(); }
    TDocumentSession &Session() const { return Host.Session(); }
    TCurrentItem &Current() const { return Host.Current(); }
    QBX_DOC Doc() const { return Host.Session().Handle(); }
    bool Editable() const { return Host.Session().Editable(); }
    void CheckReadOnly() const { Host.Session().CheckReadOnly(); }
    void ShowLibraryError() const { Host.ShowLibraryError(); }
    [[noreturn]] void RaiseLastError() const { Host.Session().RaiseLastError(); }
    void Guarded(const std::function<void()> &f) const { Host.Guarded(f); }
    void SetHintLine(const QString &text, bool repaint, bool highlight) const {
        Host.SetHintLine(text, repaint, highlight);
    }
    bool TriggeredByKey(QAction *a) const { return Host.TriggeredByKey(a); }
    QAction *Cmd(const QString &id) const { return commands_.Action(id); }

    TCommandTable commands_;
};
