// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_tables.h"

#include "rtf_codepage.h"
#include "rtf_reader.h"

namespace {

// Nine levels is what RTF lists have; the reader keeps no more.
constexpr int MaxLevels = 9;
// Word's own limit for a list's first number.
constexpr int MaxStart = 32767;

// A bullet character's list style.
QTextListFormat::Style BulletStyle(QStringView levelText) {
    // The first character is the length; the bullet follows.
    const char16_t c = levelText.size() > 1 ? levelText[1].unicode() : 0x2022;
    // With no character after the length, c is the round bullet 0x2022, which takes the default
    // branch and gives a disc, as does any character not listed here.
    switch (c) {
    case 'o':
    case 0x25E6:
    case 0x25CB:
    case 0xF06F:
        return QTextListFormat::ListCircle;
    case 0x25AA:
    case 0x25A0:
    case 0xF0A7:
    case 0x00A7:
    case 0xF06E:
        return QTextListFormat::ListSquare;
    default:
        return QTextListFormat::ListDisc;
    }
}

// \levelnfc and \pn numbering types to a list style.
QTextListFormat::Style NumberStyle(int nfc) {
    // Type 0 and any type not listed count in decimal, so a paragraph with an unsupported
    // numbering still shows a number.
    switch (nfc) {
    case 1:
        return QTextListFormat::ListUpperRoman;
    case 2:
        return QTextListFormat::ListLowerRoman;
    case 3:
        return QTextListFormat::ListUpperAlpha;
    case 4:
        return QTextListFormat::ListLowerAlpha;
    default:
        return QTextListFormat::ListDecimal;
    }
}

// Qt's own default suffix is ".", so that one is left unset. An empty suffix must be set, or the
// number would be shown with a full stop its definition doesn't have.
void SetAffixes(QTextListFormat &fmt, const QString &prefix, const QString &suffix) {
    if (!prefix.isEmpty()) fmt.setNumberPrefix(prefix);
    if (suffix != QLatin1String(".")) fmt.setNumberSuffix(suffix);
}

} // namespace

// A number defined twice starts again from an empty entry, so nothing of the earlier one remains.
void TRtfTables::BeginFont(int number) {
    currentFont_ = number;
    fonts_[number] = TFont();
}

void TRtfTables::SetFontCharset(int charset) {
    // Looking the entry up first keeps operator[] from creating one when no font has been opened
    // yet.
    if (fonts_.contains(currentFont_)) fonts_[currentFont_].Charset = charset;
}

void TRtfTables::SetFontCodePage(int cp) {
    if (fonts_.contains(currentFont_)) fonts_[currentFont_].CodePage = cp;
}

void TRtfTables::FontText(QStringView text) {
    auto it = fonts_.find(currentFont_);
    if (it == fonts_.end() || it->NameDone) return;
    const qsizetype semi = text.indexOf(u';');
    if (semi < 0) {
        // A name can arrive in several pieces, which are joined until the ";". Once it holds 256
        // characters, further pieces without a ";" are dropped.
        if (it->Name.size() < 256) it->Name.append(text);
        return;
    }
    it->Name.append(text.first(semi));
    it->Name = it->Name.trimmed();
    it->NameDone = true;
}

QString TRtfTables::FontName(int number) const {
    auto it = fonts_.constFind(number);
    // An entry that never met its ";" has not been trimmed yet.
    return it == fonts_.constEnd() ? QString() : it->Name.trimmed();
}

int TRtfTables::FontCodePage(int number, int documentCp) const {
    auto it = fonts_.constFind(number);
    if (it == fonts_.constEnd()) return documentCp;
    // An explicit \cpg wins over the charset, and the document's code page is the last resort.
    if (it->CodePage > 0) return it->CodePage;
    const int cp = TRtfCodePageDecoder::CodePageOfCharset(it->Charset);
    return cp > 0 ? cp : documentCp;
}

int TRtfTables::DefinedFontCodePage(int documentCp) const {
    return FontCodePage(currentFont_, documentCp);
}

void TRtfTables::SetColorComponent(char which, int value) {
    const int v = qBound(0, value, 255);
    if (which == 'r')
        red_ = v;
    else if (which == 'g')
        green_ = v;
    else
        blue_ = v;
}

void TRtfTables::ColorText(QStringView text) {
    for (QChar c : text) {
        if (c != u';') continue;
        // -1 marks a component that was not given. One given component makes a real colour with
        // the others at 0: ";\red255;" yields an invalid colour at index 0 and (255, 0, 0) at
        // index 1.
        if (red_ < 0 && green_ < 0 && blue_ < 0)
            colors_.append(QColor());
        else
            colors_.append(QColor(qMax(red_, 0), qMax(green_, 0), qMax(blue_, 0)));
        red_ = green_ = blue_ = -1;
    }
}

QColor TRtfTables::Color(int index) const {
    // Index 0 is automatic even when the table gives its first entry a colour.
    return index > 0 && index < colors_.size() ? colors_[index] : QColor();
}

void TRtfTables::BeginList() {
    lists_.append(TList());
}

