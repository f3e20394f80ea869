// Long library calls (importing or exporting a big attachment) run on a worker
// thread while the window waits in its event loop behind a progress dialog.
// The library is not thread-safe: while the worker runs, the session is marked
// LibraryBusy (the idle pass leaves the library alone), the document is view
// only and the progress dialog takes the window's input.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class TWindowHost;

namespace LongCall {

// Files below this size are imported or exported in the calling thread.
constexpr qint64 kWorkerThreshold = 8 * 1024 * 1024;

// Runs call; with total >= kWorkerThreshold on a worker, showing label and the
// share probe() reports of total. Returns call's result.
int32_t Run(TWindowHost &host, const QString &label, qint64 total,
            const std::function<qint64()> &probe, const std::function<int32_t()> &call);

// How far this process has read the file at path (an open descriptor's
// position); -1 when it has no descriptor for it.
qint64 ReadPosition(const QString &path);

// The longest pause of the event loop seen during the last Run on a worker (ms).
qint64 LastLongestPause();

} // namespace LongCall
