// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_reader.h"

#include "rtf_codepage.h"
#include "rtf_control_words.h"
#include "rtf_document_builder.h"
#include "rtf_picture.h"
#include "rtf_reader_state.h"
#include "rtf_tables.h"
#include "rtf_tokenizer.h"

#include <QCryptographicHash>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

// Longest field instruction kept; a link target is far shorter.
constexpr qsizetype MaxInstruction = 64 * 1024;
// Longest indent or spacing taken, in twips (22 inches).
constexpr int MaxTwips = 31680;
// Further \tx words of a paragraph are ignored, so hostile or broken input cannot grow the list,
// which is copied with each group.
constexpr int MaxTabs = 64;
constexpr qreal TwipsPerPixel = 15.0;

// The builder wants a format by reference even in text-only mode, where it does not look at it;
// one shared empty format saves making one per run.
const QTextCharFormat &NoFormat() {
    static const QTextCharFormat none;
    return none;
}

int Twips(int value) {
    return qBound(-MaxTwips, value, MaxTwips);
}

// Walks the tokens once, keeping one TRtfGroup per open group. The Dest of the top group decides
// where words and text go: to the document through builder_, or into tables_, fields_ or picture_.
// Words change the top group only, so closing it brings back the state around it. Bytes may wait
// in pending_ to be decoded together, which is why Run() flushes them before it handles a group,
// word, symbol or binary token.
class TRtfParser {
  public:
    TRtfParser(QByteArrayView input, QTextDocument *doc, const TRtfReadLimits &limits)
        : tokens_(input), limits_(limits), builder_(doc), doc_(doc),
          pixelBudget_(limits.MaxDocumentPixels) {}
    // Text only: the plain text goes to text, formats and pictures are not made.
    TRtfParser(QByteArrayView input, QString *text, const TRtfReadLimits &limits)
        : tokens_(input), limits_(limits), builder_(text), doc_(nullptr), textOnly_(true),
          pixelBudget_(limits.MaxDocumentPixels) {}

    // Reads the whole input; false when it ended inside a group.
    bool Run();

  private:
    // One \field group. Groups refer to it by its index in fields_, which only grows, so an index
    // stays good until the end of the input.
    struct TField {
        QString Instruction;
        QString Href;
        bool Parsed = false;
    };
    TRtfGroup &G() { return stack_.back(); }
    void GroupStart();
    bool GroupEnd(); // false when the document's own group closed
    void Word(const TRtfToken &t);
    bool TableWord(W id, const TRtfToken &t);
    void TextWord(W id, int param, bool hasParam);
    void Symbol(char c);
    // plain: every byte is a printable ASCII character.
    void Bytes(QByteArrayView bytes, bool plain = false);
    void FlushBytes();
    void Emit(QStringView text);
    void EndParagraph();
    void EndPicture();
    int CodePage();
    const QTextCharFormat &CharFormat();
    QTextBlockFormat BlockFormat() const;

    TRtfTokenizer tokens_;
    TRtfReadLimits limits_;
    TRtfDocumentBuilder builder_;
    QTextDocument *doc_;
    bool textOnly_ = false;
    TRtfTables tables_;
    TRtfCodePageDecoder decoder_;
    // Entry 0 stands for the space outside the document's group, entry 1 for that group itself;
    // Run() adds the first, so G() has an entry to return.
    QList<TRtfGroup> stack_;
    int skippedDepth_ = 0; // open groups past the depth limit
    int ansiCp_ = 1252;    // \ansicpg
    int defaultFont_ = -1; // \deff
    int skipCount_ = 0;    // fallback bytes after \uN still to skip
    bool star_ = false;    // \* opened the current group
    QByteArray pending_;   // bytes not yet decoded
    int pendingCp_ = 1252; // their code page
    QList<TField> fields_;
    std::optional<TRtfPicture> picture_;
    qint64 pixelBudget_;           // pixels all further pictures may still take
    // Groups nested in \pict inherit its destination, so this depth is what tells the closing of
    // \pict itself from theirs.
    qsizetype pictureDepth_ = 0;   // stack size of the open \pict group
    TRtfCharState cachedState_;    // state cachedFormat_ was made from
    QTextCharFormat cachedFormat_; // the format of cachedState_
    bool cacheValid_ = false;
    QString scratch_;       // decoding buffer
    bool cpCached_ = false; // cpValue_ is the code page of cpFont_ under cpAnsi_
    int cpFont_ = 0;
    int cpAnsi_ = 0;
    int cpValue_ = 0;
};

