// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// qbx: the command-line tool for Quillmark documents, over libqbx.so's C
// interface. Picks the command, checks the library version and turns whatever
// escapes a command into a message and an exit code.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "my_exception.h"
#include "output.h"
#include "password.h"
#include "qbx.h"

using namespace qbxtool;

namespace {

int PrintVersion() {
    printf("qbx (Quillmark %s) - library version 0x%x\n%s\n", QM_VERSION_TEXT,
           unsigned(_get_version()), _get_copyright());
    return kExitOk;
}

int Run(int argc, char **argv) {
    Args none;
    if (argc < 2) return ReportUsage(none, "missing command");
    std::string first = argv[1];
    if (first == "--version" || first == "-V") return PrintVersion();
    if (first == "--help" || first == "-h" || first == "help") {
        if (first == "help" && argc > 2) {
            const Command *c = FindCommand(argv[2]);
            if (!c) return ReportUsage(none, "unknown command '" + std::string(argv[2]) + "'");
            PrintCommandHelp(*c);
        } else {
            PrintToolHelp();
        }
        return kExitOk;
    }
    const Command *command = FindCommand(first);
    if (!command) return ReportUsage(none, "unknown command '" + first + "'");

    Args args;
    if (int rc = ParseArgs(*command, argc, argv, 2, args)) return rc;
    if (args.Has("help")) {
        PrintCommandHelp(*command);
        return kExitOk;
    }
    // A library older than the interface this tool was built for lacks what
    // the commands rely on.
    if (_get_version() < QBX_VERSION) {
        char buf[128];
        snprintf(buf, sizeof buf, "libqbx.so version 0x%x is older than the required 0x%x",
                 unsigned(_get_version()), unsigned(QBX_VERSION));
        return ReportError(buf);
    }
    return command->run(args);
}

} // namespace

int main(int argc, char **argv) {
    // A closed pipe is reported as a write error, so temporary files are
    // still removed.
    signal(SIGPIPE, SIG_IGN);
    int rc;
    try {
        rc = Run(argc, argv);
    } catch (const EMyLocaleException &e) {
        // Raised by the exports that do not trap (defaults, document password,
        // path checks).
        rc = ReportException(e);
    } catch (const std::exception &e) {
        rc = ReportError(e.what());
    } catch (...) {
        rc = ReportError("unexpected failure");
    }
    WipePasswords();
    if (fflush(stdout) != 0 && rc == kExitOk) rc = ReportError("cannot write to standard output");
    return rc;
}
