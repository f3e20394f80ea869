// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The state the RTF reader keeps per group: character and paragraph
// properties and the destination the group's text goes to.
#pragma once

#include <QList>
#include <QString>

// Where the text of a group goes.
enum class TRtfDest {
    Text,          // the document body
    Skip,          // ignored with everything inside
    UprPart,       // a part of \upr: ignored unless it is the \ud part
    FontTable,     // \fonttbl
    ColorTable,    // \colortbl
    FieldInst,     // \fldinst: the field's instruction
    Picture,       // \pict
    Pn,            // \pn: old-style paragraph numbering
    PnTextBefore,  // \pntxtb
    PnTextAfter,   // \pntxta
    ListTable,     // \listtable
    List,          // \list
    ListLevel,     // \listlevel
    LevelText,     // \leveltext
    OverrideTable, // \listoverridetable
    Override,      // \listoverride
};

enum class TRtfVertical { Normal, Super, Sub };

struct TRtfCharState {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    TRtfVertical Vertical = TRtfVertical::Normal;
    int Font = -1;       // \f number; -1 for the default font
    int HalfPoints = 24; // \fs
    int Fore = 0;        // \cf colour index; 0 = automatic
    int Back = 0;        // \highlight / \cb colour index; 0 = none
    int LinkField = -1;  // hyperlink field whose result this text is, -1 for none

    bool operator==(const TRtfCharState &) const = default;
};

// Old-style numbering (\pn) of a paragraph.
struct TRtfPnState {
    enum Kind { None, Bullet, Numbered };
    Kind Type = None;
    int Level = 1; // 1..9
    int Style = 0; // 0 decimal, 1 upper roman, 2 lower roman, 3 upper letter, 4 lower letter
    int Start = 1;
    QString Before; // \pntxtb
    QString After;  // \pntxta
};

struct TRtfTabStop {
    int Twips = 0;
    int Kind = 0; // 0 left, 1 centre, 2 right, 3 decimal
};

struct TRtfParaState {
    int Align = 0;  // 0 left, 1 centre, 2 right, 3 justified
    int First = 0;  // \fi, twips
    int Left = 0;   // \li
    int Right = 0;  // \ri
    int Before = 0; // \sb
    int After = 0;  // \sa
    int Sl = 0;     // \sl
    int SlMult = 0; // \slmult
    bool Rtl = false;
    int Ls = 0;   // \ls, 0 = none
    int Ilvl = 0; // \ilvl
    TRtfPnState Pn;
    QList<TRtfTabStop> Tabs;
    int NextTabKind = 0; // kind for the next \tx
};

struct TRtfGroup {
    TRtfDest Dest = TRtfDest::Text;
    TRtfDest Outer = TRtfDest::Text; // destination around an \upr group
    int Field = -1;                  // innermost field the group is in
    TRtfCharState Char;
    TRtfParaState Para;
    int Uc = 1; // bytes to skip after \uN
};