bool TRtfParser::Run() {
    stack_.append(TRtfGroup()); // outside the document's group
    bool closed = false;
    while (!closed) {
        TRtfToken t = tokens_.Next();
        if (t.Kind == TRtfTokenKind::End) break;
        // Inside a group past the depth limit only braces count. For "{a{b}c}" the depth goes 1,
        // 2, 1, 0, and the brace that brings it to 0 is used up here as well, since no entry was
        // pushed for that group.
        if (skippedDepth_ > 0) {
            if (t.Kind == TRtfTokenKind::GroupStart)
                ++skippedDepth_;
            else if (t.Kind == TRtfTokenKind::GroupEnd)
                --skippedDepth_;
            continue;
        }
        if (skipCount_ > 0) {
            // Fallback representation of the last \uN.
            if (t.Kind == TRtfTokenKind::GroupStart || t.Kind == TRtfTokenKind::GroupEnd) {
                // A brace ends the fallback early and is then handled as usual; swallowing it
                // would put the stack out of step with the input.
                skipCount_ = 0;
            } else if (t.Kind == TRtfTokenKind::Text) {
                const qsizetype k = qMin<qsizetype>(skipCount_, t.Data.size());
                skipCount_ -= int(k);
                t.Data = t.Data.sliced(k);
                if (t.Data.isEmpty()) continue;
            } else {
                // A word, a symbol, a \'xx byte or a binary block counts as one fallback
                // character, whatever its length.
                --skipCount_;
                continue;
            }
        }
        switch (t.Kind) {
        case TRtfTokenKind::GroupStart:
            FlushBytes();
            GroupStart();
            break;
        case TRtfTokenKind::GroupEnd:
            FlushBytes();
            if (!GroupEnd()) {
                closed = true; // what follows the document's group is not read
                break;
            }
            break;
        case TRtfTokenKind::Word:
            FlushBytes();
            Word(t);
            break;
        case TRtfTokenKind::Symbol:
            FlushBytes();
            Symbol(t.Name.isEmpty() ? 0 : t.Name[0]);
            break;
        case TRtfTokenKind::Hex: {
            // A local copy is enough for the view, as Bytes() either hands the byte on or copies
            // it into pending_ before it returns.
            const char b = static_cast<char>(t.Byte);
            Bytes(QByteArrayView(&b, 1));
            break;
        }
        case TRtfTokenKind::Text:
            Bytes(t.Data, t.Plain);
            break;
        case TRtfTokenKind::Binary:
            FlushBytes();
            star_ = false;
            if (G().Dest == TRtfDest::Picture && picture_) picture_->AppendBinary(t.Data);
            break;
        case TRtfTokenKind::End:
            break;
        }
    }
    // Bytes still waiting belong to the last paragraph and have to reach the builder before
    // Finish() formats it.
    FlushBytes();
    if (picture_) EndPicture();
    if (textOnly_) {
        builder_.Finish(QTextBlockFormat(), nullptr);
        return closed;
    }
    // GroupEnd() leaves the document's group on the stack, so G() still has the paragraph state in
    // force at the end. The optional must live through the Finish() call, which gets a pointer
    // into it.
    const std::optional<TRtfListItem> item = tables_.ListItem(G().Para);
    builder_.Finish(BlockFormat(), item ? &*item : nullptr);
    return closed;
}

// The stack has one entry more than there are open groups, so with a limit of 3 the third group is
// pushed at size 3 and a fourth is skipped at size 4.
void TRtfParser::GroupStart() {
    if (stack_.size() > limits_.MaxGroupDepth) {
        skippedDepth_ = 1;
        return;
    }
    // \* counts only for a word right after it in the same group.
    star_ = false;
    stack_.append(G()); // a copy: the new group starts with its parent's state
}

bool TRtfParser::GroupEnd() {
    star_ = false;
    // Two entries are the outside and the document's group. Neither is popped here, which keeps
    // G() valid for the rest of Run().
    if (stack_.size() <= 2) return false;
    const TRtfGroup closed = stack_.takeLast();
    TRtfGroup &outer = G();
    switch (closed.Dest) {
    case TRtfDest::Picture:
        // The closed group is already off the stack, hence the + 1. With \pict at size 4, a group
        // nested in it leaves 4 and 5 does not match; \pict itself leaves 3 and 4 does.
        if (picture_ && pictureDepth_ == stack_.size() + 1) EndPicture();
        break;
    case TRtfDest::Pn:
        // \pn describes the paragraph around it, but its state would vanish with its group, so it
        // is handed outwards. Between groups that are both inside \pn this copy is not made.
        if (outer.Dest != TRtfDest::Pn) outer.Para.Pn = closed.Para.Pn;
        break;
    case TRtfDest::PnTextBefore:
    case TRtfDest::PnTextAfter:
        // These groups hand their text to the \pn group, which passes it on when it closes itself.
        // The string that was not touched is still the copy taken when the group opened, so
        // copying both loses nothing.
        outer.Para.Pn.Before = closed.Para.Pn.Before;
        outer.Para.Pn.After = closed.Para.Pn.After;
        break;
    default:
        break;
    }
    return true;
}

