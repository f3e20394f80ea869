// Replays the inputs kept in fuzz/corpus/rtf (seeds, and any input that once
// made the fuzz target fail) with the fuzz target's own checks.
#include "rtf_reader.h"
#include "rtf_text.h"
#include "rtf_writer.h"

#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

TEST(RtfFuzzCorpus, EveryKeptInputReadsWritesAndReadsBack) {
    const QDir dir(QStringLiteral(RTF_FUZZ_CORPUS_DIR));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty()) GTEST_SKIP() << "no inputs in " << RTF_FUZZ_CORPUS_DIR;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray input = f.readAll();
        QTextDocument doc;
        if (TRtfReader::IsRtf(input))
            TRtfText::Load(input, &doc);
        else
            TRtfReader().Read("{\\rtf1 " + input, &doc);
        QTextDocument again;
        TRtfReader reader;
        ASSERT_TRUE(reader.Read(TRtfWriter::Write(doc), &again));
        EXPECT_EQ(TRtfText::PlainText(again), TRtfText::PlainText(doc));
    }
}

} // namespace
