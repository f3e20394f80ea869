// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a document and reading it back gives the same text and formatting.
#include "rtf_cases.h"
#include "rtf_describe.h"
#include "rtf_reader.h"
#include "rtf_text.h"
#include "rtf_writer.h"

#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

class RtfRoundTrip : public ::testing::TestWithParam<size_t> {};

// RTF is 7-bit text with balanced groups; a word processor rejects anything else.
void ExpectWellFormed(const QByteArray &rtf) {
    ASSERT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(rtf[i]);
        ASSERT_LT(c, 0x80) << "non-ASCII byte at " << i;
        if (c == '\\') {
            ++i; // an escaped brace or backslash
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}') --depth;
        ASSERT_GE(depth, 0) << "group closed twice at " << i;
        if (depth == 0) {
            ASSERT_EQ(rtf.mid(i + 1).trimmed(), QByteArray()) << "text after the document";
        }
    }
    ASSERT_EQ(depth, 0);
}

TEST_P(RtfRoundTrip, WriteThenReadKeepsTextAndFormatting) {
    const TRtfCase &c = RtfRoundTripCases()[GetParam()];
    QTextDocument original;
    c.Build(original);
    const QByteArray rtf = TRtfWriter::Write(original);
    ExpectWellFormed(rtf);

    QTextDocument copy;
    TRtfReader reader;
    ASSERT_TRUE(reader.Read(rtf, &copy)) << reader.ErrorText().toStdString();
    EXPECT_EQ(DescribeDocument(copy).toStdString(), DescribeDocument(original).toStdString())
        << rtf.toStdString();
    EXPECT_EQ(TRtfText::PlainText(copy), TRtfText::PlainText(original));

    // A second pass changes nothing: the writer's output is stable.
    EXPECT_EQ(TRtfWriter::Write(copy), rtf);

    // Written in steps of one block each (no time allowed), the same bytes.
    TRtfSteppedWriter stepped(original);
    int steps = 1;
    while (!stepped.Step(0))
        ASSERT_LT(++steps, 100000);
    EXPECT_EQ(rtf, stepped.Result());
    EXPECT_GE(steps, original.blockCount());
}

std::string CaseName(const ::testing::TestParamInfo<size_t> &info) {
    std::string name = RtfRoundTripCases()[info.param].Name;
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfRoundTrip,
                         ::testing::Range<size_t>(0, RtfRoundTripCases().size()), CaseName);

} // namespace
