// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What every feature controller may ask of the window: the library binding,
// the prompt service, the options, the open document, the hint line and the
// command guard. Controllers see the window only through this interface.
#pragma once

#include <QString>

#include <functional>

class QAction;
class QUrl;
class QWidget;
class TConfigOptions;
class TCurrentItem;
class TDocumentSession;
class TPromptService;
class TQBX_DllWrapper;

class TWindowHost {
  public:
    virtual ~TWindowHost() = default;

    virtual TQBX_DllWrapper &Dll() = 0;
    virtual TPromptService &Prompt() = 0;
    virtual TConfigOptions &Options() = 0;
    virtual TDocumentSession &Session() = 0;
    // The outline's selected item.
    virtual TCurrentItem &Current() = 0;
    // The window, as the owner of dialogs and popups.
    virtual QWidget *Window() = 0;
    virtual const QString &ProgramDir() const = 0;

    virtual void SetHintLine(const QString &text, bool repaint, bool highlight) = 0;
    virtual QString HintLine() const = 0;
    // Shows the library's last error record (silent for a cancelled password),
    // for a handler that goes on after the error; the others raise it
    // (TDocumentSession::RaiseLastError).
    virtual void ShowLibraryError() = 0;
    // Runs a command, showing whatever it raises.
    virtual void Guarded(const std::function<void()> &command) = 0;
    // True once after action was triggered by its shortcut key.
    virtual bool TriggeredByKey(QAction *action) = 0;
    virtual bool OpenUrl(const QUrl &url) = 0;
    // Refreshes the state panel and every command's enabling now.
    virtual void IdleUpdate() = 0;

    // The outline as other features see it.
    virtual bool OutlineEmpty() const = 0;
    // Stores the editor's note of the selected item, before something else
    // reads or writes the item's files or the selection moves; false when
    // there was nothing to store or storing failed.
    virtual bool StoreCurrentNote() = 0;
};
