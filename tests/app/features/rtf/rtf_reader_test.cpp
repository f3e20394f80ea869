// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The reader on RTF as word processors and rich-edit controls write it, and on
// damaged or hostile bytes.
#include "rtf_describe.h"
#include "rtf_reader.h"
#include "rtf_text.h"
#include "rtf_tokenizer.h"
#include "rtf_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// Head of the snippets below: known fonts (f1 Cyrillic, f2 Japanese) and colours.
const char *Head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset204 Times;}"
                   "{\\f2\\fcharset128 Mincho;}}"
                   "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";

// Builds an 8 x 4 picture of one colour, 32 pixels in all, and returns it as an encoded file. The
// expected sizes and the pixel limits in the tests below rest on these two numbers, so a change
// here means changing them as well.
QByteArray Encoded(const char *format, QColor colour = QColor(10, 200, 30)) {
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Snippets may name pictures: %PNG% and %JPEG% become hex data, %PNGBIN% the
// raw PNG bytes after \binN; %PNG2% is a second, different PNG.
QByteArray Expand(QByteArray rtf) {
    // The count after \bin must equal the number of raw bytes that follow, or the reader would
    // take RTF for picture data or picture data for RTF. The one space ends the control word and
    // is not counted.
    rtf.replace("%PNGBIN%",
                "\\bin" + QByteArray::number(Encoded("PNG").size()) + " " + Encoded("PNG"));
    // The closing percent sign belongs to the key, so %PNG% does not match inside %PNG2% or
    // %PNGBIN% and the replacements do not depend on their order.
    rtf.replace("%PNG%", Encoded("PNG").toHex());
    // Only the colour differs: the bytes are those of another picture, while the size stays at 32
    // pixels.
    rtf.replace("%PNG2%", Encoded("PNG", Qt::red).toHex());
    rtf.replace("%JPEG%", Encoded("JPEG").toHex());
    return rtf;
}

// One snippet and what must come out of it. Head leaves its outer group open, so a Body appended
// to it ends with one closing brace more than it opens. In Text a paragraph end is \r, a line
// break \v and a picture U+FFFC. With no Lines only the text is checked.
struct TReadCase {
    const char *Name;
    const char *Body;                // appended to Head, unless it starts with "{\rtf"
    const char *Text;                // expected plain text
    std::vector<const char *> Lines; // lines the description must contain
};

const std::vector<TReadCase> &ReadCases() {
    static const std::vector<TReadCase> cases = {
        {"a group restores formatting",
         "a{\\b b}c}",
         "abc",
         {"  \"a\" font=Arial size=12", "  \"b\" font=Arial size=12 bold",
          "  \"c\" font=Arial size=12"}},
        {"toggles end with a zero parameter",
         "\\b\\i\\ul\\strike x\\b0\\i0\\ulnone\\strike0 y\\uldb z\\ul0 w}",
         "xyzw",
         {"  \"x\" font=Arial size=12 bold italic underline strike", "  \"y\" font=Arial size=12",
          "  \"z\" font=Arial size=12 underline", "  \"w\" font=Arial size=12"}},
        {"font and size in half-points",
         "\\f1\\fs15 a\\f0\\fs48 b}",
         "ab",
         {"  \"a\" font=Times size=7.5", "  \"b\" font=Arial size=24"}},
        {"colours and highlight",
         "\\cf1 r\\cf2 b\\cf0 a{\\highlight2 h}{\\cb1 c}}",
         "rbahc",
         {"  \"r\" font=Arial size=12 fg=#ff0000", "  \"b\" font=Arial size=12 fg=#0000ff",
          "  \"a\" font=Arial size=12", "  \"h\" font=Arial size=12 bg=#0000ff",
          "  \"c\" font=Arial size=12 bg=#ff0000"}},
        {"superscript and subscript",
         "{\\super s}{\\sub b}{\\up6 u}\\nosupersub n}",
         "sbun",
         {"  \"s\" font=Arial size=12 super", "  \"b\" font=Arial size=12 sub",
          "  \"u\" font=Arial size=12 super", "  \"n\" font=Arial size=12"}},
        {"plain resets character formatting",
         "\\b\\i\\fs40\\cf1 a\\plain b}",
         "ab",
         {"  \"b\" font=Arial size=12"}},
        {"unknown starred destinations are skipped",
         "a{\\*\\unknowndest hidden {\\b nested} text}b{\\*\\bkmkstart m}c}",
         "abc",
         {}},
        {"unknown words are ignored, their text kept", "\\madeupword12 a\\nosuch b}", "ab", {}},
        {"info, style sheet and headers are not text",
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\header H}x}",
         "x",
         {}},
        {"paragraph marks; a final \\par adds no empty paragraph", "a\\par b\\par}", "a\rb", {}},
        {"two final marks leave one empty paragraph", "a\\par\\par}", "a\r", {}},
        {"alignment",
         "\\qc c\\par\\qr r\\par\\pard\\qj j\\par\\pard l}",
         "c\rr\rj\rl",
         {"P center left=0", "P right left=0", "P justify left=0", "P left left=0"}},
        {"indents and spacing in twips",
         "\\fi-360\\li720\\ri240\\sb120\\sa240 x}",
         "x",
         {"P left left=48 first=-24 right=16 top=8 bottom=16"}},
        {"line spacing rules",
         "\\sl360\\slmult1 a\\par\\sl-300\\slmult0 b\\par\\sl390\\slmult0 c\\par\\pard d}",
         "a\rb\rc\rd",
         {"P left left=0 first=0 right=0 top=0 bottom=0 lh=1:150",
          "P left left=0 first=0 right=0 top=0 bottom=0 lh=2:20",
          "P left left=0 first=0 right=0 top=0 bottom=0 lh=3:26",
          "P left left=0 first=0 right=0 top=0 bottom=0\n"}},
        {"tabs, tab stops and line breaks",
         "\\tx1440\\tqr\\tx2880 a\\tab b\\line c\\cell d}",
         "a\tb\vc\td",
         {"tab=0@96 tab=1@192", "  \"a<TAB>b<LS>c<TAB>d\" font=Arial size=12"}},
        {"special characters",
         "\\{\\}\\\\\\~\\-\\_\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
         "{}\\\u00a0\u00ad\u2011\u2014\u2013\u2018\u2019\u201c\u201d\u2022",
         {}},
        {"unicode with fallback bytes skipped",
         "\\u8364?\\u-10179?\\u-8704?{\\uc2\\u20013\\'d6\\'d0x}\\uc0\\u1103 y\\uc1\\u1103 abc}",
         "\u20ac\U0001F600\u4e2dx\u044fy\u044fbc",
         {}},
        {"a group ends the fallback", "\\uc3\\u1103{}z}", "\u044fz", {}},
        {"code page from \\ansicpg",
         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\'cf\\'f0\\'e8}",
         "\u041f\u0440\u0438",
         {}},
        {"Windows-1252 when no code page is given", "\\'80\\'e9\\'9f}", "\u20ac\u00e9\u0178", {}},
        {"code page from the font's character set",
         "\\f1\\'cf\\f2\\'82\\'a0\\f0\\'cf}",
         "\u041f\u3042\u00cf",
         {"  \"\u041f\" font=Times size=12", "  \"\u3042\" font=Mincho size=12"}},
        {"\\upr keeps only its Unicode part",
         "{\\upr{ansi}{\\*\\ud{uni\\u1103 ?}}}}",
         "uni\u044f",
         {}},
        {"hyperlink field with its result text",
         "see {\\field{\\*\\fldinst{HYPERLINK \"http://x.org/?a=1\"}}{\\fldrslt{\\ul\\cf2 "
         "link}}} after}",
         "see link after",
         {"  \"link\" font=Arial size=12 underline fg=#0000ff href=http://x.org/?a=1",
          "  \" after\" font=Arial size=12"}},
        {"hyperlink to a bookmark and with escapes",
         "{\\field{\\*\\fldinst HYPERLINK \\\\l \"sec 2\"}{\\fldrslt s}}"
         "{\\field{\\*\\fldinst HYPERLINK \"C:\\\\\\\\dir\\\\\\\\a b.txt\" \\\\o \"tip\"}"
         "{\\fldrslt t}}}",
         "st",
         {"href=#sec 2", "href=C:\\dir\\a b.txt"}},
        {"other fields show their result",
         "p. {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}",
         "p. 3",
         {"  \"p. 3\" font=Arial size=12"}},
        {"\\pn bullets",
         "{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}"
         "\\fi-360\\li720 one\\par{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0"
         "{\\pntxtb\\'b7}}two\\par\\pard three}",
         "one\rtwo\rthree",
         {"P left list=disc/indent:1/start:1 right", "P left left=0 first=0"}},
        {"\\pn numbering",
         "{\\*\\pn\\pnlvlbody\\pnlcrm\\pnstart3{\\pntxta )}}a\\par b\\par\\pard c}",
         "a\rb\rc",
         {"P left list=lower-roman/indent:1/start:3/item:i)",
          "P left list=lower-roman/indent:1/start:3/item:ii)"}},
        {"list table numbering and levels",
         "{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}"
         "{\\levelnumbers;}}{\\listlevel\\levelnfc4\\levelstartat2{\\leveltext\\'02(\\'01;}"
         "{\\levelnumbers\\'02;}}\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7"
         "\\listoverridecount0\\ls1}}"
         "{\\listtext\\'b7\\tab}\\ls1\\ilvl0 a\\par{\\listtext b.\\tab}\\ls1\\ilvl1 b\\par"
         "\\pard mid\\par\\ls1\\ilvl1 c\\par\\pard d}",
         "a\rb\rmid\rc\rd",
         {"P left list=disc/indent:1/start:1 right",
          "P left list=lower-alpha/indent:2/start:2/item:(a", "P left left=0 first=0",
          "P left list=lower-alpha/indent:2/start:2/item:(b"}},
        {"PNG picture with its shown size",
         "a{\\*\\shppict{\\pict\\pngblip\\picw8\\pich4\\picwgoal600\\pichgoal300 %PNG%}}"
         "{\\nonshppict{\\pict\\wmetafile8\\picw8\\pich4 0102030405}}b}",
         "a\ufffcb",
         {"  IMAGE shown=40x20 pixels=8x4"}},
        {"scaled JPEG picture",
         "{\\pict\\jpegblip\\picscalex50\\picscaley200 %JPEG%}}",
         "\ufffc",
         {"  IMAGE shown=4x8 pixels=8x4"}},
        {"binary picture data",
         "{\\pict\\pngblip %PNGBIN%}x}",
         "\ufffcx",
         {"  IMAGE shown=8x4 pixels=8x4"}},
        {"other picture kinds are skipped",
         "a{\\pict\\wmetafile8 0102030405}{\\pict\\emfblip 0a0b}b}",
         "ab",
         {}},
        {"binary data outside a picture is skipped whole", "a\\bin4 {}}xb}", "ab", {}},
        {"the default font comes from \\deff",
         "{\\rtf1\\deff1{\\fonttbl{\\f0 A;}{\\f1 B;}}x}",
         "x",
         {"  \"x\" font=B size=12"}},
    };
    return cases;
}