int TRtfParser::CodePage() {
    const TRtfGroup &g = stack_.back();
    // Names in the font table are written in the code page of the font being defined, not of the
    // font in use; this answer changes from entry to entry and bypasses the cache.
    if (g.Dest == TRtfDest::FontTable) return tables_.DefinedFontCodePage(ansiCp_);
    // Asked for every run of text; the answer changes only with the font, the
    // document's code page or the font table.
    const int font = g.Char.Font >= 0 ? g.Char.Font : defaultFont_;
    if (!cpCached_ || font != cpFont_ || ansiCp_ != cpAnsi_) {
        cpValue_ = tables_.FontCodePage(font, ansiCp_);
        cpFont_ = font;
        cpAnsi_ = ansiCp_;
        cpCached_ = true;
    }
    return cpValue_;
}

// Sends raw bytes where the current destination wants them. The first group of cases takes its
// content from control words alone, so loose text there, such as the ";" ending a list name, is
// dropped. Picture data is hex digits and must not pass through a code page.
void TRtfParser::Bytes(QByteArrayView bytes, bool plain) {
    star_ = false;
    switch (G().Dest) {
    case TRtfDest::Skip:
    case TRtfDest::UprPart:
    case TRtfDest::ListTable:
    case TRtfDest::List:
    case TRtfDest::ListLevel:
    case TRtfDest::OverrideTable:
    case TRtfDest::Override:
    case TRtfDest::Pn:
        return;
    case TRtfDest::Picture:
        if (picture_) picture_->AppendHex(bytes);
        return;
    default:
        break;
    }
    const int cp = CodePage();
    if (TRtfCodePageDecoder::ByteWise(cp)) {
        // Every byte is a character of its own: nothing to gather first.
        FlushBytes();
        // The builder decodes document text itself, which saves the trip through scratch_; the
        // other destinations take UTF-16 from Emit().
        if (G().Dest == TRtfDest::Text) {
            const QTextCharFormat &fmt = textOnly_ ? NoFormat() : CharFormat();
            if (plain)
                builder_.AppendPlain(bytes, fmt);
            else
                builder_.AppendText1252(bytes, fmt);
        } else {
            scratch_.resize(0);
            decoder_.Decode(cp, bytes, scratch_);
            Emit(scratch_);
        }
        return;
    }
    // In a code page such as 932 one character can take two bytes, and \'82\'a0 comes as two
    // tokens. They are gathered so that the decoder sees the pair; bytes of another code page must
    // not join them.
    if (!pending_.isEmpty() && cp != pendingCp_) FlushBytes();
    pendingCp_ = cp;
    pending_.append(bytes.data(), bytes.size());
}

// Decodes with the code page noted when the bytes came in, but delivers to the destination now on
// top of the stack. It therefore has to run before a token changes the group or its Dest.
void TRtfParser::FlushBytes() {
    if (pending_.isEmpty()) return;
    // Emptied, not freed: both buffers are refilled for every run of text.
    scratch_.resize(0);
    decoder_.Decode(pendingCp_, pending_, scratch_);
    pending_.resize(0);
    Emit(scratch_);
}

void TRtfParser::Emit(QStringView text) {
    TRtfGroup &g = G();
    switch (g.Dest) {
    case TRtfDest::Text:
        if (textOnly_)
            builder_.AppendText(text, NoFormat());
        else
            builder_.AppendText(text, CharFormat());
        break;
    case TRtfDest::FontTable:
        // Text here can complete a font entry, after which a font number may map to another code
        // page.
        cpCached_ = false;
        tables_.FontText(text);
        break;
    case TRtfDest::ColorTable:
        tables_.ColorText(text);
        break;
    case TRtfDest::LevelText:
        tables_.LevelText(text);
        break;
    case TRtfDest::FieldInst:
        if (g.Field >= 0 && g.Field < fields_.size()) {
            QString &inst = fields_[g.Field].Instruction;
            // A piece that would pass the limit is left out whole.
            if (inst.size() + text.size() <= MaxInstruction) inst.append(text);
        }
        break;
    case TRtfDest::PnTextBefore:
        // Groups copy this string along with the paragraph state, so it stops growing once it has
        // 32 characters.
        if (g.Para.Pn.Before.size() < 32) g.Para.Pn.Before.append(text);
        break;
    case TRtfDest::PnTextAfter:
        if (g.Para.Pn.After.size() < 32) g.Para.Pn.After.append(text);
        break;
    default:
        break;
    }
}

