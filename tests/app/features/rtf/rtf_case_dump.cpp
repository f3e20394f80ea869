// rtf_case_dump DIR       writes each round-trip case as DIR/NN.rtf with our
//                         plain text of it as DIR/NN.txt (UTF-8, "\n" for "\r").
// rtf_case_dump --text F  prints our plain text of the RTF file F the same way.
#include "rtf_cases.h"
#include "rtf_text.h"
#include "rtf_writer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>

namespace {

QByteArray TextOf(const QTextDocument &doc) {
    QString text = TRtfText::PlainText(doc);
    text.replace(u'\r', u'\n');
    text.replace(u'\v', u'\n');
    return text.toUtf8() + "\n";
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
        if (!Save(base + ".rtf", TRtfWriter::Write(doc)) || !Save(base + ".txt", TextOf(doc)) ||
            !Save(base + ".name", QByteArray(c.Name) + "\n")) {
            fprintf(stderr, "cannot write into %s\n", qPrintable(args[1]));
            return 2;
        }
    }
    return 0;
}
