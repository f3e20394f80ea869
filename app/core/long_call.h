// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Long library calls (importing or exporting a big file) run on a worker
// thread while the window waits in its event loop behind a progress dialog.
// The library is not thread-safe: while the worker runs, the session is marked
// LibraryBusy (the idle pass leaves the library alone), the document is view
// only and the dialog, application-modal until the call has ended, takes the
// window's input. Its Cancel button and Esc stop the call through the
// library's progress callback; the library then undoes what the call did.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "qbx.h"

class TQBX_DllWrapper;
class TWindowHost;

namespace LongCall {

// Files below this size are imported or exported in the calling thread.
constexpr qint64 kWorkerThreshold = 8 * 1024 * 1024;

// Runs call, a library call on the document that reports its progress through
// the document's progress callback; with total >= kWorkerThreshold on a worker,
// showing label and how far the call has got. Returns call's result.
int32_t Run(TWindowHost &host, const QString &label, qint64 total,
            const std::function<int32_t()> &call);
// The same for a call on doc, another document than the open one (a branch
// copy's source or target): its progress callback is the one asked.
int32_t Run(TWindowHost &host, QBX_DOC doc, const QString &label, qint64 total,
            const std::function<int32_t()> &call);

// Whether the library's last call failed because the user stopped it.
bool Stopped(TQBX_DllWrapper &dll);

// The longest pause of the event loop seen during the last Run on a worker (ms).
qint64 LastLongestPause();

} // namespace LongCall
