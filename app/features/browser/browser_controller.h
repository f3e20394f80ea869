// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TBrowserController: the web browser pane that alternates with the editor.
// The panel is part of the frame from the start; the web view inside it (Qt
// WebEngine, in a module loaded at run time) is created on first use, so a run
// that never browses starts as fast as one without a browser.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>

#include "feature_controller.h"

class QTemporaryDir;
class QUrl;
class TWebPane;

// What the browser needs of the window beyond TWindowHost.
class TBrowserHost {
  public:
    virtual ~TBrowserHost() = default;
    // The editor area shows (true) or gives way to the browser (false); the
    // Edit/Browse check marks follow.
    virtual void ShowEditorArea(bool show) = 0;
};

class TBrowserController : public TFeatureController {
    Q_OBJECT
  public:
    TBrowserController(TWindowHost &host, TBrowserHost &browserHost, QObject *parent = nullptr);
    ~TBrowserController() override;

    // The panel the view fills (hidden until the browser is shown).
    QWidget *BuildPane();
    QWidget *Pane() const { return Panel_WebBrowser; }
    // The view, null until the browser was first used (or when it cannot be made).
    TWebPane *WebBrowser() const { return WebBrowser1; }
    bool PaneShown() const;
    void HidePane();

    // Creates the view when needed; false (after a one-time message) when
    // the engine cannot be loaded.
    bool CreateBrowser();
    // Goes to a local path or a URL; false when there is no view.
    bool Navigate(const QString &pathOrUrl);
    void ShowBrowserPane();
    // Hides the browser (which goes to "about:blank") and shows the editor.
    void ShowEditorPane();
    // Goes to an exported local file (a picture through the album page) and
    // shows the pane.
    void ShowFileInPane(const QString &localPath);
    // Shows a page of the program's own (the start page, the user's guide);
    // false when there is no view.
    bool ShowPage(const QString &localPath);
    // The item's web page by the DefWebFileMatches patterns; false when it
    // has none (or it could not be exported). The pane is not shown here.
    bool ShowItemWebPage(const QString &itemPath);

    // The browse temporary files: the private folder they are written to,
    // and deleting them (next browse, document closed, program end).
    QString BrowseFolder();
    void KeepTempFile(const QString &path) { TempFiles.append(path); }
    const QStringList &TempFileList() const { return TempFiles; }
    void ClearTempFiles();

    void Menu_ShowWebBrowserClick();

    // The module that holds the engine; tests point it elsewhere.
    static QString &ModulePath();
    // The effective user id, asked once just before the engine is first
    // loaded (after the note is stored); 0 starts the engine without its
    // sandbox. Tests replace it.
    static std::function<unsigned()> &EffectiveUser();

  private:
    bool NavigateUrl(const QUrl &url, bool offline, bool silent);
    // The album page for a picture of the item, or the picture itself.
    QString PreparePicture(const QString &picturePath, const QString &itemPath,
                           const QString &name);
    bool AllowedFile(const QUrl &url, bool asResource) const;

    TBrowserHost &BrowserHost;
    QWidget *Panel_WebBrowser = nullptr;
    TWebPane *WebBrowser1 = nullptr;
    bool engineMissing_ = false; // the engine is looked for once
    bool sandboxOff_ = false;    // started as root
    bool refusedShown_ = false;  // the hint line says why a file was refused
    std::unique_ptr<QTemporaryDir> browseDir_;
    QStringList TempFiles;
    // The local files the user chose to open in the pane.
    QStringList chosenFiles_;
};
