// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: an optional "/ro", a document path and the
// options that print something and exit.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
    QStringList Arguments;     // the non-empty arguments that are no option, in order
    bool ReadOnly = false;     // "/ro" was given (exact, case-sensitive; only the first counts)
    bool Help = false;         // "-h" or "--help" was given
    bool Version = false;      // "--version" was given
    bool CheckInstall = false; // "--check-install" was given
    QString BadOption;         // the first option that is neither ours nor Qt's

    // Reads the arguments after the program's name. Qt's own options (-style
    // NAME, -platform NAME, ...) are skipped with their values, for QApplication
    // to take; after "--" every argument is a document argument.
    static TCommandLine Parse(const QStringList &arguments);

    // The first argument that names an existing file, or the empty text.
    QString DocumentPath() const;

    static QString HelpText();
    // The usage line and where to find the rest, for a bad command line.
    static QString UsageText();
    static QString VersionText();
};
