// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_control_words.h"

#include <array>
#include <cstdint>

#include <QString>
#include <QStringList>

// Maps the control words of RTF to ids and reads the target out of a hyperlink field's
// instruction. RtfWords builds the one list of words, and several spellings may share an id where
// they are treated alike. RtfFindWord searches a faster table whose slots point into that list, so
// the list must stay unchanged once built. RtfIsKnownDestination sorts the ids, not the words,
// into those that open a destination and the rest. RtfHyperlinkTarget stands apart from the tables
// and works on plain text.
const std::unordered_map<std::string_view, TWordInfo> &RtfWords() {
    static const std::unordered_map<std::string_view, TWordInfo> words = [] {
        std::unordered_map<std::string_view, TWordInfo> m;
        // The keys are views and copy no text, so each name must outlive the map; string literals
        // do. Adding a name twice would keep the later entry. The character c matters for W::Char
        // and stays 0 for the other ids.
        auto add = [&m](std::string_view name, W id, char16_t c = 0) { m[name] = {id, c}; };
        add("ansi", W::Ansi);
        add("mac", W::Mac);
        add("pc", W::Pc);
        add("pca", W::Pca);
        add("ansicpg", W::AnsiCpg);
        add("deff", W::Deff);
        add("uc", W::Uc);
        add("u", W::U);
        add("fonttbl", W::FontTbl);
        add("colortbl", W::ColorTbl);
        // These destinations share one id, so code that gets the id alone cannot tell a footnote
        // from a style sheet. A word that needs handling of its own has to leave this list and get
        // its own id.
        for (std::string_view d : {"stylesheet",
                                   "info",
                                   "header",
                                   "headerl",
                                   "headerr",
                                   "headerf",
                                   "footer",
                                   "footerl",
                                   "footerr",
                                   "footerf",
                                   "footnote",
                                   "annotation",
                                   "atnid",
                                   "atnauthor",
                                   "atndate",
                                   "atnicn",
                                   "atnref",
                                   "atntime",
                                   "comment",
                                   "doccomm",
                                   "xe",
                                   "tc",
                                   "txe",
                                   "rxe",
                                   "pntext",
                                   "listtext",
                                   "nonshppict",
                                   "objdata",
                                   "lfolevel",
                                   "levelnumbers",
                                   "listname",
                                   "fldtype",
                                   "private",
                                   "bkmkstart",
                                   "bkmkend",
                                   "themedata",
                                   "colorschememapping",
                                   "datastore",
                                   "latentstyles",
                                   "revtbl",
                                   "rsidtbl",
                                   "filetbl",
                                   "template",
                                   "shpinst",
                                   "pgdsctbl",
                                   "generator",
                                   "userprops"})
            add(d, W::SkipDest);
        add("pict", W::Pict);
        add("field", W::Field);
        add("fldinst", W::FldInst);
        add("fldrslt", W::FldRslt);
        add("pn", W::Pn);
        add("pntxtb", W::PnTxtB);
        add("pntxta", W::PnTxtA);
        add("listtable", W::ListTable);
        add("list", W::List);
        add("listlevel", W::ListLevel);
        add("leveltext", W::LevelText);
        add("listoverridetable", W::OverrideTable);
        add("listoverride", W::Override);
        add("upr", W::Upr);
        add("ud", W::Ud);
        for (std::string_view d : {"shppict", "shprslt", "result", "object"})
            add(d, W::TextDest);
        add("plain", W::Plain);
        add("b", W::B);
        add("i", W::I);
        // Every underline style becomes the same id, so a wave and a dashed line are no longer
        // distinct after the lookup. The word that ends underlining, ulnone, is kept apart.
        for (std::string_view d : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
                                   "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd",
                                   "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            add(d, W::Ul);
        add("ulnone", W::UlNone);
        add("strike", W::Strike);
        add("striked", W::Strike);
        add("f", W::F);
        add("fs", W::Fs);
        add("cf", W::Cf);
        // Three ways to give a background colour share one id, as sect and page share that of par
        // further down.
        add("cb", W::Cb);
        add("highlight", W::Cb);
        add("chcbpat", W::Cb);
        add("super", W::Super);
        add("sub", W::Sub);
        add("nosupersub", W::NoSuperSub);
        add("up", W::Up);
        add("dn", W::Dn);
        add("par", W::Par);
        add("sect", W::Par);
        add("page", W::Par);
        add("row", W::Row);
        add("nestrow", W::Row);
        add("cell", W::Cell);
        add("nestcell", W::Cell);
        add("pard", W::Pard);
        add("ql", W::Ql);
        add("qc", W::Qc);
        add("qr", W::Qr);
        add("qj", W::Qj);
        add("qd", W::Qj);
        add("fi", W::Fi);
        add("li", W::Li);
        add("lin", W::Li);
        add("ri", W::Ri);
        add("rin", W::Ri);
        add("sb", W::Sb);
        add("sa", W::Sa);
        add("sl", W::Sl);
        add("slmult", W::SlMult);
        add("tx", W::Tx);
        add("tb", W::Tx);
        add("tqr", W::Tqr);
        add("tqc", W::Tqc);
        add("tqdec", W::Tqdec);
        add("ls", W::Ls);
        add("ilvl", W::Ilvl);
        add("rtlpar", W::RtlPar);
        add("ltrpar", W::LtrPar);
        add("line", W::Line);
        add("softline", W::Line);
        add("lbr", W::Line);
        add("tab", W::Tab);
        // From here to rtlmark the entry carries the character itself, so one case for W::Char can
        // serve all these words.
        add("emdash", W::Char, 0x2014);
        add("endash", W::Char, 0x2013);
        add("emspace", W::Char, 0x2003);
        add("enspace", W::Char, 0x2002);
        add("qmspace", W::Char, 0x2005);
        add("bullet", W::Char, 0x2022);
        add("lquote", W::Char, 0x2018);
        add("rquote", W::Char, 0x2019);
        add("ldblquote", W::Char, 0x201C);
        add("rdblquote", W::Char, 0x201D);
        add("zwj", W::Char, 0x200D);
        add("zwnj", W::Char, 0x200C);
        add("ltrmark", W::Char, 0x200E);
        add("rtlmark", W::Char, 0x200F);
        add("fcharset", W::FCharset);
        add("cpg", W::Cpg);
        add("red", W::Red);
        add("green", W::Green);
        add("blue", W::Blue);
        add("listid", W::ListId);
        add("levelnfc", W::LevelNfc);
        add("levelnfcn", W::LevelNfc);
        add("levelstartat", W::LevelStartAt);
        add("pngblip", W::PngBlip);
        add("jpegblip", W::JpegBlip);
        // Picture formats other than PNG and JPEG are known by name but not told apart.
        for (std::string_view d : {"emfblip", "wmetafile", "macpict", "pmmetafile", "dibitmap",
                                   "wbitmap", "wbmbitspixel"})
            add(d, W::OtherBlip);
        add("picw", W::PicW);
        add("pich", W::PicH);
        add("picwgoal", W::PicWGoal);
        add("pichgoal", W::PicHGoal);
        add("picscalex", W::PicScaleX);
        add("picscaley", W::PicScaleY);
        add("pnlvlblt", W::PnLvlBlt);
        add("pnlvlbody", W::PnLvlBody);
        add("pnlvlcont", W::PnLvlCont);
        add("pnlvl", W::PnLvl);
        add("pndec", W::PnDec);
        add("pnucltr", W::PnUcLtr);
        add("pnlcltr", W::PnLcLtr);
        add("pnucrm", W::PnUcRm);
        add("pnlcrm", W::PnLcRm);
        add("pnstart", W::PnStart);
        return m;
    }();
    return words;
}

namespace {

// FNV-1a over the word's letters.
uint32_t WordHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The words again in an open-addressed table: a note holds thousands of control
// words and each is looked up, so the lookup is a hash and one or two compares.
struct TWordTable {
    // The power of two lets Size - 1 act as a mask in place of a division. There must always be
    // free slots, since both probing loops end at an empty one.
    static constexpr uint32_t Size = 1024; // a power of two, well above the word count
    struct TSlot {
        std::string_view Name;
        const TWordInfo *Info = nullptr;
    };
    std::array<TSlot, Size> Slots{};

    TWordTable() {
        // Binds by reference, so &info is the address of the entry inside the map, which stays put
        // because the map is never changed.
        for (const auto &[name, info] : RtfWords()) {
            // The low ten bits pick the first slot: the word "b" starts at 485. If that is taken,
            // the next slots are tried, and the mask wraps 1023 round to 0.
            uint32_t i = WordHash(name) & (Size - 1);
            while (Slots[i].Info)
                i = (i + 1) & (Size - 1);
            Slots[i] = {name, &info};
        }
    }
    const TWordInfo *Find(std::string_view name) const {
        for (uint32_t i = WordHash(name) & (Size - 1);; i = (i + 1) & (Size - 1)) {
            const TSlot &s = Slots[i];
            // An empty slot ends the search: the constructor would have put the word here or
            // earlier. This holds only because nothing is ever removed from the table.
            if (!s.Info) return nullptr;
            if (s.Name == name) return s.Info;
        }
    }
};

} // namespace

// The table is built on the first call and then shared. Returns nullptr for an unknown word;
// otherwise the pointer stays valid while the program runs. Matching is exact, including case.
const TWordInfo *RtfFindWord(std::string_view name) {
    static const TWordTable table;
    return table.Find(name);
}

// A new destination id in RtfWords must be added here too, or it falls to the default and counts
// as an ordinary word.
bool RtfIsKnownDestination(W id) {
    switch (id) {
    case W::FontTbl:
    case W::ColorTbl:
    case W::SkipDest:
    case W::Pict:
    case W::Field:
    case W::FldInst:
    case W::FldRslt:
    case W::Pn:
    case W::PnTxtB:
    case W::PnTxtA:
    case W::ListTable:
    case W::List:
    case W::ListLevel:
    case W::LevelText:
    case W::OverrideTable:
    case W::Override:
    case W::Upr:
    case W::Ud:
    case W::TextDest:
        return true;
    default:
        return false;
    }
}

// Splits the instruction into arguments and then reads them in order. For example, HYPERLINK
// "a.htm" \l "top" gives four arguments and the result a.htm#top. An instruction of another kind,
// such as PAGE, gives an empty string.
QString RtfHyperlinkTarget(const QString &instruction) {
    QStringList args;
    const qsizetype n = instruction.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && instruction[i].isSpace())
            ++i;
        if (i >= n) break;
        QString arg;
        if (instruction[i] == u'"') {
            ++i;
            while (i < n && instruction[i] != u'"') {
                // Within quotes a backslash escapes only a backslash or a quote; before any other
                // character it is kept as text.
                if (instruction[i] == u'\\' && i + 1 < n &&
                    (instruction[i + 1] == u'\\' || instruction[i + 1] == u'"'))
                    ++i;
                arg.append(instruction[i]);
                ++i;
            }
            // When the closing quote is missing this moves i to n + 1, which still ends the outer
            // loop, and the text read so far counts as the argument.
            ++i; // closing quote
        } else {
            // No unescaping here, so a switch such as \l keeps the backslash it is recognized by.
            while (i < n && !instruction[i].isSpace())
                arg.append(instruction[i++]);
        }
        args.append(arg);
    }
    if (args.isEmpty() || args[0].compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) != 0)
        return QString();
    QString url, anchor;
    for (qsizetype k = 1; k < args.size(); ++k) {
        const QString &a = args[k];
        // The test on k + 1 guards the read of the next argument; a \l at the very end falls
        // through to the plain switches and is ignored.
        if (a.compare(QLatin1String("\\l"), Qt::CaseInsensitive) == 0 && k + 1 < args.size()) {
            anchor = args[++k];
        } else if ((a.compare(QLatin1String("\\o"), Qt::CaseInsensitive) == 0 ||
                    a.compare(QLatin1String("\\t"), Qt::CaseInsensitive) == 0) &&
                   k + 1 < args.size()) {
            // Steps over the value, which would otherwise be taken for the address when it comes
            // before it.
            ++k; // screen tip or target frame
        } else if (a.startsWith(u'\\')) {
            // a switch without an argument
        } else if (url.isEmpty()) {
            // The first non-empty argument wins and later ones are ignored.
            url = a;
        }
    }
    // With an anchor alone the result is just the fragment, such as #top.
    if (!anchor.isEmpty()) return url + u'#' + anchor;
    return url;
}