// The parameter is an index into ReadCases(), which ReadCaseName turns into a readable test name.
class RtfRead : public ::testing::TestWithParam<size_t> {};

// Reads one snippet into an empty document, compares the whole plain text, then looks for the
// expected lines in the description of the formatting.
TEST_P(RtfRead, TextAndFormatting) {
    const TReadCase &c = ReadCases()[GetParam()];
    QByteArray rtf = c.Body;
    // A body with its own {\rtf is a complete document. The cases that set a code page or a
    // default font need this, since Head already has a header of its own.
    if (!rtf.startsWith("{\\rtf")) rtf = Head + rtf;
    QTextDocument doc;
    TRtfReader reader;
    ASSERT_TRUE(reader.Read(Expand(rtf), &doc)) << reader.ErrorText().toStdString();
    EXPECT_EQ(TRtfText::PlainText(doc).toStdString(), std::string(c.Text));
    // An expected line may end in \n to say that nothing follows on that line, as the line spacing
    // case does to show that \pard removed the line height. The newline added here lets such a
    // line match at the very end too.
    const std::string description = DescribeDocument(doc).toStdString() + "\n";
    // Each line is searched for as a substring of the whole description, so an expectation may be
    // just the start or the middle of a line, and the order of the lines is not checked.
    for (const char *line : c.Lines)
        EXPECT_NE(description.find(line), std::string::npos) << "missing: " << line << "\nin:\n"
                                                             << description;
}

