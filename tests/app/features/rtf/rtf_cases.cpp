// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_cases.h"

#include "rtf_reader.h"

#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>

namespace {

// The base format that Text and Run both insert with. It names a family and a point size outright,
// so that the text of a case doesn't depend on the default font of the document it is built in.
QTextCharFormat Plain() {
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("DejaVu Sans")});
    f.setFontPointSize(12);
    return f;
}

// Appends one run to the cursor's paragraph.
void Run(QTextCursor &c, const QString &text, const std::function<void(QTextCharFormat &)> &set) {
    // set receives the base format and changes only what the run is about: a bold run still
    // carries the same family and 12 points.
    QTextCharFormat f = Plain();
    set(f);
    c.insertText(text, f);
}

void Text(QTextCursor &c, const QString &text) {
    c.insertText(text, Plain());
}

// Starts a new paragraph with the given format (the first one reuses the empty block).
void Para(QTextCursor &c, const QTextBlockFormat &f = QTextBlockFormat()) {
    // An empty document already has one block and counts one character, its closing separator.
    // Without this branch a case that starts with Para would gain an empty first paragraph. In the
    // other branch f replaces the block format instead of inheriting the previous one, so a bare
    // Para(c) also ends a list and drops indents and alignment.
    if (c.document()->characterCount() <= 1 && c.block() == c.document()->begin() &&
        c.block().length() <= 1)
        c.setBlockFormat(f);
    else
        c.insertBlock(f, Plain());
}

QTextBlockFormat Block(const std::function<void(QTextBlockFormat &)> &set) {
    QTextBlockFormat f;
    set(f);
    return f;
}

QImage TestImage() {
    QImage img(40, 30, QImage::Format_ARGB32);
    // Red and green alone tell a pixel's column and row, so a flip or crop changes the image. Red
    // reaches 39 * 6 = 234 and green 29 * 8 = 232; only the blue product can pass 255 and is
    // wrapped. Pixel (10, 20) gets 60, 160, 200. The loop sets every pixel because a QImage made
    // from a size starts with undefined contents.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x * 6, y * 8, (x * y) % 256, 255));
    return img;
}

// The document holds the pixels under name and the image format refers to them by it; w and h are
// the displayed size, independent of the 40 by 30 pixels.
void Picture(QTextCursor &c, const QString &name, qreal w, qreal h) {
    c.document()->addResource(QTextDocument::ImageResource, QUrl(name), TestImage());
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(w);
    f.setHeight(h);
    c.insertImage(f);
}

// A list whose items are the given texts.
void List(QTextCursor &c, QTextListFormat::Style style, int indent, const QStringList &items,
          int start = 1, const QString &suffix = QString()) {
    QTextListFormat lf;
    lf.setStyle(style);
    lf.setIndent(indent);
    RtfSetListStart(lf, start);
    if (!suffix.isEmpty()) lf.setNumberSuffix(suffix);
    QTextList *list = nullptr;
    // Each item gets a paragraph of its own before it joins the list, so text already in the
    // document stays outside. The first item creates the list and the others are added to that
    // same object; a list created per item would number each one as the first. With no items, no
    // list is created.
    for (const QString &item : items) {
        Para(c);
        if (list)
            list->add(c.block());
        else
            list = c.createList(lf);
        Text(c, item);
    }
}

