// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "my_exception.h"

#include <cstdarg>
#include <cstdio>

namespace {
const char *OrEmpty(const char *s) {
    return s ? s : "";
}
} // namespace

EMyExceptionBase::EMyExceptionBase(const char *msg, const char *where, const char *parameters,
                                   const char *comments)
    : msg_(OrEmpty(msg)), where_(OrEmpty(where)), parameters_(OrEmpty(parameters)),
      comments_(OrEmpty(comments)) {}

EMyExceptionBase::~EMyExceptionBase() = default;

EMyLocaleException::EMyLocaleException(const char *id, const char *msg, const char *where,
                                       const char *parameters, const char *comments)
    : EMyExceptionBase(msg, where, parameters, comments), id_(OrEmpty(id)) {}

EMyLocaleException::~EMyLocaleException() = default;

EMyInternalError::~EMyInternalError() = default;

void MyInternalFailure(const char *what) {
    throw EMyInternalError(what);
}

std::string MyFormatParams(const char *format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // The size limit cuts a longer text to 4095 characters and its terminator, so a very long
    // stream name shortens the message.
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}
