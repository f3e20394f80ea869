// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_writer.h"

#include "rtf_codepage.h"
#include "rtf_reader.h"

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>

#include <cmath>

namespace {

// Writes a document as RTF in two passes over its blocks, followed by a final assembly. The first
// pass numbers the lists; the second appends each paragraph to a body buffer and adds fonts and
// colours to tables as they are first used. Because those tables are complete only after the last
// block, the header is built at the end and put in front of the body. The one-call writer and the
// stepped writer drive the same code and differ only in the time budget they pass.
constexpr double TwipsPerPixel = 15.0;
constexpr int MaxLevels = 9;
// Hex characters per line of picture data.
constexpr int HexLine = 128;

int Twips(qreal px) {
    return int(std::lround(px * TwipsPerPixel));
}

// Appends text escaped for RTF.
void AppendEscaped(QByteArray &out, QStringView text) {
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\' || c == '{' || c == '}') out.append('\\');
            out.append(char(c));
            continue;
        }
        switch (c) {
        case '\t':
            // The trailing space ends the control word; without it a following "x" would make the
            // word "\tabx". Symbols such as "\~" need no such space.
            out.append("\\tab ");
            continue;
        case QChar::LineSeparator:
            out.append("\\line ");
            continue;
        case QChar::Nbsp:
            out.append("\\~");
            continue;
        case QChar::SoftHyphen:
            out.append("\\-");
            continue;
        case 0x2011:
            out.append("\\_");
            continue;
        // Stands for a picture, which Picture writes from the fragment's format, so it adds no
        // text here.
        case QChar::ObjectReplacementCharacter:
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7F) continue;
        out.append("\\u");
        out.append(QByteArray::number(int(static_cast<short>(c))));
        const unsigned char fallback = TRtfCodePageDecoder::ToWindows1252(c);
        if (fallback >= 0x80) {
            static const char hex[] = "0123456789abcdef";
            out.append("\\'");
            out.append(hex[fallback >> 4]);
            out.append(hex[fallback & 15]);
        } else {
            out.append('?');
        }
    }
}

// Maps a list style to the number format code written as \levelnfc. ListTables also compares the
// result with 23 to choose between bullet and number text, so a style that falls to the default is
// written as a bullet.
int ListNfc(QTextListFormat::Style style) {
    switch (style) {
    case QTextListFormat::ListDecimal:
        return 0;
    case QTextListFormat::ListUpperRoman:
        return 1;
    case QTextListFormat::ListLowerRoman:
        return 2;
    case QTextListFormat::ListUpperAlpha:
        return 3;
    case QTextListFormat::ListLowerAlpha:
        return 4;
    default:
        return 23; // a bullet
    }
}

} // namespace

// Named, so that the stepped writer's header can hold one.
namespace RtfWriting {

// Holds the state of one writing of one document. Step fills body_ and the tables, and Result
// joins them; a second writing needs a new object, since phase_ never goes back.
class TWriter {
  public:
    explicit TWriter(const QTextDocument &doc) : doc_(doc), defaultFont_(doc.defaultFont()) {}
    QByteArray Run();
    // Writes blocks until budget has run out (a negative one never does);
    // true once the whole document is written (Result() then gives it).
    bool Step(const QElapsedTimer &clock, qint64 budgetMs);
    QByteArray Result();

  private:
    int FontIndex(const QString &family);
    int ColorIndex(const QColor &c);
    QByteArray CharProps(const QTextCharFormat &fmt);
    void Block(const QTextBlock &block);
    void ParagraphProps(const QTextBlock &block);
    void Picture(const QTextImageFormat &fmt);
    void OpenLink(const QString &href);
    void CloseLink();
    QByteArray Header();
    QByteArray ListTables();

