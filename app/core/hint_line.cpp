// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "hint_line.h"

#include <QApplication>

#include "document_session.h"
#include "window_host.h"

// Ties busy states and status messages to the life of an object: constructors set them and
// destructors undo them. The cursor calls push and pop Qt's stack of override cursors, so each
// push needs its pop.
TWaitCursor::TWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    QApplication::restoreOverrideCursor();
}

TAutoHintLine::TAutoHintLine(TWindowHost &form, const QString &message, bool waitCursor,
                             bool viewOnly)
    : form_(form), previous_(form.HintLine()), viewOnly_(viewOnly) {
    if (viewOnly_) {
        // Kept so that an inner object, when it ends, does not lift the view-only state of an
        // outer one.
        oldViewOnly_ = form_.Session().ViewOnly;
        form_.Session().ViewOnly = true;
        form_.IdleUpdate();
    } else if (waitCursor) {
        cursor_ = std::make_unique<TWaitCursor>();
    }
    Message(message);
}

TAutoHintLine::~TAutoHintLine() {
    if (viewOnly_) form_.Session().ViewOnly = oldViewOnly_;
    cursor_.reset();
    form_.SetHintLine(QString(), false, false);
}

void TAutoHintLine::Message(const QString &text) {
    form_.SetHintLine(text, true, true);
    if (viewOnly_) QCoreApplication::processEvents();
}
