// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_text.h"

#include <QLineEdit>

#include <cstring>

namespace {

// A store the compiler may not drop although the buffer is freed afterwards.
void Scrub(void *data, size_t size) {
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    while (size--)
        *p++ = 0;
}

} // namespace

namespace SecretText {

void Wipe(QString &s) {
    // Only heap buffers are written: literals and raw data are not ours.
    if (!s.isEmpty() && s.data_ptr().isMutable())
        Scrub(const_cast<QChar *>(s.constData()), size_t(s.size()) * sizeof(QChar));
    s.clear();
}

void Wipe(QByteArray &bytes) {
    if (!bytes.isEmpty() && bytes.data_ptr().isMutable())
        Scrub(const_cast<char *>(bytes.constData()), size_t(bytes.size()));
    bytes.clear();
}

void WipeField(QLineEdit *field) {
    if (!field) return;
    // The field's text shares its buffer with this copy until it changes.
    QString text = field->text();
    Wipe(text);
    field->clear(); // also drops the field's undo history
}

} // namespace SecretText

TSecret::TSecret(QString &text) : bytes_(text.toUtf8()) {
    SecretText::Wipe(text);
}

TSecret::~TSecret() {
    Clear();
}

TSecret::TSecret(TSecret &&other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_ = QByteArray();
}

TSecret &TSecret::operator=(TSecret &&other) noexcept {
    if (this != &other) {
        Clear();
        bytes_ = std::move(other.bytes_);
        other.bytes_ = QByteArray();
    }
    return *this;
}

void TSecret::Clear() {
    SecretText::Wipe(bytes_);
}
