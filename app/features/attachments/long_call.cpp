/*
 * Runs a slow call on a worker thread while the calling thread keeps its event loop turning and
 * shows progress. A 20 ms timer asks the probe how far the call has come, updates the dialog and
 * hint line, and ends the loop once the worker sets done. ReadPosition can serve as such a probe,
 * since it reads the position of an open file from /proc.
 */
#include "long_call.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

#include "document_session.h"
#include "window_host.h"

namespace LongCall {

namespace {
qint64 longestPause = 0;
}

qint64 LastLongestPause() {
    return longestPause;
}

qint64 ReadPosition(const QString &path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return -1;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) != target) continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly)) continue;
        // A line "pos:\t4096" gives 4096; the first matching descriptor with such a line decides.
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("pos:")) return line.mid(4).trimmed().toLongLong();
    }
    return -1;
}

int32_t Run(TWindowHost &host, const QString &label, qint64 total,
            const std::function<qint64()> &probe, const std::function<int32_t()> &call) {
    if (total < kWorkerThreshold) return call();
    TDocumentSession &session = host.Session();
    const bool oldViewOnly = session.ViewOnly;
    session.ViewOnly = true;
    session.LibraryBusy = true;

    QProgressDialog progress(label, QString(), 0, 1000, host.Window());
    progress.setObjectName(QStringLiteral("ProgressDialog_LongCall"));
    progress.setWindowTitle(QStringLiteral("Quillmark"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Reaching 1000 must not close or reset the dialog, as the call may still be finishing.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    std::atomic<bool> done{false};
    int32_t result = -1;
    std::thread worker([&] {
        result = call();
        done = true;
    });

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    QElapsedTimer sinceTick;
    sinceTick.start();
    longestPause = 0;
    int shown = -1;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // The gap between two ticks includes the 20 ms interval itself.
        longestPause = std::max(longestPause, sinceTick.restart());
        if (done) {
            loop.quit();
            return;
        }
        const qint64 at = probe ? probe() : -1;
        // With a total of 16 MiB, a position of 4 MiB gives 250, shown as "25 %".
        const int permille = at < 0 ? 0 : int(std::min<qint64>(1000, at * 1000 / total));
        if (permille != shown) {
            shown = permille;
            progress.setValue(permille);
            const QString text = label + QStringLiteral("  ") + QString::number(permille / 10) +
                                 QStringLiteral(" %");
            progress.setLabelText(text);
            host.SetHintLine(text, false, true);
        }
    });
    tick.start();
    loop.exec();
    // The join comes before result is read and before the session flags are put back.
    worker.join();
    tick.stop();
    session.LibraryBusy = false;
    session.ViewOnly = oldViewOnly;
    return result;
}

} // namespace LongCall
