// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "config_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "config_options.h"

QString ConfigFilePath(const QString &programDir) {
    const QString portable = QDir(programDir).filePath(QLatin1String(ConfigFileName));
    // An empty directory would make the path relative to the working directory, so it never
    // selects a file there. A directory with the file's name does not count either.
    if (!programDir.isEmpty() && QFileInfo(portable).isFile()) return portable;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is treated like an unset one, so the result does not vary with the working
    // directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("quillmark/") + QLatin1String(ConfigFileName));
}

QString ConfigFilePath() {
    return ConfigFilePath(QCoreApplication::applicationDirPath());
}

bool LoadConfigAtStartup(TConfigOptions &options, const QString &path, TConfigHost &host) {
    bool ok = true;
    // A missing file is no error: the options keep the values the caller passed in and the result
    // stays true.
    if (QFileInfo::exists(path)) {
        ok = options.LoadConfig(path);
        if (!ok) host.ShowError(QString::fromLatin1(TextFailsToLoad));
    }
    // Applied after a failed load too, with whatever the options then hold.
    host.ApplyOptions(options);
    return ok;
}

bool SaveConfiguration(TConfigOptions &options, const QString &path, TConfigHost &host) {
    host.ShowPrompt(QString::fromLatin1(TextSavingConfig));
    // Must come before the save, or the file would miss the placement the host puts into the
    // options.
    host.CollectPlacement(options);
    const bool ok = options.SaveConfig(path);
    if (!ok) host.ShowError(QString::fromLatin1(TextFailsToSave));
    return ok;
}

bool ReloadConfiguration(TConfigOptions &options, const QString &path, TConfigHost &host,
                         const QString &selectedItem) {
    host.ShowPrompt(QString::fromLatin1(TextLoadingConfig));
    const bool ok = LoadConfigAtStartup(options, path, host);
    // Runs even when loading failed, and before the item is located, so the search works on the
    // rebuilt outline.
    host.RebuildOutline();
    if (!selectedItem.isEmpty()) {
        host.ShowPrompt(QString::fromLatin1(TextLocateLastPath));
        host.LocatePath(selectedItem);
    }
    return ok;
}