void TRtfTables::SetListId(int id) {
    if (lists_.isEmpty()) return;
    lists_.last().Id = id;
    // The index stays valid when lists_ grows, which a pointer would not. If an id is repeated,
    // the later list is found.
    listById_.insert(id, lists_.size() - 1);
}

void TRtfTables::BeginLevel() {
    if (!lists_.isEmpty() && lists_.last().Levels.size() < MaxLevels)
        lists_.last().Levels.append(TLevel());
}

void TRtfTables::SetLevelNfc(int nfc) {
    if (!lists_.isEmpty() && !lists_.last().Levels.isEmpty()) lists_.last().Levels.last().Nfc = nfc;
}

void TRtfTables::SetLevelStart(int start) {
    if (!lists_.isEmpty() && !lists_.last().Levels.isEmpty())
        lists_.last().Levels.last().Start = qBound(0, start, MaxStart);
}

void TRtfTables::LevelText(QStringView text) {
    if (lists_.isEmpty() || lists_.last().Levels.isEmpty()) return;
    TLevel &level = lists_.last().Levels.last();
    if (level.TextDone) return;
    const qsizetype semi = text.indexOf(u';');
    level.Text.append(semi < 0 ? text : text.first(semi));
    if (level.Text.size() > 64) level.Text.truncate(64);
    if (semi >= 0) level.TextDone = true;
}

void TRtfTables::BeginOverride() {
    overrideLs_ = overrideId_ = 0;
}

// \listid and \ls may come in either order, as both setters store the pair once ls is positive.
// With \ls2 first, 2 maps to 0 until \listid7 replaces it with 7.
void TRtfTables::SetOverrideListId(int id) {
    overrideId_ = id;
    if (overrideLs_ > 0) overrides_.insert(overrideLs_, overrideId_);
}

void TRtfTables::SetOverrideLs(int ls) {
    overrideLs_ = ls;
    if (overrideLs_ > 0) overrides_.insert(overrideLs_, overrideId_);
}

std::optional<TRtfListItem> TRtfTables::ListItem(const TRtfParaState &para) const {
    TRtfListItem item;
    if (para.Ls > 0) {
        // The clamped level serves the key, the indent and the lookup alike: \ls2\ilvl1 gives
        // "ls:2:1" at indent 2.
        const int level = qBound(0, para.Ilvl, MaxLevels - 1);
        item.Key = QStringLiteral("ls:%1:%2").arg(para.Ls).arg(level);
        item.Format.setIndent(level + 1);
        // The path is \ls number, override, list id, index in lists_, level. A break anywhere on
        // it leaves def null, and the paragraph becomes a plain disc item instead of losing its
        // list.
        const TLevel *def = nullptr;
        auto ov = overrides_.constFind(para.Ls);
        if (ov != overrides_.constEnd()) {
            auto li = listById_.constFind(*ov);
            if (li != listById_.constEnd() && level < lists_[*li].Levels.size())
                def = &lists_[*li].Levels[level];
        }
        if (!def) {
            item.Format.setStyle(QTextListFormat::ListDisc);
            return item;
        }
        if (def->Nfc == 255) return std::nullopt; // a level without a number or bullet
        if (def->Nfc == 23) {
            item.Format.setStyle(BulletStyle(def->Text));
            return item;
        }
        item.Format.setStyle(NumberStyle(def->Nfc));
        RtfSetListStart(item.Format, def->Start);
        // The level text holds its own level's number as the character 'level';
        // what stands before and after it frames the number.
        const QStringView body = QStringView(def->Text).mid(1);
        // Any character below 9 stands for some level's number. "(", 0, ")" has first and last at
        // 1, giving prefix "(" and suffix ")". For 0, ".", 1, "." they are 0 and 2: the suffix is
        // "." and the prefix stays empty, as it does whenever several numbers are present.
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body[i].unicode() < MaxLevels) {
                if (first < 0) first = i;
                last = i;
            }
        }
        if (first >= 0) {
            const QString prefix = first == last ? body.first(first).toString() : QString();
            SetAffixes(item.Format, prefix, body.mid(last + 1).toString());
        }
        return item;
    }
    // Old-style numbering counts only when the paragraph has no positive \ls.
    if (para.Pn.Type == TRtfPnState::None) return std::nullopt;
    item.Persistent = false;
    if (para.Pn.Type == TRtfPnState::Bullet) {
        item.Format.setStyle(QTextListFormat::ListDisc);
        item.Format.setIndent(1);
        item.Key = QStringLiteral("pn:bullet");
        return item;
    }
    item.Format.setStyle(NumberStyle(para.Pn.Style));
    item.Format.setIndent(qBound(1, para.Pn.Level, MaxLevels));
    RtfSetListStart(item.Format, para.Pn.Start);
    SetAffixes(item.Format, para.Pn.Before, para.Pn.After);
    // The start number is not part of the key, so paragraphs differing only in it get equal keys.
    // Before and After go in through one arg call, so a "%4" inside Before is not taken for a
    // place marker. Style 0, level 1, "(" and ")" give "pn:0:1:(|)".
    item.Key = QStringLiteral("pn:%1:%2:%3|%4")
                   .arg(para.Pn.Style)
                   .arg(para.Pn.Level)
                   .arg(para.Pn.Before, para.Pn.After);
    return item;
}
