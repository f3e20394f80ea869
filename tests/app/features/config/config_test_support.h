// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the configuration tests: a fresh folder per test and whole-file
// reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

// GoogleTest finds these printers by argument-dependent lookup, so they must stay in the global
// namespace, where the Qt types live.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

// GoogleTest builds a new fixture object for each test, so dir_ is fresh each time and is deleted
// with the fixture.
class ConfigDirTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString &name) const { return dir_.filePath(name); }

    static void WriteFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(bytes.size(), f.write(bytes));
    }
    static QByteArray ReadFile(const QString &path) {
        QFile f(path);
        // The marker shows up in the caller's byte comparison.
        if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
        return f.readAll();
    }

    QTemporaryDir dir_;
};