void TRtfParser::Symbol(char c) {
    star_ = false;
    switch (c) {
    case '*':
        star_ = true;
        break;
    // Escaped characters go to any destination that takes text: a field instruction needs its
    // backslashes and braces too.
    case '\\':
    case '{':
    case '}': {
        const QChar ch = QLatin1Char(c);
        Emit(QStringView(&ch, 1));
        break;
    }
    case '~':
    case '-':
    case '_': {
        const QChar ch = c == '~'   ? QChar(QChar::Nbsp)
                         : c == '-' ? QChar(QChar::SoftHyphen)
                                    : QChar(0x2011);
        // Unlike the escaped characters above, these are wanted in document text only, not in font
        // names or field instructions.
        if (G().Dest == TRtfDest::Text) Emit(QStringView(&ch, 1));
        break;
    }
    // A backslash before a line end means the same as \par.
    case '\r':
    case '\n':
        if (G().Dest == TRtfDest::Text) EndParagraph();
        break;
    case '\t':
        if (G().Dest == TRtfDest::Text) Emit(u"\t");
        break;
    default:
        break;
    }
}

void TRtfParser::Word(const TRtfToken &t) {
    const bool star = star_;
    star_ = false;
    TRtfGroup &g = G();
    if (g.Dest == TRtfDest::Skip) return;
    const std::string_view name(t.Name.data(), size_t(t.Name.size()));
    const TWordInfo *word = RtfFindWord(name);
    if (!word || (star && !RtfIsKnownDestination(word->Id))) {
        // An unknown word after \* opens a destination whose content is not meant for the reader,
        // so the whole group goes. Without \* just the word is ignored and the text after it
        // stays.
        if (star) g.Dest = TRtfDest::Skip;
        return;
    }
    const W id = word->Id;
    const int param = t.Param;
    if (g.Dest == TRtfDest::UprPart) {
        if (id == W::Ud) g.Dest = g.Outer;
        return;
    }
    // Words that mean the same in every destination.
    if (id == W::U) {
        const int code = param < 0 ? param + 65536 : param;
        if (code >= 0 && code <= 0xFFFF) {
            const QChar ch(static_cast<char16_t>(code));
            Emit(QStringView(&ch, 1));
        }
        skipCount_ = g.Uc;
        return;
    }
    if (id == W::Uc) {
        // The bound keeps a damaged count from swallowing a long stretch of text.
        g.Uc = qBound(0, param, 16);
        return;
    }
    if (TableWord(id, t)) return;
    if (g.Dest != TRtfDest::Text) return;
    if (id == W::Char) {
        const QChar ch(word->Char);
        Emit(QStringView(&ch, 1));
        return;
    }
    TextWord(id, param, t.HasParam);
}

