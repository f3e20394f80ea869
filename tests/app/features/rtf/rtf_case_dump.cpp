// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rtf_case_dump DIR       writes each round-trip case as DIR/NN.rtf, its name as
//                         DIR/NN.name and as DIR/NN.expected the text a word
//                         processor should show for it (below).
// rtf_case_dump --text F  prints that text for the RTF file F, as our reader reads it.
//
// The text is our plain-text extraction (TRtfText::PlainText) in UTF-8 with
// "\n" for paragraph ends and line breaks, pictures left out, and each list
// item preceded by its label ("1.", "b)", "*" for any bullet) and a space, as
// word processors show lists in their own text export.
#include "rtf_cases.h"
#include "rtf_reader.h"
#include "rtf_text.h"
#include "rtf_writer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cstdio>

namespace {

QString Roman(int n) {
    static const std::pair<int, const char *> parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    for (const auto &[value, text] : parts)
        for (; n >= value; n -= value)
            out += QLatin1String(text);
    return out;
}

QString Alpha(int n) {
    QString out;
    for (; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'a' + (n - 1) % 26));
    return out;
}

// The label of a list item, counting from the list's own start number.
QString Label(const QTextBlock &block) {
    const QTextList *list = block.textList();
    const QTextListFormat f = list->format();
    const int n = RtfListStart(f) + list->itemNumber(block);
    QString number;
    switch (f.style()) {
    case QTextListFormat::ListDecimal:
        number = QString::number(n);
        break;
    case QTextListFormat::ListLowerAlpha:
        number = Alpha(n);
        break;
    case QTextListFormat::ListUpperAlpha:
        number = Alpha(n).toUpper();
        break;
    case QTextListFormat::ListLowerRoman:
        number = Roman(n);
        break;
    case QTextListFormat::ListUpperRoman:
        number = Roman(n).toUpper();
        break;
    default:
        return QStringLiteral("*");
    }
    const QString suffix =
        f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral(".");
    return f.numberPrefix() + number + suffix;
}

QByteArray TextOf(const QTextDocument &doc) {
    // Paragraph by paragraph the same text as TRtfText::PlainText.
    const QStringList paragraphs = TRtfText::PlainText(doc).split(u'\r');
    QString out;
    int i = 0;
    for (QTextBlock b = doc.begin(); b.isValid() && i < paragraphs.size(); b = b.next(), ++i) {
        if (b.textList()) out += Label(b) + u' ';
        QString text = paragraphs[i];
        text.replace(u'\v', u'\n');
        text.remove(QChar(QChar::ObjectReplacementCharacter));
        out += text + u'\n';
    }
    return out.toUtf8();
}

bool Save(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--text") {
        QFile f(args[2]);
        if (!f.open(QIODevice::ReadOnly)) {
            fprintf(stderr, "cannot read %s\n", qPrintable(args[2]));
            return 2;
        }
        QTextDocument doc;
        TRtfText::Load(f.readAll(), &doc);
        const QByteArray text = TextOf(doc);
        fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    if (args.size() != 2) {
        fprintf(stderr, "usage: rtf_case_dump DIR | rtf_case_dump --text FILE\n");
        return 2;
    }
    const QDir dir(args[1]);
    int n = 0;
    for (const TRtfCase &c : RtfRoundTripCases()) {
        QTextDocument doc;
        c.Build(doc);
        const QString base = dir.filePath(QString::asprintf("%02d", n++));
        if (!Save(base + ".rtf", TRtfWriter::Write(doc)) ||
            !Save(base + ".expected", TextOf(doc)) ||
            !Save(base + ".name", QByteArray(c.Name) + "\n")) {
            fprintf(stderr, "cannot write into %s\n", qPrintable(args[1]));
            return 2;
        }
    }
    return 0;
}
