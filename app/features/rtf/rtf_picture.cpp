// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_picture.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// There are 1440 twips to the inch and 96 document pixels, so a \picwgoal of 1440 shows 96 pixels
// wide.
constexpr qreal TwipsPerPixel = 15.0;
// Largest picture size on the page, in document pixels.
constexpr qreal MaxExtent = 20000;

} // namespace

void TRtfPicture::AppendHex(QByteArrayView text) {
    if (tooBig_ || kind_ == Other) return; // kinds that are not read need not be kept
    for (char ch : text) {
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else
            continue;
        // The half byte outlives the call, because hex text may come in pieces: "4" in one call
        // and "1" in the next still make 0x41.
        if (nibble_ < 0) {
            nibble_ = v;
            continue;
        }
        // Tested only when a whole byte is ready. Past the limit the data is released and tooBig_
        // turns away later input.
        if (data_.size() >= limits_.MaxBytes) {
            tooBig_ = true;
            data_ = QByteArray();
            return;
        }
        data_.append(char(nibble_ * 16 + v));
        nibble_ = -1;
    }
}

void TRtfPicture::AppendBinary(QByteArrayView bytes) {
    if (tooBig_ || kind_ == Other) return;
    if (data_.size() + bytes.size() > limits_.MaxBytes) {
        tooBig_ = true;
        data_ = QByteArray();
        return;
    }
    data_.append(bytes.data(), bytes.size());
}

QByteArray TRtfPicture::Data() const {
    return tooBig_ || (kind_ != Png && kind_ != Jpeg) ? QByteArray() : data_;
}

QImage TRtfPicture::DecodeImage(qint64 maxPixels) const {
    QByteArray data = Data();
    if (data.isEmpty()) return QImage();
    // The buffer reads data in place, so data has to outlive both buffer and reader.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, kind_ == Png ? "png" : "jpeg");
    // The header tells the size before any pixel memory is taken.
    const QSize size = reader.size();
    // Multiplied in 64 bits, since 65536 by 65536 overflows an int.
    if (!size.isValid() || size.isEmpty() ||
        qint64(size.width()) * size.height() > qMin(maxPixels, limits_.MaxPixels))
        return QImage();
    QImage image;
    if (!reader.read(&image)) return QImage();
    return image;
}

// A goal of 2880 twips at 50 percent gives 2880 / 15 * 50 / 100 = 96 pixels; without a goal the
// image's own size is scaled.
QSizeF TRtfPicture::ShownSize(QSize pixels) const {
    const qreal w = goalW_ > 0 ? goalW_ / TwipsPerPixel : pixels.width();
    const qreal h = goalH_ > 0 ? goalH_ / TwipsPerPixel : pixels.height();
    return QSizeF(qMin(w * scaleX_ / 100.0, MaxExtent), qMin(h * scaleY_ / 100.0, MaxExtent));
}
