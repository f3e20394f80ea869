// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Scoped status messages on the hint line, with an optional wait cursor or
// view-only state for the length of a long operation.
#pragma once

#include <QString>

#include <memory>

class TWindowHost;

// Shows the wait cursor until it goes out of scope.
class TWaitCursor {
  public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

class TAutoHintLine {
  public:
    // With viewOnly the document is view-only until destruction (the state
    // panel shows "Working !  " at once); with waitCursor and without viewOnly
    // the wait cursor shows until destruction.
    TAutoHintLine(TWindowHost &host, const QString &message, bool waitCursor, bool viewOnly);
    ~TAutoHintLine();
    TAutoHintLine(const TAutoHintLine &) = delete;
    TAutoHintLine &operator=(const TAutoHintLine &) = delete;

    // Shows text, highlighted and repainted at once; in view-only mode pending
    // events run so the window stays responsive.
    void Message(const QString &text);

    // The hint line's text when this was created.
    const QString &PreviousText() const { return previous_; }

  private:
    TWindowHost &form_;
    QString previous_;
    std::unique_ptr<TWaitCursor> cursor_;
    bool viewOnly_;
    bool oldViewOnly_ = false;
};
