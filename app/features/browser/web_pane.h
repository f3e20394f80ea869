// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TWebPane: the embedded HTML viewer as the window sees it. Its one
// implementation lives in a module of its own (libquillmark_web.so) that links
// Qt WebEngine; the program loads that module the first time the browser is
// used, so a run that never browses never pays for the engine. Only this
// header is shared: nothing here needs a symbol of the other side.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

class TWebPane {
  public:
    virtual ~TWebPane() = default;

    // The view, to be placed in the window's browser panel.
    virtual QWidget *Widget() = 0;

    // Works offline: every request that is not a local file is refused, and
    // a remote page asked for shows a page saying so instead.
    virtual void SetOffline(bool offline) = 0;
    // JavaScript dialogs (alert, confirm, prompt) are suppressed.
    virtual void SetSilent(bool silent) = 0;
    virtual void Navigate(const QUrl &url) = 0;
    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;
    // Requests refused so far (offline, outside the allowed places, or a
    // local page reaching out).
    virtual int BlockedRequests() const = 0;
    // Runs a script in the page (tests read a page's state with it).
    virtual void RunJavaScript(const QString &script,
                               const std::function<void(const QVariant &)> &result) = 0;

    // Set by the owner before the first navigation.
    // May the pane's page (or a frame) go to this file: URL?
    std::function<bool(const QUrl &url)> AllowFileNavigation;
    // May a page load this file: URL as an image, style sheet or frame?
    std::function<bool(const QUrl &url)> AllowFileResource;
    // A file: page the pane refused to go to (the user is told why).
    std::function<void(const QUrl &url)> OnRefusedFile;
    // Hovered link and load progress, for the hint line.
    std::function<void(const QString &text)> OnStatusText;
    std::function<void(bool ok)> OnLoadFinished;
};

// The module's one entry point.
using TCreateWebPaneFn = TWebPane *(*)(QWidget *parent);
#define QM_WEB_PANE_ENTRY "qm_create_web_pane"