    // Held by reference, so the document must outlive the writer.
    const QTextDocument &doc_;
    QFont defaultFont_;
    QByteArray body_;
    // Position in this list is the \fN number; fontIndex_ gives the same number by family name.
    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    QList<QRgb> colors_;
    QHash<QRgb, int> colorIndex_;
    // Borrowed from the document, in order of first appearance. ListTables still reads their
    // formats when Result is called.
    QList<QTextList *> lists_;
    QHash<QTextList *, int> listIndex_;
    // Saves building the same words for each fragment. A key is valid only for this document while
    // its formats stay unchanged.
    QHash<int, QByteArray> propsByFormat_; // char format index -> control words
    bool linkOpen_ = false;                // a link field is open in body_
    // Keeps its old value after the link is closed, so it means something only while linkOpen_ is
    // true.
    QString openHref_;                     // its target
    int phase_ = 0;                        // 0 lists, 1 blocks, 2 done
    QTextBlock next_;                      // the block the next step starts at
};

// Returns the family's number in the font table, adding it at the end on first use. Numbers
// already written into body_ stay right because entries are never removed or reordered.
int TWriter::FontIndex(const QString &family) {
    auto it = fontIndex_.constFind(family);
    if (it != fontIndex_.constEnd()) return *it;
    fonts_.append(family);
    fontIndex_.insert(family, int(fonts_.size() - 1));
    return int(fonts_.size() - 1);
}

// Returns the colour's number in the colour table, adding it on first use. Numbers start at 1: the
// first colour added returns 1, matching the empty entry Header writes ahead of it. Transparency
// is not kept, so colours that differ only in alpha share an entry.
int TWriter::ColorIndex(const QColor &c) {
    const QRgb rgb = c.rgb() | 0xFF000000u;
    auto it = colorIndex_.constFind(rgb);
    if (it != colorIndex_.constEnd()) return *it;
    colors_.append(rgb);
    colorIndex_.insert(rgb, int(colors_.size())); // index 0 is the automatic colour
    return int(colors_.size());
}

// Builds the control words for a character format, taking what the format leaves unset from the
// document's default font. It also registers the font and colours it names, so it has to run
// before Header.
QByteArray TWriter::CharProps(const QTextCharFormat &fmt) {
    QByteArray p;
    const QStringList families = fmt.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? defaultFont_.family() : families.first();
    p.append("\\f").append(QByteArray::number(FontIndex(family)));
    qreal size = fmt.hasProperty(QTextFormat::FontPointSize) ? fmt.fontPointSize()
                                                             : defaultFont_.pointSizeF();
    // A font sized in pixels reports a point size of -1, so 12 points stands in for it.
    if (size <= 0) size = 12;
    // \fs counts half points: 10.5 pt is written as \fs21.
    p.append("\\fs").append(QByteArray::number(qBound(1, int(std::lround(size * 2)), 3276)));
    const int weight =
        fmt.hasProperty(QTextFormat::FontWeight) ? fmt.fontWeight() : defaultFont_.weight();
    // RTF has just bold or not bold here: DemiBold and heavier become \b, while Medium and lighter
    // do not.
    if (weight > QFont::Medium) p.append("\\b");
    const bool italic =
        fmt.hasProperty(QTextFormat::FontItalic) ? fmt.fontItalic() : defaultFont_.italic();
    if (italic) p.append("\\i");
    const bool underline = (fmt.hasProperty(QTextFormat::TextUnderlineStyle) ||
                            fmt.hasProperty(QTextFormat::FontUnderline))
                               ? fmt.fontUnderline()
                               : defaultFont_.underline();
    if (underline) p.append("\\ul");
    const bool strike = fmt.hasProperty(QTextFormat::FontStrikeOut) ? fmt.fontStrikeOut()
                                                                    : defaultFont_.strikeOut();
    if (strike) p.append("\\strike");
    if (fmt.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        p.append("\\super");
    else if (fmt.verticalAlignment() == QTextCharFormat::AlignSubScript)
        p.append("\\sub");
    if (fmt.hasProperty(QTextFormat::ForegroundBrush) && fmt.foreground().style() != Qt::NoBrush)
        p.append("\\cf").append(QByteArray::number(ColorIndex(fmt.foreground().color())));
    if (fmt.hasProperty(QTextFormat::BackgroundBrush) && fmt.background().style() != Qt::NoBrush) {
        // Word snaps \highlight to its few marker colours; \chcbpat keeps the exact one.
        const QByteArray index = QByteArray::number(ColorIndex(fmt.background().color()));
        p.append("\\chcbpat").append(index).append("\\highlight").append(index);
    }
    return p;
}

// Starts a hyperlink field and leaves three groups open in body_, so that the link's text lands
// inside the field result. CloseLink must end them before anything outside the link is written.
void TWriter::OpenLink(const QString &href) {
    QString target = href;
    QString anchor;
    // Only a leading "#" makes an anchor: "#top" becomes HYPERLINK \l "top", while "page#top"
    // stays whole as the target.
    if (target.startsWith(u'#')) {
        anchor = target.mid(1);
        target.clear();
    }
    // Field arguments escape backslashes and quotes themselves.
    auto quote = [](QString s) {
        s.replace(u'\\', QLatin1String("\\\\"));
        s.replace(u'"', QLatin1String("\\\""));
        return u'"' + s + u'"';
    };
    QString inst = QStringLiteral("HYPERLINK ");
    if (!target.isEmpty()) inst += quote(target);
    if (!anchor.isEmpty()) inst += QStringLiteral("\\l ") + quote(anchor);
    body_.append("{\\field{\\*\\fldinst{");
    // This second escaping is for RTF itself and comes on top of the field's own: a single
    // backslash in the target is doubled by quote and then doubled again, giving four in the file.
    AppendEscaped(body_, inst);
    body_.append("}}{\\fldrslt{");
    linkOpen_ = true;
    openHref_ = href;
}

// Does nothing when no link is open, so callers need not check first.
void TWriter::CloseLink() {
    if (!linkOpen_) return;
    body_.append("}}}");
    linkOpen_ = false;
}

// Writes the picture named by the format as hex PNG. Nothing is appended to body_ until the image
// has been loaded and encoded, so a picture that cannot be found or saved is left out without
// leaving a group half written.
void TWriter::Picture(const QTextImageFormat &fmt) {
    const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(fmt.name()));
    QImage image;
    if (res.typeId() == QMetaType::QImage)
        image = res.value<QImage>();
    else if (res.typeId() == QMetaType::QPixmap)
        image = res.value<QPixmap>().toImage();
    else if (res.typeId() == QMetaType::QByteArray)
        image.loadFromData(res.toByteArray());
    if (image.isNull()) return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return;
    qreal w = fmt.width(), h = fmt.height();
    // A missing size is worked out from the other one by the image's proportions: a 400x200 image
    // with only a width of 100 gets height 100 * 200 / 400 = 50. With neither set, the image's own
    // pixels count.
    if (w <= 0 && h <= 0) {
        w = image.width();
        h = image.height();
    } else if (w <= 0) {
        w = h * image.width() / image.height();
    } else if (h <= 0) {
        h = w * image.height() / image.width();
    }
    body_.append("{\\pict\\pngblip\\picw").append(QByteArray::number(image.width()));
    body_.append("\\pich").append(QByteArray::number(image.height()));
    body_.append("\\picwgoal").append(QByteArray::number(Twips(w)));
    body_.append("\\pichgoal").append(QByteArray::number(Twips(h)));
    body_.append("\r\n");
    const QByteArray hex = png.toHex();
    // Line ends inside the hex carry no meaning; they only keep lines to 128 characters, which is
    // 64 bytes of PNG.
    for (qsizetype i = 0; i < hex.size(); i += HexLine) {
        body_.append(hex.constData() + i, qMin<qsizetype>(HexLine, hex.size() - i));
        body_.append("\r\n");
    }
    body_.append('}');
}

// Writes the formatting at the start of a paragraph. \pard resets what the previous paragraph set,
// so properties at their default can simply be left out.
void TWriter::ParagraphProps(const QTextBlock &block) {
    const QTextBlockFormat f = block.blockFormat();
    QTextList *list = block.textList();
    if (list) {
        // The editor's list indent starts at 1 and RTF's level at 0: indent 1 is level 0 with
        // \li720, and indent 3 is level 2 with \li2160. Deeper lists are held at level 8, the last
        // one ListTables writes.
        const int level = qBound(0, list->format().indent() - 1, MaxLevels - 1);
        const QTextListFormat::Style style = list->format().style();
        const QString label = style == QTextListFormat::ListDisc     ? QString(QChar(0x2022))
                              : style == QTextListFormat::ListCircle ? QStringLiteral("o")
                              : style == QTextListFormat::ListSquare ? QString(QChar(0x25AA))
                                                                     : list->itemText(block);
        // A ready-made label for readers that do not know list tables; those that do skip it and
        // number the item through \ls and \ilvl.
        body_.append("{\\listtext\\pard\\plain ");
        AppendEscaped(body_, label);
        body_.append("\\tab}");
        // Needs the first pass of Step to have numbered the list. The value plus 1 must match the
        // \ls number ListTables gives the same list.
        body_.append("\\pard\\plain\\ls").append(QByteArray::number(listIndex_.value(list) + 1));
        body_.append("\\ilvl").append(QByteArray::number(level));
        body_.append("\\fi-360\\li").append(QByteArray::number(720 * (level + 1)));
    } else {
        body_.append("\\pard\\plain");
        const qreal left = f.leftMargin() + f.indent() * doc_.indentWidth();
        if (left != 0) body_.append("\\li").append(QByteArray::number(Twips(left)));
        if (f.textIndent() != 0)
            body_.append("\\fi").append(QByteArray::number(Twips(f.textIndent())));
    }
    const Qt::Alignment align = f.alignment() & Qt::AlignHorizontal_Mask;
    const bool rtl = f.layoutDirection() == Qt::RightToLeft;
    if (align & Qt::AlignHCenter)
        body_.append("\\qc");
    else if (align & Qt::AlignJustify)
        body_.append("\\qj");
    else if ((align & Qt::AlignRight) || ((align & Qt::AlignTrailing) && !rtl))
        body_.append("\\qr");
    if (f.rightMargin() != 0)
        body_.append("\\ri").append(QByteArray::number(Twips(f.rightMargin())));
    if (f.topMargin() != 0) body_.append("\\sb").append(QByteArray::number(Twips(f.topMargin())));
    if (f.bottomMargin() != 0)
        body_.append("\\sa").append(QByteArray::number(Twips(f.bottomMargin())));
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // With \slmult1 the value is in 240ths of a single line, so 150 percent is 150 * 2.4 =
        // 360. Plain single spacing (100) is the default and is not written.
        if (f.lineHeight() > 0 && f.lineHeight() != 100)
            body_.append("\\sl")
                .append(QByteArray::number(std::lround(f.lineHeight() * 2.4)))
                .append("\\slmult1");
        break;
    case QTextBlockFormat::FixedHeight:
        // The minus sign means exactly this height, where the positive value in the next case
        // means at least this height. A fixed 20 px gives \sl-300.
        if (f.lineHeight() > 0)
            body_.append("\\sl-")
                .append(QByteArray::number(Twips(f.lineHeight())))
                .append("\\slmult0");
        break;
    case QTextBlockFormat::MinimumHeight:
        if (f.lineHeight() > 0)
            body_.append("\\sl")
                .append(QByteArray::number(Twips(f.lineHeight())))
                .append("\\slmult0");
        break;
    default:
        break; // single, and the added distance RTF has no rule for
    }
    if (rtl) body_.append("\\rtlpar");
    for (const QTextOption::Tab &tab : f.tabPositions()) {
        // The kind of tab has to come before the \tx it applies to. A left tab is the default and
        // has no word of its own.
        switch (tab.type) {
        case QTextOption::CenterTab:
            body_.append("\\tqc");
            break;
        case QTextOption::RightTab:
            body_.append("\\tqr");
            break;
        case QTextOption::DelimiterTab:
            body_.append("\\tqdec");
            break;
        default:
            break;
        }
        // The editor counts tabs from where the first line starts, RTF from the margin.
        body_.append("\\tx").append(
            QByteArray::number(Twips(tab.position + f.leftMargin() + f.textIndent())));
    }
    // Ends the last control word; a reader counts this space as part of that word and not as text.
    body_.append(' ');
}