// Words inside the tables, numbering and pictures; true when consumed.
bool TRtfParser::TableWord(W id, const TRtfToken &t) {
    TRtfGroup &g = G();
    const int param = t.Param;
    // Inside these destinations every word counts as consumed, used or not. Otherwise a \b or \par
    // in a font table would reach TextWord() and act on the document.
    switch (g.Dest) {
    case TRtfDest::FontTable:
        // A charset or code page set here can change what FontCodePage() answers for a font
        // already cached.
        cpCached_ = false;
        if (id == W::F)
            tables_.BeginFont(param);
        else if (id == W::FCharset)
            tables_.SetFontCharset(param);
        else if (id == W::Cpg)
            tables_.SetFontCodePage(param);
        return true;
    case TRtfDest::ColorTable:
        if (id == W::Red || id == W::Green || id == W::Blue)
            tables_.SetColorComponent(id == W::Red ? 'r' : id == W::Green ? 'g' : 'b', param);
        return true;
    case TRtfDest::ListTable:
        if (id == W::List) {
            // The word changes the destination of the group it stands in, so the closing brace
            // returns to the list table with nothing to undo.
            g.Dest = TRtfDest::List;
            tables_.BeginList();
        }
        return true;
    case TRtfDest::List:
        if (id == W::ListId) {
            tables_.SetListId(param);
        } else if (id == W::ListLevel) {
            g.Dest = TRtfDest::ListLevel;
            tables_.BeginLevel();
        } else if (id == W::SkipDest) {
            g.Dest = TRtfDest::Skip;
        }
        return true;
    case TRtfDest::ListLevel:
        if (id == W::LevelNfc)
            tables_.SetLevelNfc(param);
        else if (id == W::LevelStartAt)
            tables_.SetLevelStart(param);
        else if (id == W::LevelText)
            g.Dest = TRtfDest::LevelText;
        else if (id == W::SkipDest)
            g.Dest = TRtfDest::Skip;
        return true;
    case TRtfDest::LevelText:
        return true;
    case TRtfDest::OverrideTable:
        if (id == W::Override) {
            g.Dest = TRtfDest::Override;
            tables_.BeginOverride();
        }
        return true;
    case TRtfDest::Override:
        if (id == W::ListId)
            tables_.SetOverrideListId(param);
        else if (id == W::Ls)
            tables_.SetOverrideLs(param);
        else if (id == W::SkipDest)
            g.Dest = TRtfDest::Skip;
        return true;
    case TRtfDest::Picture:
        if (!picture_) return true;
        switch (id) {
        case W::PngBlip:
            picture_->SetKind(TRtfPicture::Png);
            break;
        case W::JpegBlip:
            picture_->SetKind(TRtfPicture::Jpeg);
            break;
        case W::OtherBlip:
            picture_->SetKind(TRtfPicture::Other);
            break;
        case W::PicWGoal:
            picture_->SetGoalWidth(param);
            break;
        case W::PicHGoal:
            picture_->SetGoalHeight(param);
            break;
        case W::PicScaleX:
            picture_->SetScaleX(param);
            break;
        case W::PicScaleY:
            picture_->SetScaleY(param);
            break;
        case W::SkipDest:
            g.Dest = TRtfDest::Skip;
            break;
        default:
            break;
        }
        return true;
    case TRtfDest::Pn: {
        TRtfPnState &pn = g.Para.Pn;
        switch (id) {
        case W::PnLvlBlt:
            pn.Type = TRtfPnState::Bullet;
            break;
        case W::PnLvlBody:
            pn.Type = TRtfPnState::Numbered;
            pn.Level = 1;
            break;
        case W::PnLvl:
            pn.Type = TRtfPnState::Numbered;
            // Kept within 1 to 9: \pnlvl12 counts as level 9.
            pn.Level = qBound(1, param, 9);
            break;
        case W::PnLvlCont:
            pn.Type = TRtfPnState::None;
            break;
        case W::PnDec:
            pn.Style = 0;
            break;
        case W::PnUcRm:
            pn.Style = 1;
            break;
        case W::PnLcRm:
            pn.Style = 2;
            break;
        case W::PnUcLtr:
            pn.Style = 3;
            break;
        case W::PnLcLtr:
            pn.Style = 4;
            break;
        case W::PnStart:
            pn.Start = qBound(0, param, 32767);
            break;
        case W::PnTxtB:
            g.Dest = TRtfDest::PnTextBefore;
            // The group started with a copy of its parent's text, and Emit() appends; without this
            // a second \pntxtb would add to the first.
            pn.Before.clear();
            break;
        case W::PnTxtA:
            g.Dest = TRtfDest::PnTextAfter;
            pn.After.clear();
            break;
        case W::SkipDest:
            g.Dest = TRtfDest::Skip;
            break;
        default:
            break;
        }
        return true;
    }
    case TRtfDest::PnTextBefore:
    case TRtfDest::PnTextAfter:
        return true;
    case TRtfDest::FieldInst:
        // Nested groups of the instruction may hold other destinations.
        if (id == W::SkipDest || id == W::Pict) g.Dest = TRtfDest::Skip;
        return true;
    default:
        return false;
    }
}

