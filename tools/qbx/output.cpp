// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Output helpers: path forms, printable texts and the error reports.
#include "output.h"

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "my_exception.h"
#include "password.h"

namespace qbxtool {

std::string DocPath(const std::string &userPath) {
    std::string p = userPath;
    for (char &c : p)
        if (c == '/') c = '\\';
    size_t first = p.find_first_not_of('\\');
    // Nothing but separators, or nothing at all, means the root, written as the empty string.
    if (first == std::string::npos) return "";
    size_t last = p.find_last_not_of('\\');
    return p.substr(first, last - first + 1);
}

// Accepts either form, because DocPath leaves a converted path unchanged. The root shows as "/".
std::string ShowPath(const std::string &docPath) {
    std::string p = DocPath(docPath);
    for (char &c : p)
        if (c == '\\') c = '/';
    return Printable("/" + p);
}

// The root is handled apart, or it would come out as "//".
std::string ShowFolder(const std::string &docPath) {
    return DocPath(docPath).empty() ? "/" : ShowPath(docPath) + "/";
}

// Below the root no separator is added, as document paths do not start with one.
std::string JoinDocPath(const std::string &folder, const std::string &name) {
    return folder.empty() ? name : folder + "\\" + name;
}

std::string Printable(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    // Read as unsigned, so the bytes of UTF-8 letters (0x80 and up) pass through; as negative
    // values they would fall below 0x20 and be escaped. A newline becomes "\x0a".
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string FormatTime(const TEntryTime &t) {
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond);
    return buf;
}

// Returns the exit code so that callers can report and leave in one statement.
int ReportError(const std::string &message) {
    fprintf(stderr, "qbx: error: %s\n", message.c_str());
    return kExitFailed;
}

int ReportUsage(const Args &args, const std::string &message) {
    fprintf(stderr, "qbx: %s\n", message.c_str());
    if (args.command.empty())
        fprintf(stderr, "Try 'qbx --help'.\n");
    else
        fprintf(stderr, "Try 'qbx help %s'.\n", args.command.c_str());
    return kExitUsage;
}

int ReportCancelled() {
    fprintf(stderr, "qbx: password entry cancelled\n");
    return kExitCancelled;
}

namespace {

// Prints every line of text behind a label, the later lines aligned with it.
void PrintLines(const char *label, const std::string &text) {
    if (text.empty()) return;
    size_t start = 0;
    bool first = true;
    // The label stands on the first line only. An ending newline adds no empty line: for "a\n" the
    // start moves to 2, the size, and the loop ends.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Printable(text.substr(start, end - start));
        fprintf(stderr, "  %-12s%s\n", first ? label : "", line.c_str());
        first = false;
        start = end + 1;
    }
}

int PrintRecord(const char *id, const char *msg, const char *where, const char *params,
                const char *comments) {
    // A cancelled prompt is no failure of the operation: it gets its own short message and exit
    // code 4, without the record.
    if (strcmp(id, "QBX.PasswdCanceled") == 0) return ReportCancelled();
    fprintf(stderr, "qbx: error: %s\n", Printable(msg).c_str());
    PrintLines("id:", id);
    PrintLines("where:", where);
    PrintLines("parameters:", params);
    PrintLines("comments:", comments);
    return kExitFailed;
}

} // namespace

// Call it right after the failed library call, while its error record is still current. The
// context is printed only when the record has no id and no prompt was cancelled; otherwise the
// record's own message replaces it.
int ReportLibraryError(const std::string &context) {
    const char *id = _error_getid();
    if (!*id) {
        if (PasswordCancelled()) return ReportCancelled();
        return ReportError(context);
    }
    return PrintRecord(id, _error_getmsg(), _error_getwhere(), _error_getparameters(),
                       _error_getcomments());
}

// Works from the exception's own fields, not the library's last error record. An empty id alone
// does not mean cancelled; the prompt's flag must be set too.
int ReportException(const EMyLocaleException &e) {
    if (!*e.Id() && PasswordCancelled()) return ReportCancelled();
    return PrintRecord(e.Id(), e.Message(), e.Where(), e.Parameters(), e.Comments());
}

} // namespace qbxtool
