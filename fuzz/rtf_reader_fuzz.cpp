// Runs the RTF reader on arbitrary bytes, writes what it read and reads that
// again: nothing may crash, and the second reading must give the same text.
#include "rtf_reader.h"
#include "rtf_text.h"
#include "rtf_writer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "rtf_reader_fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument doc;
    if (TRtfReader::IsRtf(input)) {
        TRtfText::Load(input, &doc);
    } else {
        // Most inputs are read as RTF all the same, behind the mark.
        TRtfText::DecodePlainText(input);
        TRtfReader().Read(QByteArray("{\\rtf1 ") + input.toByteArray(), &doc);
    }
    const QByteArray rtf = TRtfWriter::Write(doc);
    QTextDocument again;
    if (!TRtfReader().Read(rtf, &again)) {
        fprintf(stderr, "the writer's output did not read back cleanly\n");
        abort();
    }
    if (TRtfText::PlainText(again) != TRtfText::PlainText(doc)) {
        fprintf(stderr, "text changed on writing and reading again\n");
        abort();
    }
    return 0;
}