void TRtfParser::TextWord(W id, int param, bool hasParam) {
    TRtfGroup &g = G();
    TRtfCharState &c = g.Char;
    TRtfParaState &p = g.Para;
    // A toggle without a number switches on: \b and \b1 give bold, \b0 ends it.
    const bool on = !hasParam || param != 0;
    switch (id) {
    case W::Ansi:
        ansiCp_ = 1252;
        break;
    case W::Mac:
        ansiCp_ = 10000;
        break;
    case W::Pc:
        ansiCp_ = 437;
        break;
    case W::Pca:
        ansiCp_ = 850;
        break;
    case W::AnsiCpg:
        // Refines the page set by \ansi, so in \ansi\ansicpg1250 the result is 1250. Zero or less
        // keeps the earlier page.
        if (param > 0) ansiCp_ = param;
        break;
    case W::Deff:
        defaultFont_ = param;
        break;
    case W::FontTbl:
        g.Dest = TRtfDest::FontTable;
        break;
    case W::ColorTbl:
        g.Dest = TRtfDest::ColorTable;
        break;
    case W::SkipDest:
        g.Dest = TRtfDest::Skip;
        break;
    case W::Pict:
        // Text-only reading skips the group, which spares turning the hex digits into bytes. There
        // is one picture_, so a \pict met while it is in use is skipped too.
        if (picture_ || textOnly_) {
            g.Dest = TRtfDest::Skip;
        } else {
            g.Dest = TRtfDest::Picture;
            picture_.emplace(TRtfPictureLimits{limits_.MaxPictureBytes, limits_.MaxPicturePixels});
            pictureDepth_ = stack_.size();
        }
        break;
    case W::Field:
        fields_.append(TField());
        // The groups \fldinst and \fldrslt are nested in this one and inherit the index, which is
        // how the result finds its instruction.
        g.Field = int(fields_.size() - 1);
        break;
    case W::FldInst:
        g.Dest = g.Field >= 0 ? TRtfDest::FieldInst : TRtfDest::Skip;
        break;
    case W::FldRslt:
        g.Dest = TRtfDest::Text;
        if (g.Field >= 0) {
            TField &f = fields_[g.Field];
            // The instruction is complete by now, as \fldinst comes before \fldrslt. It is parsed
            // once, even if the result is split over several groups.
            if (!f.Parsed) {
                f.Href = RtfHyperlinkTarget(f.Instruction);
                f.Parsed = true;
            }
            // Part of the character state, so formatting groups inside the result keep the link
            // and it ends with the group. A field that is no link leaves the link of a field
            // around it alone.
            if (!f.Href.isEmpty()) c.LinkField = g.Field;
        }
        break;
    case W::Pn:
        g.Dest = TRtfDest::Pn;
        p.Pn = TRtfPnState();
        break;
    case W::ListTable:
        g.Dest = TRtfDest::ListTable;
        break;
    case W::OverrideTable:
        g.Dest = TRtfDest::OverrideTable;
        break;
    case W::Upr:
        g.Outer = g.Dest;
        g.Dest = TRtfDest::UprPart;
        break;
    // Their text is read like the text around them, so the destination stays as it is.
    case W::Ud:
    case W::TextDest:
        break;
    case W::Plain: {
        // \plain resets formatting, but the link comes from the field around the text and not from
        // formatting; without this a \plain inside a result would cut the link off.
        const int link = c.LinkField;
        c = TRtfCharState();
        c.LinkField = link;
        break;
    }
    case W::B:
        c.Bold = on;
        break;
    case W::I:
        c.Italic = on;
        break;
    case W::Ul:
        c.Underline = on;
        break;
    case W::UlNone:
        c.Underline = false;
        break;
    case W::Strike:
        c.Strike = on;
        break;
    case W::F:
        c.Font = param;
        break;
    case W::Fs:
        // In half points: 24, or 12 points, stands in for zero and negative sizes, and the cap of
        // 3276 makes 1638 points.
        c.HalfPoints = param > 0 ? qMin(param, 3276) : 24;
        break;
    case W::Cf:
        c.Fore = param;
        break;
    case W::Cb:
        c.Back = param;
        break;
    case W::Super:
        c.Vertical = TRtfVertical::Super;
        break;
    case W::Sub:
        c.Vertical = TRtfVertical::Sub;
        break;
    case W::NoSuperSub:
        c.Vertical = TRtfVertical::Normal;
        break;
    case W::Up:
        c.Vertical = (hasParam && param == 0) ? TRtfVertical::Normal : TRtfVertical::Super;
        break;
    case W::Dn:
        c.Vertical = (hasParam && param == 0) ? TRtfVertical::Normal : TRtfVertical::Sub;
        break;
    case W::Par:
    // Tables become plain lines: each \cell gives a tab and \row ends the paragraph, so two cells
    // read as "A", tab, "B", tab.
    case W::Row:
        EndParagraph();
        break;
    case W::Pard:
        // Drops everything kept for the paragraph, including tab stops and list membership.
        p = TRtfParaState();
        break;
    case W::Ql:
        // Align is an index into aligns in BlockFormat(); a new value needs an entry there.
        p.Align = 0;
        break;
    case W::Qc:
        p.Align = 1;
        break;
    case W::Qr:
        p.Align = 2;
        break;
    case W::Qj:
        p.Align = 3;
        break;
    case W::Fi:
        p.First = Twips(param);
        break;
    case W::Li:
        p.Left = Twips(param);
        break;
    case W::Ri:
        p.Right = Twips(param);
        break;
    case W::Sb:
        p.Before = Twips(param);
        break;
    case W::Sa:
        p.After = Twips(param);
        break;
    case W::Sl:
        p.Sl = Twips(param);
        break;
    case W::SlMult:
        p.SlMult = param;
        break;
    case W::Tx:
        // The kind comes before its stop and holds for one stop: in \tqr\tx1440\tx2880 the first
        // is a right tab, the second a left one. NextTabKind indexes kinds in BlockFormat().
        if (p.Tabs.size() < MaxTabs) p.Tabs.append({Twips(param), p.NextTabKind});
        p.NextTabKind = 0;
        break;
    case W::Tqc:
        p.NextTabKind = 1;
        break;
    case W::Tqr:
        p.NextTabKind = 2;
        break;
    case W::Tqdec:
        p.NextTabKind = 3;
        break;
    case W::Ls:
        p.Ls = param;
        break;
    case W::Ilvl:
        p.Ilvl = param;
        break;
    case W::RtlPar:
        p.Rtl = true;
        break;
    case W::LtrPar:
        p.Rtl = false;
        break;
    case W::Cell:
    case W::Tab:
        Emit(u"\t");
        break;
    case W::Line: {
        const QChar ch(QChar::LineSeparator);
        Emit(QStringView(&ch, 1));
        break;
    }
    default:
        break;
    }
}