std::vector<TRtfCase> MakeCases() {
    std::vector<TRtfCase> cases;
    // The stored function outlives this call, so it keeps its own copy of build; name is kept as a
    // pointer and must live as long, as a string literal does. rtf_case_dump numbers its files by
    // position here, so a case put in the middle shifts the numbers after it.
    auto add = [&cases](const char *name, std::function<void(QTextCursor &)> build) {
        cases.push_back({name, [build](QTextDocument &doc) {
                             QTextCursor c(&doc);
                             build(c);
                         }});
    };
    add("plain", [](QTextCursor &c) { Text(c, "Hello, world."); });
    add("bold", [](QTextCursor &c) {
        Text(c, "a ");
        Run(c, "bold", [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
        // In RTF one space after a control word only ends that word, so a run that begins with a
        // space shows whether the space survives the change of format.
        Text(c, " word");
    });
    add("italic", [](QTextCursor &c) {
        Run(c, "italic", [](QTextCharFormat &f) { f.setFontItalic(true); });
    });
    add("underline", [](QTextCursor &c) {
        Run(c, "under", [](QTextCharFormat &f) { f.setFontUnderline(true); });
        Text(c, "lined");
    });
    add("strike-out", [](QTextCursor &c) {
        Run(c, "struck", [](QTextCharFormat &f) { f.setFontStrikeOut(true); });
    });
    add("font", [](QTextCursor &c) {
        Run(c, "serif ", [](QTextCharFormat &f) { f.setFontFamilies({"DejaVu Serif"}); });
        Run(c, "mono", [](QTextCharFormat &f) { f.setFontFamilies({"DejaVu Sans Mono"}); });
    });
    add("size", [](QTextCursor &c) {
        // RTF counts font sizes in half points, so 7.5 is the fractional case and becomes 15.
        Run(c, "small ", [](QTextCharFormat &f) { f.setFontPointSize(7.5); });
        Run(c, "big ", [](QTextCharFormat &f) { f.setFontPointSize(36); });
        Text(c, "normal");
    });
    add("colour", [](QTextCursor &c) {
        Run(c, "red ", [](QTextCharFormat &f) { f.setForeground(QColor(200, 10, 20)); });
        Run(c, "blue", [](QTextCharFormat &f) { f.setForeground(QColor(0, 0, 255)); });
    });
    add("highlight", [](QTextCursor &c) {
        Text(c, "a ");
        Run(c, "marked", [](QTextCharFormat &f) { f.setBackground(QColor(255, 255, 0)); });
    });
    add("superscript and subscript", [](QTextCursor &c) {
        Text(c, "E=mc");
        Run(c, "2",
            [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
        Text(c, " H");
        Run(c, "2",
            [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
        Text(c, "O");
    });
    add("alignment", [](QTextCursor &c) {
        Para(c, Block([](QTextBlockFormat &f) { f.setAlignment(Qt::AlignHCenter); }));
        Text(c, "centred");
        Para(c, Block([](QTextBlockFormat &f) { f.setAlignment(Qt::AlignRight); }));
        Text(c, "right");
        Para(c, Block([](QTextBlockFormat &f) { f.setAlignment(Qt::AlignJustify); }));
        Text(c, "justified text that is long enough to wrap somewhere, perhaps");
        Para(c);
        Text(c, "left");
    });
    add("indents", [](QTextCursor &c) {
        // Margins are in pixels. At 96 to the inch a pixel is 15 twips, so these are 720, -360 and
        // 180 twips, and the first line starts 24 pixels in.
        Para(c, Block([](QTextBlockFormat &f) {
                 f.setLeftMargin(48);
                 f.setTextIndent(-24);
                 f.setRightMargin(12);
             }));
        Text(c, "hanging indent");
        Para(c, Block([](QTextBlockFormat &f) { f.setTextIndent(30); }));
        Text(c, "first line indent");
    });
    add("paragraph spacing", [](QTextCursor &c) {
        Para(c, Block([](QTextBlockFormat &f) {
                 f.setTopMargin(8);
                 f.setBottomMargin(16);
             }));
        Text(c, "spaced");
        Para(c);
        Text(c, "plain");
    });
    add("line spacing", [](QTextCursor &c) {
        // What the number means depends on the type: a percentage for ProportionalHeight, pixels
        // for MinimumHeight and FixedHeight.
        Para(c, Block([](QTextBlockFormat &f) {
                 f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
             }));
        Text(c, "one and a half");
        Para(c, Block([](QTextBlockFormat &f) {
                 f.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
             }));
        Text(c, "double");
        Para(c, Block([](QTextBlockFormat &f) {
                 f.setLineHeight(24, QTextBlockFormat::MinimumHeight);
             }));
        Text(c, "at least");
        Para(c, Block([](QTextBlockFormat &f) {
                 f.setLineHeight(20, QTextBlockFormat::FixedHeight);
             }));
        Text(c, "exactly");
    });
    add("tabs and line breaks", [](QTextCursor &c) {
        Para(c, Block([](QTextBlockFormat &f) {
                 f.setTabPositions({QTextOption::Tab(96, QTextOption::LeftTab),
                                    QTextOption::Tab(240, QTextOption::RightTab)});
             }));
        // LineSeparator breaks the line inside the paragraph, whereas insertText would turn a
        // newline into a new block.
        Text(c, QString("name\tvalue\tend") + QChar(QChar::LineSeparator) + "second line");
    });
    add("mixed paragraphs", [](QTextCursor &c) {
        Para(c, Block([](QTextBlockFormat &f) { f.setAlignment(Qt::AlignHCenter); }));
        Run(c, "Title", [](QTextCharFormat &f) {
            f.setFontPointSize(20);
            f.setFontWeight(QFont::Bold);
        });
        Para(c);
        Para(c, Block([](QTextBlockFormat &f) { f.setLeftMargin(24); }));
        Text(c, "Some ");
        Run(c, "bold italic red", [](QTextCharFormat &f) {
            f.setFontWeight(QFont::Bold);
            f.setFontItalic(true);
            f.setForeground(QColor(255, 0, 0));
        });
        // Braces and backslashes are RTF syntax; unescaped, the last word would read as a control
        // word.
        Text(c, " text {with} braces\\backslash.");
        Para(c);
        Text(c, "end");
    });
    add("unicode outside latin-1", [](QTextCursor &c) {
        Text(c, QString::fromUtf8("Ελληνικά · Кириллица · 中文字 · €™ · "));
        Text(c, QString::fromUtf8("עברית · 😀 · \u0100\u01FF"));
    });
    add("special characters", [](QTextCursor &c) {
        Text(c, QString("non") + QChar(QChar::Nbsp) + "breaking soft" + QChar(QChar::SoftHyphen) +
                    "hyphen \u2011 {}\\ ?");
    });
    add("picture", [](QTextCursor &c) {
        Text(c, "before ");
        Picture(c, "test://picture", 60, 45);
        Text(c, " after");
    });
    add("link", [](QTextCursor &c) {
        Text(c, "see ");
        Run(c, "the site", [](QTextCharFormat &f) {
            f.setAnchor(true);
            f.setAnchorHref("https://example.org/a?b=1&c=%20");
            f.setForeground(QColor(0, 0, 255));
            f.setFontUnderline(true);
        });
        Text(c, " or ");
        Run(c, "this file", [](QTextCharFormat &f) {
            f.setAnchor(true);
            // Quotes delimit the address in an RTF hyperlink field and the backslash is the escape
            // character, so an address that contains both is the hard case.
            f.setAnchorHref("file:///tmp/a \"quoted\" \\ name.txt");
        });
        Text(c, " and ");
        Run(c, "an anchor", [](QTextCharFormat &f) {
            f.setAnchor(true);
            f.setAnchorHref("#chapter2");
        });
    });
    add("bulleted list", [](QTextCursor &c) {
        Text(c, "Shopping:");
        List(c, QTextListFormat::ListDisc, 1, {"milk", "bread"});
        List(c, QTextListFormat::ListCircle, 2, {"rye", "wheat"});
        List(c, QTextListFormat::ListSquare, 3, {"deep"});
        Para(c);
        Text(c, "after the list");
    });
    add("numbered list", [](QTextCursor &c) {
        List(c, QTextListFormat::ListDecimal, 1, {"one", "two", "three"});
        Para(c);
        Text(c, "between");
        // Numbering starts at 7 with a bracket as suffix, so the labels are 7) and 8), matching
        // the item texts.
        List(c, QTextListFormat::ListDecimal, 1, {"seven", "eight"}, 7, ")");
        List(c, QTextListFormat::ListLowerAlpha, 2, {"a", "b"});
        List(c, QTextListFormat::ListUpperRoman, 1, {"I", "II"});
    });
    add("empty paragraphs", [](QTextCursor &c) {
        // Three new paragraphs follow and the last one takes the b: four in all, two of them
        // empty.
        Text(c, "a");
        Para(c);
        Para(c);
        Para(c);
        Text(c, "b");
    });
    // The document keeps its single empty block, so there is a paragraph but no run.
    add("empty document", [](QTextCursor &) {});
    return cases;
}

} // namespace

const std::vector<TRtfCase> &RtfRoundTripCases() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<TRtfCase> cases = MakeCases();
    return cases;
}
