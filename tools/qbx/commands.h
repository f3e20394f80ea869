// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The qbx command-line tool: exit codes, the parsed command line and the table
// of commands. Every command works on one document through the C interface.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace qbxtool {

// Exit codes that scripts can rely on.
enum ExitCode : int {
    kExitOk = 0,        // done
    kExitFailed = 1,    // the operation failed (the error record is printed)
    kExitUsage = 2,     // bad command line
    kExitDamaged = 3,   // check found damaged content
    kExitCancelled = 4, // a password was needed and none was given
};

struct OptionSpec {
    const char *name; // long name without the dashes
    char shortName;   // 0 for none
    bool takesValue;
};

// One command's command line after parsing.
struct Args {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // long name -> value ("" for flags)

    bool Has(const char *name) const { return options.count(name) != 0; }
    std::string Value(const char *name) const {
        auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
};

struct Command {
    const char *name;
    const char *synopsis; // arguments after the command name
    const char *summary;  // one line for the command list
    const char *details;  // the body of "qbx help CMD"
    std::vector<OptionSpec> options;
    size_t minArgs, maxArgs; // positional arguments
    int (*run)(const Args &);
};

const std::vector<Command> &Commands();
const Command *FindCommand(const std::string &name);
void PrintToolHelp();
void PrintCommandHelp(const Command &command);

// Parses argv[first..argc) for command; returns kExitOk or kExitUsage (after
// printing why).
int ParseArgs(const Command &command, int argc, char **argv, int first, Args &args);

// The commands, grouped by file.
int RunInfo(const Args &args);
int RunLs(const Args &args);
int RunTree(const Args &args);
int RunCat(const Args &args);
int RunGet(const Args &args);
int RunPut(const Args &args);
int RunMkdir(const Args &args);
int RunHint(const Args &args);
int RunTouch(const Args &args);
int RunMv(const Args &args);
int RunCp(const Args &args);
int RunRm(const Args &args);
int RunRestore(const Args &args);
int RunPurge(const Args &args);
int RunCheck(const Args &args);
int RunOptimize(const Args &args);
int RunMirror(const Args &args);
int RunPasswd(const Args &args);
int RunLock(const Args &args);
int RunUnlock(const Args &args);

} // namespace qbxtool