// GoogleTest takes only ASCII letters, digits and underscores in a parameter's name, so "\pn
// bullets" becomes "_pn_bullets". Two case names must still differ after this replacement.
std::string ReadCaseName(const ::testing::TestParamInfo<size_t> &info) {
    std::string name = ReadCases()[info.param].Name;
    // The cast below is needed because isalnum is undefined for negative values, which a plain
    // char can hold.
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// Range leaves out its end, so the indices run from 0 to size - 1 and a new row in ReadCases()
// becomes a test without further changes.
INSTANTIATE_TEST_SUITE_P(Snippets, RtfRead, ::testing::Range<size_t>(0, ReadCases().size()),
                         ReadCaseName);

// The same reader and document serve both inputs: a second Read replaces the text of the first and
// does not add to it.
TEST(RtfReadDamaged, UnbalancedBracesEndTheDocument) {
    QTextDocument doc;
    TRtfReader reader;
    // The first closing brace ends the document group. The two braces and the letter after it are
    // ignored and do not count as damage.
    EXPECT_TRUE(reader.Read("{\\rtf1 a}}} b", &doc));
    EXPECT_EQ(doc.toPlainText(), "a");

    // Ending inside a group is damage, but what came before is kept.
    EXPECT_FALSE(reader.Read("{\\rtf1 x{\\b bold", &doc));
    EXPECT_FALSE(reader.ErrorText().isEmpty());
    EXPECT_EQ(doc.toPlainText(), "xbold");
    // The quotes around the word show that it is a run of its own, so the formatting change before
    // the break took effect as well.
    EXPECT_NE(DescribeDocument(doc).indexOf("\"bold\" font="), -1);
}

// The input stops one letter short of the {\rtf mark. A refused input still empties the document,
// so the old text does not stay behind as if it had been loaded.
TEST(RtfReadDamaged, NotRtfIsRefused) {
    QTextDocument doc;
    doc.setPlainText("old");
    TRtfReader reader;
    EXPECT_FALSE(reader.Read("{\\rt", &doc));
    EXPECT_TRUE(doc.isEmpty());
}

// Inputs built to exhaust time or memory, and broken escapes; each must load
// quickly with what the reader makes of it.
TEST(RtfReadDamaged, HostileInputsLoad) {
    // Rtf is a QByteArray and not a C string because some inputs are built by repetition and one
    // holds a zero byte.
    struct THostile {
        const char *Name;
        QByteArray Rtf;
        const char *Text; // expected plain text, or null when any will do
    };
    // Text nested too deeply is dropped, but the depth is still counted: after 300 opening and 300
    // closing braces the x is gone and the y is back at the outer level. A \bin count past the end
    // swallows the rest, a negative one skips nothing. A surrogate without its partner becomes
    // U+FFFD. The length 33 is given by hand because the literal holds a zero byte, where a
    // conversion from a C string would stop; it must follow any change to that snippet.
    const std::vector<THostile> cases = {
        {"deep nesting", "{\\rtf1 a" + QByteArray(2000000, '{') + "b" + QByteArray(10, '}'), "a"},
        {"nesting that comes back",
         "{\\rtf1 " + QByteArray(300, '{') + "x" + QByteArray(300, '}') + "y}", "y"},
        {"binary count past the end", "{\\rtf1 a\\bin999999999 xyz}", "a"},
        {"negative binary count", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"huge parameters", "{\\rtf1\\uc99999999999 \\u99999999999 a\\u-99999999 b\\fs-5 c}",
         nullptr},
        {"broken hex escape", "{\\rtf1 a\\'zz b\\'4}", "azz b4"},
        {"backslash at the end", "{\\rtf1 a\\", "a"},
        {"very long control word", "{\\rtf1 \\" + QByteArray(100000, 'x') + " a}", nullptr},
        {"lone surrogates", "{\\rtf1 \\u-10179?a\\u-8704?b}", "\ufffda\ufffdb"},
        {"controls in text", QByteArray("{\\rtf1\\uc0 a\x01\x00\x7f\\u0 \\u10 \\u8233 b}", 33),
         "ab"},
        {"hex picture without kind", "{\\rtf1 {\\pict 0102}x}", "x"},
        {"broken PNG data", "{\\rtf1 {\\pict\\pngblip 89504e470d0a1a0a0000}x}", "x"},
        {"nested pictures", "{\\rtf1 {\\pict\\pngblip{\\pict\\pngblip 00}}x}", "x"},
        {"unclosed field", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"a", ""},
        {"result without instruction", "{\\rtf1 {\\fldrslt r}}", "r"},
        {"list reference without table", "{\\rtf1 \\ls5\\ilvl99 a\\par\\ilvl-3 b}", "a\rb"},
    };
    for (const THostile &c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument doc;
        TRtfReader reader;
        QElapsedTimer timer;
        timer.start();
        // The result is not checked, since the list mixes inputs that count as damaged with others
        // that do not. What matters is the time taken and the text left in the document.
        reader.Read(c.Rtf, &doc);
        // Five seconds is far above what a normal read needs; the bound is there to catch time
        // that explodes with the input, not to measure speed.
        EXPECT_LT(timer.elapsed(), 5000);
        const QString text = TRtfText::PlainText(doc);
        // Without an expected text the case still has to meet the time bound and survive the write
        // and read below.
        if (c.Text) {
            EXPECT_EQ(text.toStdString(), std::string(c.Text));
        }
        // Whatever was read can be written and read again to the same text.
        QTextDocument again;
        TRtfReader().Read(TRtfWriter::Write(doc), &again);
        EXPECT_EQ(TRtfText::PlainText(again), text);
    }
}

// Reads the same input under different limits. A picture over a limit leaves no mark in the text,
// and the text around it is kept.
TEST(RtfReadDamaged, PictureLimitsAreKept) {
    const QByteArray rtf = Expand("{\\rtf1 {\\pict\\pngblip %PNG%}x}");
    QTextDocument doc;
    TRtfReadLimits small;
    // A PNG's signature and header chunk alone take more than 16 bytes, so this limit refuses any
    // PNG.
    small.MaxPictureBytes = 16;
    TRtfReader(small).Read(rtf, &doc);
    EXPECT_EQ(TRtfText::PlainText(doc), "x");
    TRtfReadLimits fewPixels;
    fewPixels.MaxPicturePixels = 31; // the picture has 32
    TRtfReader(fewPixels).Read(rtf, &doc);
    EXPECT_EQ(TRtfText::PlainText(doc), "x");
    // With the default limits the same bytes do give a picture, which shows that the limits caused
    // its absence above.
    TRtfReader().Read(rtf, &doc);
    EXPECT_EQ(TRtfText::PlainText(doc), QString(QChar(0xFFFC)) + "x");

    // All pictures together stay within a budget; a repeated picture is decoded
    // and stored once and costs nothing more.
    const QString pic(QChar(0xFFFC));
    TRtfReadLimits budget;
    // The first picture uses 32 of the 40 pixels and its repeat uses none. The second colour would
    // bring the sum to 64, so it is dropped, while the a and b around it stay.
    budget.MaxDocumentPixels = 40; // room for one 8 x 4 picture
    TRtfReader(budget).Read(
        Expand("{\\rtf1 {\\pict\\pngblip %PNG%}{\\pict\\pngblip %PNG%}a{\\pict\\pngblip "
               "%PNG2%}b}"),
        &doc);
    EXPECT_EQ(TRtfText::PlainText(doc), pic + pic + "ab");
}

// No particular text is expected of random input, only that writing what was read and reading it
// again gives the same text.
TEST(RtfReadDamaged, RandomBytesAfterTheMark) {
    // The fixed seed makes every run use the same 300 inputs, so a failure can be repeated; the
    // message also gives the input in hex.
    QRandomGenerator rng(12345);
    for (int i = 0; i < 300; ++i) {
        QByteArray rtf = "{\\rtf1 ";
        // The upper bound is exclusive: 1 to 2999 bytes follow the mark.
        const int n = int(rng.bounded(1, 3000));
        // Mostly RTF's own special bytes, so the parser's paths are taken.
        static const char alphabet[] = "{}\\'*0123456789abcfu -;\"\r\nxbinpardlsq";
        // About one byte in four is any value at all, the others come from the alphabet. The - 1
        // keeps the literal's terminating zero out of the choice.
        for (int k = 0; k < n; ++k)
            rtf.append(rng.bounded(4) == 0 ? char(rng.bounded(256))
                                           : alphabet[rng.bounded(int(sizeof alphabet) - 1)]);
        QTextDocument doc;
        TRtfReader().Read(rtf, &doc);
        QTextDocument again;
        TRtfReader().Read(TRtfWriter::Write(doc), &again);
        ASSERT_EQ(TRtfText::PlainText(again), TRtfText::PlainText(doc))
            << rtf.toHex().toStdString();
    }
}

} // namespace

