// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_describe.h"

#include "rtf_reader.h"

#include <QCryptographicHash>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>

namespace {

// Six significant digits drop the rounding noise of unit conversions: 47.9999999 and 48 both print
// as 48.
QString Num(qreal v) {
    return QString::number(v, 'g', 6);
}

QString ListStyle(QTextListFormat::Style s) {
    switch (s) {
    case QTextListFormat::ListDisc:
        return "disc";
    case QTextListFormat::ListCircle:
        return "circle";
    case QTextListFormat::ListSquare:
        return "square";
    case QTextListFormat::ListDecimal:
        return "decimal";
    case QTextListFormat::ListLowerAlpha:
        return "lower-alpha";
    case QTextListFormat::ListUpperAlpha:
        return "upper-alpha";
    case QTextListFormat::ListLowerRoman:
        return "lower-roman";
    case QTextListFormat::ListUpperRoman:
        return "upper-roman";
    default:
        return "other";
    }
}

QString DescribeBlock(const QTextBlock &b) {
    const QTextBlockFormat f = b.blockFormat();
    QString s = "P";
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    s += a & Qt::AlignHCenter   ? " center"
         : a & Qt::AlignJustify ? " justify"
         : a & Qt::AlignRight   ? " right"
                                : " left";
    // A list paragraph shows its list's style, indent and start in place of its own left margin
    // and first-line indent, so differences in those two don't appear for it.
    if (QTextList *list = b.textList()) {
        s += " list=" + ListStyle(list->format().style()) +
             "/indent:" + QString::number(list->format().indent()) +
             "/start:" + QString::number(RtfListStart(list->format()));
        // Qt numbers the styles downwards from ListDisc = -1, with ListDecimal = -4 and the letter
        // and Roman styles below it, so this comparison picks out the numbered ones.
        if (list->format().style() <= QTextListFormat::ListDecimal)
            s += "/item:" + list->itemText(b); // bullets have no item text of their own
    } else {
        s += " left=" + Num(f.leftMargin()) + " first=" + Num(f.textIndent());
    }
    s += " right=" + Num(f.rightMargin()) + " top=" + Num(f.topMargin()) +
         " bottom=" + Num(f.bottomMargin());
    // Single spacing prints nothing. Otherwise the type's number comes first, since the value is a
    // percentage for type 1 and pixels for 2 and 3: 1:150 is one and a half lines.
    if (f.lineHeightType() != QTextBlockFormat::SingleHeight)
        s += " lh=" + QString::number(f.lineHeightType()) + ":" + Num(f.lineHeight());
    if (f.layoutDirection() == Qt::RightToLeft) s += " rtl";
    for (const QTextOption::Tab &t : f.tabPositions())
        s += " tab=" + QString::number(t.type) + "@" + Num(t.position);
    return s;
}

QString DescribeChar(const QTextCharFormat &f, const QFont &def) {
    const QStringList fams = f.fontFamilies().toStringList();
    QString s = "font=" + (fams.isEmpty() ? def.family() : fams.first());
    // An unset size reads as 0, hence the check before falling back to the default font.
    s += " size=" +
         Num(f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : def.pointSizeF());
    const int weight = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : def.weight();
    // Weights are reduced to bold or not, so 600 and 700 compare equal.
    if (weight > QFont::Medium) s += " bold";
    if (f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : def.italic()) s += " italic";
    if (f.fontUnderline()) s += " underline";
    if (f.fontStrikeOut()) s += " strike";
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) s += " super";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) s += " sub";
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        s += " fg=" + f.foreground().color().name();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        s += " bg=" + f.background().color().name();
    if (f.isAnchor() && !f.anchorHref().isEmpty()) s += " href=" + f.anchorHref();
    return s;
}

QString DescribeImage(const QTextDocument &doc, const QTextImageFormat &f) {
    // The name only serves to find the resource and stays out of the result, so the same picture
    // stored under another name compares equal.
    const QVariant v = doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
    QImage img =
        v.typeId() == QMetaType::QPixmap ? v.value<QPixmap>().toImage() : v.value<QImage>();
    QString s = "IMAGE shown=" + Num(f.width()) + "x" + Num(f.height());
    if (img.isNull()) return s + " missing";
    // One fixed pixel format makes the hash independent of how the image was stored, and gives the
    // 4 bytes per pixel used below: a row of 40 pixels adds 160 bytes.
    img = img.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int y = 0; y < img.height(); ++y)
        h.addData(
            QByteArrayView(reinterpret_cast<const char *>(img.constScanLine(y)), img.width() * 4));
    return s + " pixels=" + QString::number(img.width()) + "x" + QString::number(img.height()) +
           " sha1=" + QString::fromLatin1(h.result().toHex().left(12));
}

} // namespace

QString DescribeDocument(const QTextDocument &doc) {
    QString out;
    const QFont def = doc.defaultFont();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out += DescribeBlock(b) + "\n";
        QString runText, runFormat;
        // Writes out the pending run with the format it was gathered under. It does nothing when
        // no text is pending, so an empty paragraph yields just its P line.
        auto flush = [&] {
            if (!runText.isEmpty()) out += "  \"" + runText + "\" " + runFormat + "\n";
            runText.clear();
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat()) {
                flush();
                // Equal neighbouring pictures can share one fragment, with one replacement
                // character for each, so a line is written per character.
                for (int i = 0; i < frag.text().size(); ++i)
                    out += "  " + DescribeImage(doc, f.toImageFormat()) +
                           (f.isAnchor() ? " href=" + f.anchorHref() : QString()) + "\n";
                continue;
            }
            const QString d = DescribeChar(f, def);
            // The pending text must go out before runFormat changes, since flush reads it.
            if (d != runFormat) flush();
            runFormat = d;
            QString t = frag.text();
            // Line breaks and tabs become visible marks, which also keeps a run on one line of the
            // description.
            t.replace(QChar(QChar::LineSeparator), "<LS>");
            t.replace('\t', "<TAB>");
            runText += t;
        }
        // The paragraph's last run has no format change after it to push it out.
        flush();
    }
    return out;
}
