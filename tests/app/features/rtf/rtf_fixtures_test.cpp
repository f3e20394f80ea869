// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// RTF written by a real word processor (LibreOffice Writer 7.4 from Debian,
// documents saved as "Rich Text Format"): the reader gets the text and the
// formatting its author gave it.
#include "rtf_describe.h"
#include "rtf_reader.h"
#include "rtf_text.h"

#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// One document and what reading it must give. Text uses the separators of TRtfText::PlainText: \r
// between paragraphs, \v for a line break and U+FFFC where a picture stands.
struct TFixture {
    const char *File;
    const char *Text;                // expected plain text
    std::vector<const char *> Lines; // lines the description must contain
};

// GoogleTest finds this overload by its argument type and shows the file name for a failing case
// instead of the struct's raw bytes. For that it has to be in the same namespace as TFixture.
void PrintTo(const TFixture &f, std::ostream *os) {
    *os << f.File;
}

class RtfFixture : public ::testing::TestWithParam<TFixture> {};

// Reads the file once and checks it twice: the plain text as a whole, the formatting by chosen
// lines of DescribeDocument.
TEST_P(RtfFixture, ReadsTextAndFormatting) {
    const TFixture &f = GetParam();
    QFile file(QStringLiteral(RTF_FIXTURES_DIR "/") + f.File);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.File;
    QTextDocument doc;
    TRtfReader reader;
    // ASSERT ends the test here, as comparing a document that wasn't read would only add noise.
    ASSERT_TRUE(reader.Read(file.readAll(), &doc)) << reader.ErrorText().toStdString();
    EXPECT_EQ(TRtfText::PlainText(doc).toStdString(), std::string(f.Text));
    const std::string description = DescribeDocument(doc).toStdString() + "\n";
    // This is a plain substring search, so neither the order nor the number of occurrences is
    // checked. The closing \n of an entry matters: with it, "size=12" doesn't match a run that is
    // also bold. Entries with a line break inside tie a paragraph's format to the text that
    // follows it. EXPECT lets the loop go on and report each line that isn't found.
    for (const char *line : f.Lines)
        EXPECT_NE(description.find(line), std::string::npos) << "missing: " << line << "\nin:\n"
                                                             << description;
}

// Positions are in pixels at 96 to the inch, so a tab at 3 inches is 288. In the list document
// "four" shows start:4 beside item:I. because the start number is reported apart from Qt's own
// item text. The last entry has no lines, so only its text is compared.
INSTANTIATE_TEST_SUITE_P(
    LibreOffice, RtfFixture,
    ::testing::Values(
        TFixture{"libreoffice_formatting.rtf",
                 "Plain bold italic underline strike\rmono big small red marked x2 H2O\rcentred\r"
                 "right\rjustified\rhanging indent\rspaced\rone and a half\rdouble\rexactly\r"
                 "at least\rname\tvalue\vnext line",
                 {"  \"bold\" font=Liberation Sans size=12 bold\n",
                  "  \"italic\" font=Liberation Sans size=12 italic\n",
                  "  \"underline\" font=Liberation Sans size=12 underline\n",
                  "  \"strike\" font=Liberation Sans size=12 strike\n",
                  "  \"mono\" font=Liberation Mono size=12\n",
                  "  \"big\" font=Liberation Sans size=18\n",
                  "  \"small\" font=Liberation Sans size=7.5\n",
                  "  \"red\" font=Liberation Sans size=12 fg=#c00000\n",
                  "  \"marked\" font=Liberation Sans size=12 bg=#ffff00\n",
                  "  \"2\" font=Liberation Sans size=12 super\n",
                  "  \"2\" font=Liberation Sans size=12 sub\n",
                  "P center left=0 first=0 right=0 top=0 bottom=0\n  \"centred\"",
                  "P right left=0 first=0 right=0 top=0 bottom=0\n  \"right\"",
                  "P justify left=0 first=0 right=0 top=0 bottom=0\n  \"justified\"",
                  // 1in left, 0.5in right, -0.5in first line: 96, 48 and -48 pixels
                  "P left left=96 first=-48 right=48 top=0 bottom=0\n  \"hanging indent\"",
                  "P left left=0 first=0 right=0 top=24 bottom=12\n  \"spaced\"",
                  "lh=1:150\n  \"one and a half\"", "lh=1:200\n  \"double\"",
                  "lh=2:24\n  \"exactly\"", "lh=3:48\n  \"at least\"", "tab=0@96 tab=1@288\n"}},
        TFixture{"libreoffice_lists.rtf",
                 "Shopping:\rmilk\rbread\rrye\rwheat\rSteps:\rfirst\rsecond\rdetail\rthird\r"
                 "four\rfive\rEnd.",
                 {"list=disc/indent:1/start:1 right=0 top=0 bottom=0\n  \"milk\"",
                  "list=disc/indent:1/start:1 right=0 top=0 bottom=0\n  \"bread\"",
                  "list=circle/indent:2/start:1 right=0 top=0 bottom=0\n  \"rye\"",
                  "list=decimal/indent:1/start:1/item:1. right=0 top=0 bottom=0\n  \"first\"",
                  "list=decimal/indent:1/start:1/item:2. right=0 top=0 bottom=0\n  \"second\"",
                  "list=lower-alpha/indent:2/start:1/item:a) right=0 top=0 bottom=0\n  "
                  "\"detail\"",
                  // the outer list goes on after the nested one
                  "list=decimal/indent:1/start:1/item:3. right=0 top=0 bottom=0\n  \"third\"",
                  "list=upper-roman/indent:1/start:4/item:I. right=0 top=0 bottom=0\n  \"four\"",
                  "P left left=0 first=0 right=0 top=0 bottom=0\n  \"End.\""}},
        TFixture{"libreoffice_link_picture.rtf",
                 "Visit the example site today.\rPicture: \ufffc end",
                 {"  \"the example site\" font=Liberation Sans size=12 underline fg=#000080 "
                  "href=https://example.org/path?q=1\n",
                  "  \" today.\" font=Liberation Sans size=12\n",
                  // 16 x 8 pixels shown at 1 x 0.5 inch
                  "  IMAGE shown=96x48 pixels=16x8 "}},
        TFixture{"libreoffice_unicode.rtf",
                 "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac "
                 "\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430 "
                 "\u4e2d\u6587\u5b57 \u65e5\u672c\u8a9e\r"
                 "\u05e2\u05d1\u05e8\u05d9\u05ea \u20ac \u2122 \u201cquotes\u201d \u2013 "
                 "\u2014 \U0001F600",
                 {}}),
    [](const ::testing::TestParamInfo<TFixture> &info) {
        std::string name = info.param.File;
        // GoogleTest allows only ASCII letters, digits and underscores in these names, so
        // libreoffice_lists.rtf becomes libreoffice_lists_rtf. Names must also be unique, so two
        // files can't differ in punctuation alone. The cast is needed because isalnum is undefined
        // for negative char values.
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

} // namespace