// Writes one paragraph: its properties, then each fragment in a group of its own, then \par. A
// block without fragments still gives its properties and \par, so empty lines are kept.
void TWriter::Block(const QTextBlock &block) {
    ParagraphProps(block);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid()) continue;
        const QTextCharFormat fmt = frag.charFormat();
        // An anchor without a target yields an empty string and is treated like ordinary text.
        const QString href = fmt.isAnchor() ? fmt.anchorHref() : QString();
        // Consecutive fragments of one link share its field.
        if (!(linkOpen_ && href == openHref_)) {
            CloseLink();
            if (!href.isEmpty()) OpenLink(href);
        }
        const QString text = frag.text();
        if (fmt.isImageFormat()) {
            const QTextImageFormat img = fmt.toImageFormat();
            // Equal pictures side by side can share one fragment, so each placeholder character in
            // it writes the picture once.
            for (QChar c : text)
                if (c == QChar::ObjectReplacementCharacter) Picture(img);
            continue;
        }
        auto props = propsByFormat_.find(frag.charFormatIndex());
        if (props == propsByFormat_.end())
            props = propsByFormat_.insert(frag.charFormatIndex(), CharProps(fmt));
        // The group confines the formatting to this run, so nothing has to switch bold or colour
        // off again. The space matters: after \fs24, the text "12" would otherwise be read as
        // \fs2412.
        body_.append('{').append(*props).append(' ');
        AppendEscaped(body_, text);
        body_.append('}');
    }
    // Closed before \par so that a field never crosses paragraphs. A link running over two blocks
    // becomes two fields with the same target.
    CloseLink();
    body_.append("\\par\r\n");
}

