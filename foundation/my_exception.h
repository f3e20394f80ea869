// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The one error class of the project: every failure inside the library and the
// program is raised as an EMyLocaleException carrying five texts.
#pragma once

#include <exception>
#include <string>

// The exception types cross the boundary of libqbx.so: their type information
// must be public so that a catch in the program matches a throw in the library.
#define MY_EXPORT_TYPE __attribute__((visibility("default")))

class MY_EXPORT_TYPE EMyExceptionBase : public std::exception {
  public:
    // Any text may be null; a null text is kept as the empty text.
    EMyExceptionBase(const char *msg, const char *where, const char *parameters,
                     const char *comments);
    EMyExceptionBase(const EMyExceptionBase &) = default;
    EMyExceptionBase &operator=(const EMyExceptionBase &) = default;
    ~EMyExceptionBase() override;

    const char *what() const noexcept override { return msg_.c_str(); }
    const char *Message() const noexcept { return msg_.c_str(); }
    const char *Where() const noexcept { return where_.c_str(); }
    const char *Parameters() const noexcept { return parameters_.c_str(); }
    const char *Comments() const noexcept { return comments_.c_str(); }

  private:
    std::string msg_;
    std::string where_;
    std::string parameters_;
    std::string comments_;
};

class MY_EXPORT_TYPE EMyLocaleException : public EMyExceptionBase {
  public:
    EMyLocaleException(const char *id, const char *msg, const char *where, const char *parameters,
                       const char *comments);
    EMyLocaleException(const EMyLocaleException &) = default;
    EMyLocaleException &operator=(const EMyLocaleException &) = default;
    ~EMyLocaleException() override;

    const char *Id() const noexcept { return id_.c_str(); }

  private:
    std::string id_;
};

// A failure of the program's own logic that carries no record (an impossible
// seek origin, an array whose count exceeds its capacity, ...). The library's
// boundary reports it as an unknown exception.
class MY_EXPORT_TYPE EMyInternalError : public std::exception {
  public:
    explicit EMyInternalError(const char *what) noexcept : what_(what ? what : "") {}
    ~EMyInternalError() override;
    const char *what() const noexcept override { return what_; }

  private:
    const char *what_; // a string literal describing the broken invariant
};

// Raises a bare internal failure.
[[noreturn]] void MyInternalFailure(const char *what);

// Formats a parameter text the way the stream records do (printf style, at most
// 4096 bytes).
std::string MyFormatParams(const char *format, ...) __attribute__((format(printf, 1, 2)));