// Text comes in many short pieces with the same state, so the last format made is kept. The
// reference points into the parser and its content changes with the next state asked for; the
// builder copies what it needs.
const QTextCharFormat &TRtfParser::CharFormat() {
    const TRtfCharState &s = G().Char;
    if (cacheValid_ && s == cachedState_) return cachedFormat_;
    QTextCharFormat f;
    const QString family = tables_.FontName(s.Font >= 0 ? s.Font : defaultFont_);
    if (!family.isEmpty()) f.setFontFamilies(QStringList{family});
    f.setFontPointSize(s.HalfPoints / 2.0);
    f.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.Italic);
    f.setFontUnderline(s.Underline);
    f.setFontStrikeOut(s.Strike);
    const QColor fore = tables_.Color(s.Fore);
    // A color the table does not give stays unset, so the text follows the editor's own colors.
    if (fore.isValid()) f.setForeground(fore);
    const QColor back = tables_.Color(s.Back);
    if (back.isValid()) f.setBackground(back);
    if (s.Vertical == TRtfVertical::Super)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (s.Vertical == TRtfVertical::Sub)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (s.LinkField >= 0 && s.LinkField < fields_.size()) {
        f.setAnchor(true);
        f.setAnchorHref(fields_[s.LinkField].Href);
    }
    cachedState_ = s;
    cachedFormat_ = f;
    cacheValid_ = true;
    return cachedFormat_;
}

QTextBlockFormat TRtfParser::BlockFormat() const {
    const TRtfParaState &p = stack_.back().Para;
    QTextBlockFormat f;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                           Qt::AlignJustify};
    // Left is the default and stays unset.
    if (p.Align > 0) f.setAlignment(aligns[p.Align]);
    // List paragraphs take their indent from the list's level.
    const bool inList = p.Ls > 0 || p.Pn.Type != TRtfPnState::None;
    if (!inList) {
        if (p.Left > 0) f.setLeftMargin(p.Left / TwipsPerPixel);
        // A hanging indent may reach back as far as the left margin but not past it: \li360\fi-720
        // is held to -360 twips, which is -24 pixels.
        if (p.First != 0) f.setTextIndent(qMax(p.First, -qMax(p.Left, 0)) / TwipsPerPixel);
    }
    if (p.Right > 0) f.setRightMargin(p.Right / TwipsPerPixel);
    if (p.Before > 0) f.setTopMargin(p.Before / TwipsPerPixel);
    if (p.After > 0) f.setBottomMargin(p.After / TwipsPerPixel);
    // Below zero the height is exact: \sl-240 gives 16 pixels. Above zero \slmult decides: \sl360
    // with \slmult1 is 360 * 100 / 240 = 150 percent, without it at least 24 pixels.
    if (p.Sl < 0)
        f.setLineHeight(-p.Sl / TwipsPerPixel, QTextBlockFormat::FixedHeight);
    else if (p.Sl > 0 && p.SlMult != 0)
        f.setLineHeight(p.Sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    else if (p.Sl > 0)
        f.setLineHeight(p.Sl / TwipsPerPixel, QTextBlockFormat::MinimumHeight);
    if (p.Rtl) f.setLayoutDirection(Qt::RightToLeft);
    if (!p.Tabs.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        static const QTextOption::TabType kinds[] = {QTextOption::LeftTab, QTextOption::CenterTab,
                                                     QTextOption::RightTab,
                                                     QTextOption::DelimiterTab};
        // Has to follow the margins above, which the positions are reckoned from. With
        // \li720\fi-360 the first line starts at 48 - 24 = 24 pixels, so \tx1440 lands at 96 - 24
        // = 72.
        for (const TRtfTabStop &t : p.Tabs) {
            if (t.Twips < 0) continue;
            // RTF counts tab stops from the margin; the editor from where the
            // paragraph's first line starts (margin plus first-line indent).
            QTextOption::Tab tab(t.Twips / TwipsPerPixel - (f.leftMargin() + f.textIndent()),
                                 kinds[t.Kind]);
            if (t.Kind == 3) tab.delimiter = QLatin1Char('.');
            tabs.append(tab);
        }
        f.setTabPositions(tabs);
    }
    return f;
}

