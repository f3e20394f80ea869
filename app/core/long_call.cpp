// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "long_call.h"

#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

#include "document_session.h"
#include "qbx_wrapper.h"
#include "window_host.h"

namespace LongCall {

namespace {
qint64 longestPause = 0;

// What the worker's call and the window share: how far the call is, and
// whether the user asked it to stop.
struct TShared {
    std::atomic<int32_t> done{0};
    std::atomic<bool> stop{false};
};

// Called by the library on the worker's thread.
uint8_t Progress(int32_t done, int32_t, intptr_t user) {
    auto *shared = reinterpret_cast<TShared *>(user);
    shared->done = done;
    return shared->stop ? 0 : 1;
}

// The progress dialog: it stays until the call has ended, whatever the user
// does, so that the window stays blocked for as long as the document is busy.
// Cancel, Esc and the close button ask the call to stop.
class TLongCallDialog : public QDialog {
  public:
    TLongCallDialog(const QString &label, TShared &shared, QWidget *parent)
        : QDialog(parent), shared_(shared) {
        setObjectName(QStringLiteral("ProgressDialog_LongCall"));
        setWindowTitle(QStringLiteral("Quillmark"));
        setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(this);
        label_ = new QLabel(label, this);
        label_->setObjectName(QStringLiteral("Label_LongCall"));
        layout->addWidget(label_);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 1000);
        bar_->setValue(0);
        layout->addWidget(bar_);
        cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
        cancel_->setObjectName(QStringLiteral("Btn_LongCallCancel"));
        // Enter must not stop a long copy by accident.
        cancel_->setAutoDefault(false);
        layout->addWidget(cancel_, 0, Qt::AlignRight);
        connect(cancel_, &QPushButton::clicked, this, [this] { RequestStop(); });
    }
    void Show(const QString &text, int permille) {
        if (!shared_.stop) label_->setText(text);
        bar_->setValue(permille);
    }
    void reject() override { RequestStop(); }

  protected:
    void closeEvent(QCloseEvent *e) override {
        e->ignore();
        RequestStop();
    }

  private:
    void RequestStop() {
        if (shared_.stop) return;
        shared_.stop = true;
        cancel_->setEnabled(false);
        label_->setText(QStringLiteral("Stopping ..."));
    }
    TShared &shared_;
    QLabel *label_;
    QProgressBar *bar_;
    QPushButton *cancel_;
};
} // namespace

qint64 LastLongestPause() {
    return longestPause;
}

bool Stopped(TQBX_DllWrapper &dll) {
    return dll.LastError().Id == "QBX.Stopped";
}

int32_t Run(TWindowHost &host, const QString &label, qint64 total,
            const std::function<int32_t()> &call) {
    return Run(host, host.Session().Handle(), label, total, call);
}

int32_t Run(TWindowHost &host, QBX_DOC doc, const QString &label, qint64 total,
            const std::function<int32_t()> &call) {
    if (total < kWorkerThreshold) return call();
    TDocumentSession &session = host.Session();
    TQBX_DllWrapper &dll = host.Dll();
    const bool oldViewOnly = session.ViewOnly;
    session.ViewOnly = true;
    session.LibraryBusy = true;

    // Clearing the callback afterwards would clear the library's error record
    // too, which the caller still reads: the callback stays, with state that
    // lives as long as the program and answers "go on" outside a Run.
    static TShared shared;
    shared.done = 0;
    shared.stop = false;
    dll.qbx_set_progress(doc, &Progress, reinterpret_cast<intptr_t>(&shared));
    TLongCallDialog progress(label, shared, host.Window());
    progress.show();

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
        longestPause = std::max(longestPause, sinceTick.restart());
        if (done) {
            loop.quit();
            return;
        }
        const int permille = int(std::min<qint64>(1000, qint64(shared.done) * 1000 / total));
        if (permille != shown) {
            shown = permille;
            const QString text = label + QStringLiteral("  ") + QString::number(permille / 10) +
                                 QStringLiteral(" %");
            progress.Show(text, permille);
            host.SetHintLine(text, false, true);
        }
    });
    tick.start();
    loop.exec();
    worker.join();
    tick.stop();
    shared.stop = false;
    progress.hide();
    session.LibraryBusy = false;
    session.ViewOnly = oldViewOnly;
    return result;
}

} // namespace LongCall
