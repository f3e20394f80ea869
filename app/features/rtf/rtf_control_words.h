// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The control words the RTF reader acts on.
#pragma once

#include <string_view>
#include <unordered_map>

// clang-format off
enum class W {
    // document
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U,
    // destinations
    FontTbl, ColorTbl, SkipDest, Pict, Field, FldInst, FldRslt, Pn, PnTxtB, PnTxtA, ListTable,
    List, ListLevel, LevelText, OverrideTable, Override, Upr, Ud, TextDest,
    // character
    Plain, B, I, Ul, UlNone, Strike, F, Fs, Cf, Cb, Super, Sub, NoSuperSub, Up, Dn,
    // paragraph
    Par, Pard, Ql, Qc, Qr, Qj, Fi, Li, Ri, Sb, Sa, Sl, SlMult, Tx, Tqr, Tqc, Tqdec, Ls, Ilvl,
    RtlPar, LtrPar, Cell, Row,
    // special characters
    Line, Tab, Char,
    // tables, pictures, numbering
    FCharset, Cpg, Red, Green, Blue, ListId, LevelNfc, LevelStartAt, PngBlip, JpegBlip,
    OtherBlip, PicW, PicH, PicWGoal, PicHGoal, PicScaleX, PicScaleY, PnLvlBlt, PnLvlBody,
    PnLvlCont, PnLvl, PnDec, PnUcLtr, PnLcLtr, PnUcRm, PnLcRm, PnStart,
};

// clang-format on

struct TWordInfo {
    W Id;
    char16_t Char = 0; // for W::Char: the character the word stands for
};

// Every known control word by name.
const std::unordered_map<std::string_view, TWordInfo> &RtfWords();
// The word's entry in RtfWords(), or null; the fast way to look one up.
const TWordInfo *RtfFindWord(std::string_view name);

// Destinations this reader understands; any other one marked with \* is skipped.
bool RtfIsKnownDestination(W id);

// The target of a HYPERLINK field instruction ("url" or "url#anchor"), or
// empty for any other field.
class QString;
QString RtfHyperlinkTarget(const QString &instruction);
