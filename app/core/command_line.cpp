// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <QFileInfo>

#include "app_info.h"
#include "qbx_wrapper.h"

namespace {

// Qt's own options, which QApplication takes out of the command line. With
// "--name" Qt takes them as well; "-name=value" is the value form.
const char *const kQtValueOptions[] = {"platform",
                                       "platformpluginpath",
                                       "platformtheme",
                                       "plugin",
                                       "qwindowgeometry",
                                       "geometry",
                                       "qwindowtitle",
                                       "title",
                                       "qwindowicon",
                                       "icon",
                                       "session",
                                       "display",
                                       "name",
                                       "style",
                                       "stylesheet"};
// These count only without a value: "-reverse" is Qt's, while "-reverse=1" matches nothing here
// and ends up as a bad option.
const char *const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// 0: not Qt's; 1: a flag; 2: takes the next argument as its value.
int QtOption(const QString &arg) {
    // Parse() passes only arguments that start with a dash, so one or two are dropped: "-style"
    // and "--style" both become "style".
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(u'=');
    const bool hasValue = eq >= 0;
    if (hasValue) name.truncate(eq);
    // "-style=fusion" gives 1, as the value is in the same argument, and "-style" gives 2, as the
    // value follows. The comparison is exact and case-sensitive.
    for (const char *o : kQtValueOptions)
        if (name == QLatin1String(o)) return hasValue ? 1 : 2;
    if (!hasValue)
        for (const char *o : kQtFlagOptions)
            if (name == QLatin1String(o)) return 1;
    return 0;
}

} // namespace

// One pass that only records what was given. It prints nothing and ranks nothing: Help, Version
// and BadOption can all be set by one command line, and the caller decides which goes first.
TCommandLine TCommandLine::Parse(const QStringList &arguments) {
    TCommandLine cl;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a.isEmpty()) continue;
        // A lone "-" is too short to be an option and is kept as an argument.
        if (!optionsEnd && a.startsWith(u'-') && a.size() > 1) {
            if (a == QLatin1String("--")) {
                // The "--" itself is dropped. A second one no longer gets here and is kept as an
                // argument.
                optionsEnd = true;
            } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
                cl.Help = true;
            } else if (a == QLatin1String("--version")) {
                cl.Version = true;
            } else if (a == QLatin1String("--check-install")) {
                cl.CheckInstall = true;
            } else if (int qt = QtOption(a)) {
                // Steps over the value so that it isn't taken for a document: "-style fusion
                // a.qmf" leaves only "a.qmf". When the option comes last, i moves past the end and
                // the loop simply stops.
                if (qt == 2) ++i;
            } else if (cl.BadOption.isEmpty()) {
                // Only the first unknown option is kept for the message; later ones are dropped,
                // and parsing goes on to the end.
                cl.BadOption = a;
            }
            continue;
        }
        // Once ReadOnly is set this test fails, so a second "/ro" falls through and is kept as an
        // ordinary argument.
        if (!cl.ReadOnly && a == QLatin1String("/ro")) {
            cl.ReadOnly = true;
            continue;
        }
        cl.Arguments.append(a);
    }
    return cl;
}

// Looks at the disk on each call, with relative paths taken from the current folder. Arguments
// that name nothing or a folder are passed over: with "gone.qmf notes.qmf", where only the second
// exists, the result is "notes.qmf".
QString TCommandLine::DocumentPath() const {
    for (const QString &a : Arguments)
        if (QFileInfo(a).isFile()) return a;
    return QString();
}

// QM_QBX_SONAME is joined to the neighbouring texts by the compiler, so it must be defined as a
// quoted string. New options need a line here as well as a branch in Parse().
QString TCommandLine::HelpText() {
    return QStringLiteral(
        "Usage: quillmark [/ro] [DOCUMENT]\n"
        "Quillmark, a desktop information organizer: notes, files and links in one\n"
        "document (.qmf).\n"
        "\n"
        "  DOCUMENT    the document to open; without one the last document is\n"
        "              reopened (when that option is on)\n"
        "  /ro         open the document read-only\n"
        "  -h, --help  show this help and exit\n"
        "  --version   show the version and the licence and exit\n"
        "  --check-install\n"
        "              start as on a first start without asking anything, open the\n"
        "              example document, print where the library and the shipped\n"
        "              files were found, and exit (status 0 when all were found)\n"
        "  --          what follows is a document, even when it starts with \"-\"\n"
        "Qt's own options (-style NAME, -platform NAME, -reverse, ...) are passed\n"
        "to Qt. Any other option is refused (exit status 2).\n"
        "\n"
        "The storage library " QM_QBX_SONAME " is loaded from the program's folder, else\n"
        "through the program's run path (installed: its package's library folder)\n"
        "and the system's library search. The configuration is Quillmark.ini next\n"
        "to the program when it exists there, else\n"
        "$XDG_CONFIG_HOME/quillmark/Quillmark.ini.\n");
}

QString TCommandLine::UsageText() {
    return QStringLiteral("Usage: quillmark [/ro] [DOCUMENT]\n"
                          "Run 'quillmark --help' for the options.\n");
}

// The first arg() call fills %1 and %2 together, which leaves %3 for the second. That one writes
// the number in base 16 without padding, so 266 would show as 0x10a after the "0x" in the text.
QString TCommandLine::VersionText() {
    return QStringLiteral("%1 %2\n"
                          "It loads the storage library " QM_QBX_SONAME ", version 0x%3 or later.\n"
                          "Copyright (C) 2026 The Quillmark developers.\n"
                          "License GPL-3.0-or-later <https://www.gnu.org/licenses/gpl-3.0.html>;\n"
                          "the qbx library and the qbx tool: MIT.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n")
        .arg(QString::fromLatin1(kProductName), QString::fromLatin1(kVersionText))
        .arg(kRequiredQbxVersion, 0, 16);
}