// RTF gives a paragraph the properties in force at its end, so the formats are made here and not
// when its text begins.
void TRtfParser::EndParagraph() {
    FlushBytes();
    if (textOnly_) {
        builder_.EndParagraph(QTextBlockFormat(), nullptr);
        return;
    }
    const std::optional<TRtfListItem> item = tables_.ListItem(G().Para);
    builder_.EndParagraph(BlockFormat(), item ? &*item : nullptr);
}

void TRtfParser::EndPicture() {
    const TRtfPicture pic = std::move(*picture_);
    // Emptied before any return below, or TextWord() would skip every later \pict.
    picture_.reset();
    if (textOnly_) return; // pictures hold no text
    const QByteArray data = pic.Data();
    // When GroupEnd() calls, the \pict group is gone and G() is the group around it; a picture
    // there is shown only if that group holds document text.
    if (data.isEmpty() || G().Dest != TRtfDest::Text) return;
    // Named by content: a picture repeated in the document is decoded and
    // stored once, and names never clash when documents are merged.
    const QString name =
        QStringLiteral("rtfimage:") +
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    if (builder_.HasImage(name)) {
        const QImage image =
            qvariant_cast<QImage>(doc_->resource(QTextDocument::ImageResource, QUrl(name)));
        // The stored image gives the pixel size, while goal and scale come from this \pict, so one
        // resource can be shown at several sizes. The pixel budget is not charged again.
        builder_.AppendImage(name, QImage(), pic.ShownSize(image.size()), CharFormat());
        return;
    }
    // Held to the smaller of the remaining budget and the limit per picture. With 10 million
    // pixels left, a 4000 by 3000 image is left out, and a later one of 1000 by 1000 still fits.
    const QImage image = pic.DecodeImage(pixelBudget_);
    if (image.isNull()) return;
    pixelBudget_ -= qint64(image.width()) * image.height();
    builder_.AppendImage(name, image, pic.ShownSize(image.size()), CharFormat());
}

} // namespace

bool TRtfReader::IsRtf(QByteArrayView bytes) {
    // The match is at the very first byte: leading white space or a byte order mark makes it fail.
    return bytes.startsWith("{\\rtf");
}

// Replaces the content of doc, which is cleared even when the input turns out not to be RTF. If
// the groups are not all closed the result is false, but what was read up to there stays in doc.
bool TRtfReader::Read(QByteArrayView rtf, QTextDocument *doc) {
    error_.clear();
    const bool undo = doc->isUndoRedoEnabled();
    // Switched off before clearing, so loading leaves no undo steps; the caller's setting comes
    // back at the end on both paths.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    bool ok = false;
    if (!IsRtf(rtf)) {
        error_ = QStringLiteral("The text is not RTF.");
    } else {
        // One edit for the whole text: a document shown in an editor then
        // lays out once, not once per run of text.
        QTextCursor edit(doc);
        edit.beginEditBlock();
        TRtfParser parser(rtf, doc, limits_);
        ok = parser.Run();
        edit.endEditBlock();
        if (!ok) error_ = QStringLiteral("The RTF text ends before all of its groups are closed.");
    }
    doc->setUndoRedoEnabled(undo);
    return ok;
}

// Like Read(), it keeps the text read so far when the input ends early, so false does not mean
// that text is empty.
bool TRtfReader::ReadText(QByteArrayView rtf, QString &text) {
    error_.clear();
    text.resize(0); // a caller reading note after note keeps one buffer
    if (!IsRtf(rtf)) {
        error_ = QStringLiteral("The text is not RTF.");
        return false;
    }
    // A character takes at least one byte, so this much room is seldom
    // outgrown; pictures can make a note far larger than its text, hence the cap.
    text.reserve(qMin<qsizetype>(rtf.size(), 1024 * 1024));
    TRtfParser parser(rtf, &text, limits_);
    const bool ok = parser.Run();
    if (!ok) error_ = QStringLiteral("The RTF text ends before all of its groups are closed.");
    return ok;
}
