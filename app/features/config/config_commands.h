// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the configuration file lives, and the commands around it that the
// main window runs: loading at start-up, "Save configuration" and "Reload
// configuration". The window's own part (prompt line, message boxes,
// placement, applying, the outline) is reached through TConfigHost.
#pragma once

#include <QString>

class TConfigOptions;

inline constexpr char ConfigFileName[] = "Quillmark.ini";

// "Quillmark.ini" in programDir when that file exists there (a portable
// install), otherwise $XDG_CONFIG_HOME/quillmark/Quillmark.ini, with
// ~/.config when XDG_CONFIG_HOME is unset, empty or not absolute.
QString ConfigFilePath(const QString &programDir);
// The same for the running program's folder (needs a QCoreApplication).
QString ConfigFilePath();

inline const char *const TextFailsToLoad = "Fails to load configuration.";
inline const char *const TextFailsToSave = "Fails to save configuration.";
inline const char *const TextSavingConfig = "Saving config ...";
inline const char *const TextLoadingConfig = "Loading config ...";
inline const char *const TextLocateLastPath = "Locate last path ...";

class TConfigHost {
  public:
    virtual ~TConfigHost() = default;
    // Text on the prompt (hint) line.
    virtual void ShowPrompt(const QString &text) = 0;
    // A message box with an error icon.
    virtual void ShowError(const QString &text) = 0;
    // The window placement into the record (TConfigOptions::StoreWindowPlacement).
    virtual void CollectPlacement(TConfigOptions &options) = 0;
    // Window placement and every option applied to the window and its views.
    virtual void ApplyOptions(const TConfigOptions &options) = 0;
    virtual void RebuildOutline() = 0;
    // Selects the item with that path again.
    virtual void LocatePath(const QString &itemPath) = 0;
};

// Start-up: loads the file when it exists (a failure is shown and work goes
// on with what was read), then applies in every case. False on a failed load.
bool LoadConfigAtStartup(TConfigOptions &options, const QString &path, TConfigHost &host);
// "Save configuration", also run when the main window is destroyed.
bool SaveConfiguration(TConfigOptions &options, const QString &path, TConfigHost &host);
// "Reload configuration": loads and applies as at start-up, rebuilds the
// outline and selects the item that was selected before (selectedItem, the
// item folder path; empty when none was).
bool ReloadConfiguration(TConfigOptions &options, const QString &path, TConfigHost &host,
                         const QString &selectedItem);
