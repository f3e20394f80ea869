/*
 * Splits the program's arguments into two flags and the remaining words, then finds the document
 * among those words by asking the disk. Parsing touches no files, so DocumentPath can give another
 * answer once a file appears or goes.
 */
#include "command_line.h"

#include <QFileInfo>

TCommandLine TCommandLine::Parse(const QStringList &arguments) {
    TCommandLine cl;
    for (const QString &a : arguments) {
        if (a.isEmpty()) continue;
        // After the first match this test fails, so a second "/ro" falls through into Arguments,
        // where DocumentPath treats it like any other candidate path.
        if (!cl.ReadOnly && a == QLatin1String("/ro")) {
            cl.ReadOnly = true;
            continue;
        }
        // There is no continue here: the help switch also stays in Arguments.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) cl.Help = true;
        cl.Arguments.append(a);
    }
    return cl;
}

QString TCommandLine::DocumentPath() const {
    // Switches and folders drop out because isFile is false for them: "--help notes.qmf" gives
    // notes.qmf if that file exists in the current folder.
    for (const QString &a : Arguments)
        if (QFileInfo(a).isFile()) return a;
    return QString();
}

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
        "  --check-install\n"
        "              start as on a first start without asking anything, open the\n"
        "              example document, print where the library and the shipped\n"
        "              files were found, and exit (status 0 when all were found)\n"
        "\n"
        "The storage library libqbx.so is loaded from the program's folder, else\n"
        "through the program's run path (installed: its package's library folder)\n"
        "and the system's library search. The configuration is Quillmark.ini next\n"
        "to the program when it exists there, else\n"
        "$XDG_CONFIG_HOME/quillmark/Quillmark.ini.\n");
}
