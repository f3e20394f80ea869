// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own exceptions. EAppException is a plain message: start-up
// raises it when the library cannot be bound; the exception display shows its
// text. ELibraryError carries a failed library call's error record, which the
// display shows in the library error dialog. ESilentAbort ends a command with
// nothing to show: the user cancelled a password prompt.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "qbx_wrapper.h"

class EAppException : public std::runtime_error {
  public:
    explicit EAppException(const std::string &message) : std::runtime_error(message) {}
};

class ELibraryError : public std::runtime_error {
  public:
    explicit ELibraryError(TLibraryError record)
        : std::runtime_error(record.Msg), record_(std::move(record)) {}
    const TLibraryError &Record() const { return record_; }

  private:
    TLibraryError record_;
};

class ESilentAbort : public std::exception {
  public:
    const char *what() const noexcept override { return "silent abort"; }
};

// Raises a library error record for the command guard to show once. A record
// without a message (a cancelled password prompt, or no record at all) raises
// ESilentAbort.
[[noreturn]] inline void RaiseLibraryError(const TLibraryError &record) {
    if (record.Msg.empty()) throw ESilentAbort();
    throw ELibraryError(record);
}
