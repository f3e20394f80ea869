// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One \pict group: its data as it is read, and the picture it holds.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSizeF>

struct TRtfPictureLimits {
    qsizetype MaxBytes = 0; // more data than this drops the picture
    qint64 MaxPixels = 0;   // so does a bigger image
};

class TRtfPicture {
  public:
    enum Kind { Unknown, Png, Jpeg, Other };

    explicit TRtfPicture(const TRtfPictureLimits &limits) : limits_(limits) {}

    void SetKind(Kind kind) { kind_ = kind; }
    void SetGoalWidth(int twips) { goalW_ = qBound(0, twips, 1000000); }
    void SetGoalHeight(int twips) { goalH_ = qBound(0, twips, 1000000); }
    void SetScaleX(int percent) { scaleX_ = qBound(1, percent, 10000); }
    void SetScaleY(int percent) { scaleY_ = qBound(1, percent, 10000); }

    // Data as hexadecimal text (anything but hex digits is ignored) or raw (\bin).
    void AppendHex(QByteArrayView text);
    void AppendBinary(QByteArrayView bytes);

    // The PNG or JPEG data read, or empty for another kind or a picture over the limit.
    QByteArray Data() const;
    // The image in Data(), or a null image when it is broken or has more than
    // maxPixels (or the limit's) pixels; the size is checked before decoding.
    QImage DecodeImage(qint64 maxPixels) const;
    // Size shown on the page, in document pixels, of an image of this many pixels.
    QSizeF ShownSize(QSize pixels) const;

  private:
    TRtfPictureLimits limits_;
    Kind kind_ = Unknown;
    QByteArray data_;
    int nibble_ = -1; // high half of a byte whose low half is still to come
    bool tooBig_ = false;
    int goalW_ = 0, goalH_ = 0; // \picwgoal, \pichgoal in twips
    int scaleX_ = 100, scaleY_ = 100;
};
