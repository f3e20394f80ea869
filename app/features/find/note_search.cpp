#include "note_search.h"

#include <QTextDocument>

#include "find_text.h"
#include "rtf_reader.h"
#include "rtf_text.h"

namespace NoteSearch {

bool MayContain(QByteArrayView bytes, const QString &what, bool caseSens) {
    return TProbe(what, caseSens).MayContain(bytes);
}

TProbe::TProbe(const QString &what, bool caseSens)
    : what_(what), matcher_(what, caseSens), reader_(std::make_unique<TRtfReader>()) {}

TProbe::~TProbe() = default;

bool TProbe::MayContain(QByteArrayView bytes) {
    // The text-only reading leaves pictures out; a text holding a picture's
    // mark needs the document.
    if (!TRtfReader::IsRtf(bytes) || what_.contains(QChar(QChar::ObjectReplacementCharacter)))
        return true;
    reader_->ReadText(bytes, text_);
    return matcher_.In(text_);
}

QList<QPair<int, int>> Matches(QByteArrayView bytes, const QString &what, bool caseSens, bool down,
                               bool all) {
    if (what.isEmpty() || !MayContain(bytes, what, caseSens)) return {};
    QTextDocument doc;
    TRtfText::Load(bytes, &doc);
    return FindText::Matches(TRtfText::PlainText(doc), what, caseSens, down, all);
}

TProbeThread::TProbeThread(const QString &what, bool caseSens)
    : probe_(what, caseSens), thread_([this] { Run(); }) {}

TProbeThread::~TProbeThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TProbeThread::Start(const QByteArray &bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_ = bytes;
        busy_ = true;
    }
    wake_.notify_all();
}

bool TProbeThread::Answer() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    return answer_;
}

void TProbeThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || busy_; });
        if (stop_) return;
        QByteArray bytes;
        bytes.swap(bytes_); // the caller's buffer is its own again once answered
        lock.unlock();
        bool answer = true; // a note that cannot be probed is read whole
        try {
            answer = probe_.MayContain(bytes);
        } catch (...) {
        }
        bytes = QByteArray();
        lock.lock();
        answer_ = answer;
        busy_ = false;
        wake_.notify_all();
    }
}

} // namespace NoteSearch