// Writes the list definitions and the override table that ties each \ls number to a definition.
// Both use the position in lists_ plus 1, so list, override and paragraph agree on the number.
QByteArray TWriter::ListTables() {
    if (lists_.isEmpty()) return QByteArray();
    QByteArray out = "{\\*\\listtable\r\n";
    for (qsizetype i = 0; i < lists_.size(); ++i) {
        const QTextListFormat lf = lists_[i]->format();
        const int nfc = ListNfc(lf.style());
        out.append("{\\list\\listtemplateid").append(QByteArray::number(i + 1));
        // All nine levels get the list's one format, because each list here has its own entry and
        // its items may name any level by \ilvl.
        for (int level = 0; level < MaxLevels; ++level) {
            out.append("{\\listlevel\\levelnfc").append(QByteArray::number(nfc));
            out.append("\\levelnfcn").append(QByteArray::number(nfc));
            out.append("\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat");
            out.append(QByteArray::number(nfc == 23 ? 1 : RtfListStart(lf)));
            if (nfc == 23) {
                const char *bullet = lf.style() == QTextListFormat::ListCircle   ? "o"
                                     : lf.style() == QTextListFormat::ListSquare ? "\\u9642 ?"
                                                                                 : "\\u8226 ?";
                out.append("{\\leveltext\\'01").append(bullet).append(";}{\\levelnumbers;}");
            } else {
                const QString prefix = lf.numberPrefix();
                const QString suffix = lf.hasProperty(QTextFormat::ListNumberSuffix)
                                           ? lf.numberSuffix()
                                           : QStringLiteral(".");
                // The label text starts with its length, where the number counts as one character.
                // Prefix "(" and suffix ")" make 3, so level 0 is written as \'03(\'00) and
                // \levelnumbers holds \'02, the place of the number counted from 1.
                const qsizetype length = qMin<qsizetype>(prefix.size() + 1 + suffix.size(), 255);
                char buf[16];
                snprintf(buf, sizeof buf, "\\'%02x", unsigned(length));
                out.append("{\\leveltext").append(buf);
                AppendEscaped(out, prefix);
                snprintf(buf, sizeof buf, "\\'%02x", unsigned(level));
                out.append(buf);
                AppendEscaped(out, suffix);
                snprintf(buf, sizeof buf, "\\'%02x", unsigned(prefix.size() + 1) & 0xFF);
                out.append(";}{\\levelnumbers").append(buf).append(";}");
            }
            out.append("\\fi-360\\li").append(QByteArray::number(720 * (level + 1)));
            out.append("}\r\n");
        }
        out.append("\\listid").append(QByteArray::number(i + 1)).append("}\r\n");
    }
    out.append("}\r\n{\\*\\listoverridetable");
    for (qsizetype i = 0; i < lists_.size(); ++i) {
        out.append("{\\listoverride\\listid").append(QByteArray::number(i + 1));
        out.append("\\listoverridecount0\\ls").append(QByteArray::number(i + 1)).append('}');
    }
    out.append("}\r\n");
    return out;
}

