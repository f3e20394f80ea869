// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the program's tests that need QTest, kept out of the header that
// every test includes.
#include "app_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "byte_scan.h"

namespace qmapptest {

// The scan reads from bytes while the output goes to the copy, so growing the copy cannot move the
// data being scanned.
QByteArray Readable(const QByteArray &bytes) {
    QByteArray all = bytes;
    ByteScan::AppendInflated(bytes.constData(), size_t(bytes.size()), all);
    return all;
}

// Both views carry explicit lengths, so zero bytes inside the data do not end the search.
bool Holds(const QByteArray &bytes, const QByteArray &text) {
    return ByteScan::Holds(std::string_view(bytes.constData(), size_t(bytes.size())),
                           std::string_view(text.constData(), size_t(text.size())));
}

QByteArray FileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A false result means nothing was sent and held is untouched. It is also untouched when the
// Cancel button is missing, which fails the test but returns true.
bool StopLongCall(QWidget &window, TStopBy how, bool &held) {
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("ProgressDialog_LongCall"));
    if (!dialog || !dialog->isVisible() || !dialog->windowHandle()) return false;
    if (how == TStopBy::Esc) {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    } else {
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("Btn_LongCallCancel"));
        EXPECT_NE(nullptr, cancel);
        if (!cancel) return true;
        // The click goes to the dialog's window, so the button's centre is mapped into the
        // dialog's coordinates.
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          cancel->mapTo(dialog, cancel->rect().center()));
    }
    // Lets a close that was merely queued take effect before held is read.
    QApplication::processEvents();
    held = dialog->isVisible();
    return true;
}

} // namespace qmapptest
