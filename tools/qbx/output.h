// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Output helpers of the qbx tool: paths inside a document, printable names,
// times, and the error reports on stderr.
#pragma once

#include <string>

#include "qbx.h"

class EMyLocaleException;

namespace qbxtool {

struct Args;

// A path typed by the user ("/" or "\" separated) as the library wants it:
// backslashes, no leading or trailing separator, "" for the root.
std::string DocPath(const std::string &userPath);
// A library path for display: "/" separated with a leading "/".
std::string ShowPath(const std::string &docPath);
// A library folder path for display, ending with "/" ("/" for the root).
std::string ShowFolder(const std::string &docPath);
// Joins a folder path and a child name in library form.
std::string JoinDocPath(const std::string &folder, const std::string &name);

// Names, hints and error texts come from the document: control characters are
// shown as \xNN so they cannot drive the terminal.
std::string Printable(const std::string &text);

std::string FormatTime(const TEntryTime &time);

// "qbx: error: MESSAGE" and returns kExitFailed.
int ReportError(const std::string &message);
// A bad command line: the reason and a pointer to the command's help;
// returns kExitUsage.
int ReportUsage(const Args &args, const std::string &message);
// The last-error record after a failure value of the library. An empty id
// means a cancelled password prompt when the prompt was in fact cancelled
// (kExitCancelled); otherwise what is reported is context (kExitFailed).
int ReportLibraryError(const std::string &context);
// An error raised through a non-trapping export.
int ReportException(const EMyLocaleException &e);
// "qbx: password entry cancelled" and returns kExitCancelled.
int ReportCancelled();

} // namespace qbxtool