// Builds everything that comes before the body and opens the outer group, which Result closes. It
// reads the tables as they stand, so fonts or colours added later would be missing from it.
QByteArray TWriter::Header() {
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
    for (qsizetype i = 0; i < fonts_.size(); ++i) {
        out.append("{\\f").append(QByteArray::number(i)).append("\\fnil\\fcharset0 ");
        AppendEscaped(out, fonts_[i]);
        out.append(";}");
    }
    // The lone ";" is an empty entry 0, the automatic colour, which is why ColorIndex counts from
    // 1.
    out.append("}\r\n{\\colortbl ;");
    for (QRgb c : colors_) {
        out.append("\\red").append(QByteArray::number(qRed(c)));
        out.append("\\green").append(QByteArray::number(qGreen(c)));
        out.append("\\blue").append(QByteArray::number(qBlue(c))).append(';');
    }
    out.append("}\r\n");
    out.append(ListTables());
    out.append("{\\*\\generator Quillmark;}\\viewkind4\r\n");
    return out;
}

bool TWriter::Step(const QElapsedTimer &clock, qint64 budgetMs) {
    // The budget is tested before the clock because Run passes a clock it never started; with a
    // negative budget the clock is not read.
    auto spent = [&] { return budgetMs >= 0 && clock.elapsed() >= budgetMs; };
    if (phase_ == 0 && !next_.isValid()) {
        // The font table is still empty on the first call, so the default family gets number 0,
        // the one \deff0 in Header refers to.
        FontIndex(defaultFont_.family()); // \deff0
        next_ = doc_.begin();
    }
    for (int n = 0; phase_ == 0; ++n) {
        if (!next_.isValid()) {
            phase_ = 1;
            next_ = doc_.begin();
            break;
        }
        // A list is met once for each of its items, but only the first sight gives it a number.
        if (QTextList *list = next_.textList(); list && !listIndex_.contains(list)) {
            listIndex_.insert(list, int(lists_.size()));
            lists_.append(list);
        }
        next_ = next_.next();
        // Looking at a block is cheap here, so the time is checked only after every 256 blocks.
        if ((n & 255) == 255 && spent()) return false;
    }
    while (phase_ == 1) {
        if (!next_.isValid()) {
            phase_ = 2;
            break;
        }
        Block(next_);
        next_ = next_.next();
        // Checked after the block is written, so even a budget of 0 moves on by one paragraph per
        // call in this pass. When time runs out right after the last block the answer is still
        // false, and the next call finds nothing left and returns true.
        if (spent()) return false;
    }
    return true;
}

QByteArray TWriter::Run() {
    QElapsedTimer clock;
    Step(clock, -1);
    return Result();
}

// Header is built here because fonts_ and colors_ fill up while blocks are written. The call
// changes no state and can be repeated, but it reads list formats, so the document must still
// exist.
QByteArray TWriter::Result() {
    QByteArray out = Header();
    out.append(body_);
    out.append("}\r\n");
    return out;
}

} // namespace RtfWriting

using RtfWriting::TWriter;

QByteArray TRtfWriter::Write(const QTextDocument &doc) {
    return TWriter(doc).Run();
}

TRtfSteppedWriter::TRtfSteppedWriter(const QTextDocument &doc)
    : writer_(std::make_unique<TWriter>(doc)) {}

// Defined here and not in the header because unique_ptr must see the full TWriter to delete it,
// and the header only declares that class.
TRtfSteppedWriter::~TRtfSteppedWriter() = default;

// Starts a new clock for each call, so the budget covers this step alone and not the time since
// the first one.
bool TRtfSteppedWriter::Step(int budgetMs) {
    QElapsedTimer clock;
    clock.start();
    return writer_->Step(clock, budgetMs);
}

QByteArray TRtfSteppedWriter::Result() {
    return writer_->Result();
}
