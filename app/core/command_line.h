// The program's command line: an optional "/ro" and a document path.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
    QStringList Arguments; // every non-empty argument in order, the honoured "/ro" removed
    bool ReadOnly = false; // "/ro" was given (exact, case-sensitive; only the first counts)
    bool Help = false;     // "-h" or "--help" was given

    static TCommandLine Parse(const QStringList &arguments);

    // The first argument that names an existing file, or the empty text.
    QString DocumentPath() const;

    static QString HelpText();
};