// RTF tab stops count from the margin: in a hanging-indent bullet the text
// after the tab starts where the wrapped lines do.
TEST(RtfReadLayout, HangingIndentTabLinesUpWithTheMargin) {
    QTextDocument doc;
    // Without the document's own margin, x positions can be compared directly with the indents
    // from the RTF.
    doc.setDocumentMargin(0);
    doc.setTextWidth(400);
    ASSERT_TRUE(
        TRtfReader().Read("{\\rtf1\\ansi\\pard\\fi-240\\li480\\tx480 x\\tab Text\\par}", &doc));
    QTextBlock block = doc.firstBlock();
    doc.documentLayout(); // lays the block out
    QTextLine line = block.layout()->lineAt(0);
    // Position 2 is the T after the x and the tab. The first line starts at 480 - 240 = 240 twips,
    // or 16 pixels, and the tab moves on to the stop at 480 twips, or 32 pixels.
    EXPECT_DOUBLE_EQ(480.0 / 15, line.cursorToX(2));
    EXPECT_DOUBLE_EQ(480.0 / 15, block.blockFormat().leftMargin());
    // Written back, the stop is where it was read.
    EXPECT_TRUE(TRtfWriter::Write(doc).contains("\\tx480"));
}

// A run of text ends at the first group mark, control mark or line end (or
// with the input), and is plain when every byte before that is printable
// ASCII; the same wherever the end or the odd byte falls in the scanner's
// sixteen-byte steps.
TEST(RtfTokenizer, TextRunsEndAndArePlainAtEveryOffset) {
    // With a stop, the input is 48 bytes long and the stop lies inside it; without one, the input
    // itself ends where the run should.
    for (const char stop : {'{', '}', '\\', '\r', '\n', '\0'}) { // '\0': no stop
        // Lengths 1 to 39 put the end before, on and after the step boundaries at 16 and 32. Zero
        // is left out because there would be no text to return.
        for (qsizetype at = 1; at < 40; ++at) {
            // A control character, a tab, DEL and a byte above 7F: none of them ends a run, but
            // each makes it not plain.
            for (const char odd : {'\x01', '\t', '\x7f', '\xe9'}) {
                // The odd byte goes first, in the middle, last in the run, and just behind the
                // stop, where it must have no effect.
                for (const qsizetype oddAt : {qsizetype(0), at / 2, at - 1, at + 1}) {
                    // Without a stop the input ends after at bytes.
                    QByteArray input(stop ? 48 : at, 'a');
                    if (stop) input[at] = stop;
                    // Without a stop, at + 1 lies outside the input and nothing is placed. The
                    // second condition keeps the odd byte from overwriting the stop.
                    const bool placed = oddAt < input.size() && oddAt != at;
                    if (placed) input[oddAt] = odd; // every one of them is no printable ASCII
                    const qsizetype end = stop ? at : input.size();
                    TRtfTokenizer tokens(input);
                    const TRtfToken t = tokens.Next();
                    ASSERT_EQ(TRtfTokenKind::Text, t.Kind) << int(stop) << " " << at;
                    EXPECT_EQ(end, t.Data.size()) << int(stop) << " " << at;
                    // With a stop at 16, an odd byte at 15 makes the run not plain, while one at
                    // 17 is beyond the end and leaves it plain.
                    EXPECT_EQ(!(placed && oddAt < end), t.Plain)
                        << int(stop) << " " << at << " odd " << int(odd) << " at " << oddAt;
                }
            }
        }
    }
}
