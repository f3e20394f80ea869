// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "config_options.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

#include "my_settings.h"

namespace {

// The keys of the file in the order in which they are written. One walk
// serves reading and writing, so the two can never disagree about a key.
template <class V> void VisitKeys(V &v, TConfigOptions &o) {
    // Each call passes a section and a key that together form one line of the file, such as
    // "MainForm.left". When reading, a key that is absent leaves the field as it was, so the -1
    // placement defaults survive a file without them.
    v.Int("MainForm", "left", o.MainForm.left);
    v.Int("MainForm", "top", o.MainForm.top);
    v.Int("MainForm", "width", o.MainForm.width);
    v.Int("MainForm", "height", o.MainForm.height);
    v.Int("MainForm", "state", o.MainForm.state);
    v.Int("MainForm", "StartCount", o.MainForm.StartCount);

    // The three bars store the same four keys, so a table pairs each section name with a reference
    // to its band. Reading therefore fills the record itself and not a copy. The order of the rows
    // is the order of the lines in a new file.
    const struct {
        const char *section;
        TBandOptions &band;
    } bands[] = {{"MainMenuBar", o.MainMenuBar},
                 {"MainToolBar", o.MainToolBar},
                 {"QbxPathBar", o.QbxPathBar}};
    for (const auto &b : bands) {
        v.Bool(b.section, "visible", b.band.visible);
        v.Bool(b.section, "break", b.band.Break);
        v.Int(b.section, "index", b.band.index);
        v.Int(b.section, "left", b.band.left);
    }
    // Only the path bar stores its colour, so this key stands outside the loop. Lines are found by
    // section and key together, which lets one section be visited in two places.
    v.Color("QbxPathBar", "bkColor", o.QbxPathBar.bkColor);

    v.Bool("ErrMsgBox", "details", o.ErrMsgBox.details);
    v.Color("PromptLine", "txtColor", o.PromptLine.txtColor);
    v.Bool("PromptLine", "ProgressDetails", o.PromptLine.ProgressDetails);
    v.Bool("PromptLine", "ShowFilesProgress", o.PromptLine.ShowFilesProgress);
    v.Bool("BtnGlyph", "UserDefined", o.BtnGlyph.UserDefined);
    // Read as plain text, so a missing key keeps the present folder. The entries of PathHistory
    // behave differently and fall back to DefaultPath().
    v.Text("BtnGlyph", "path", o.BtnGlyph.path);

    auto &t = o.TreeView;
    v.Bool("TreeView", "visible", t.visible);
    v.Int("TreeView", "width", t.width);
    v.Bool("TreeView", "ShowQbxPath", t.ShowQbxPath);
    v.Bool("TreeView", "ShowLines", t.ShowLines);
    v.Bool("TreeView", "HotTrack", t.HotTrack);
    v.Bool("TreeView", "ToolTips", t.ToolTips);
    v.Bool("TreeView", "AutoExpand", t.AutoExpand);
    v.Bool("TreeView", "RowSelect", t.RowSelect);
    v.Bool("TreeView", "icons", t.icons);
    v.Color("TreeView", "bkColor", t.bkColor);
    v.Bool("TreeView", "AutoEditing", t.AutoEditing);
    v.Bool("TreeView", "DragExpand", t.DragExpand);
    v.Int("TreeView", "ExpandDelay", t.ExpandDelay);
    v.Bool("TreeView", "DragScrollX", t.DragScrollX);
    v.Bool("TreeView", "DragScrollY", t.DragScrollY);
    v.Int("TreeView", "ScrollMargin", t.ScrollMargin);
    v.Int("TreeView", "ScrollInterval", t.ScrollInterval);

    auto &e = o.editor;
    v.Text("editor", "DefFontName", e.DefFontName);
    v.Int("editor", "DefFontSize", e.DefFontSize);
    v.Bool("editor", "DefFontBold", e.DefFontBold);
    v.Bool("editor", "DefFontUnderline", e.DefFontUnderline);
    v.Color("editor", "DefFontColor", e.DefFontColor);
    v.Bool("editor", "URLDetect", e.URLDetect);
    v.Bool("editor", "URLClickMenu", e.URLClickMenu);
    v.Bool("editor", "AllowInplace", e.AllowInplace);
    v.Bool("editor", "AllowObjects", e.AllowObjects);
    // The clamp runs only when a value was really read: Reader::Int returns false for a missing
    // key, and v.reading is false for Writer. Without the second test a save would change a record
    // that WriteTo received as const. A stored 40 becomes 11 and a stored -2 becomes 0.
    if (v.Int("editor", "ImeMode", e.ImeMode) && v.reading)
        e.ImeMode = std::clamp(e.ImeMode, 0, 11);
    v.Text("editor", "ImeName", e.ImeName);
    v.Bool("editor", "PlainText", e.PlainText);
    v.Int("editor", "UndoLimit", e.UndoLimit);
    v.Bool("editor", "WantReturns", e.WantReturns);
    v.Bool("editor", "WantTabs", e.WantTabs);
    v.Bool("editor", "WordSelection", e.WordSelection);
    v.Bool("editor", "WordWrap", e.WordWrap);
    v.Color("editor", "bkColor", e.bkColor);

    auto &l = o.ListView;
    v.Bool("ListView", "visible", l.visible);
    v.Int("ListView", "height", l.height);
    v.Int("ListView", "ViewStyle", l.ViewStyle);
    // Stored as one comma-separated value, for example "0,2,5". Reading replaces the whole list,
    // and an empty value gives an empty list.
    v.IntList("ListView", "ColumnIDs", l.ColumnIDs);
    v.Bool("ListView", "GridLines", l.GridLines);
    v.Bool("ListView", "HotTrack", l.HotTrack);
    v.Bool("ListView", "RowSelect", l.RowSelect);
    v.Bool("ListView", "AutoHide", l.AutoHide);
    v.Color("ListView", "bkColor", l.bkColor);
    v.Bool("ListView", "ShowNoteFile", l.ShowNoteFile);
    v.Bool("ListView", "MatchesOnly", l.MatchesOnly);
    v.Color("FoundList", "bkColor", o.FoundList.bkColor);
    v.Bool("FileIcon", "visible", o.FileIcon.visible);
    // Written in hexadecimal, so the default appears as 0x300000. A decimal number typed into the
    // file is read too, because both forms go through ParseInt.
    v.HexInt("FileIcon", "MaxSize", o.FileIcon.MaxSize);

    // The list needs a counter and numbered keys, which the single-value calls cannot express, so
    // each visitor handles the whole section. The find options below are treated the same way.
    v.Reopen(o.reopen);

    v.Bool("CopyMove", "RemovedFiles", o.CopyMove.RemovedFiles);
    v.Bool("CopyMove", "RemovedFolders", o.CopyMove.RemovedFolders);

    v.Find(o.FindOptions);

    auto &d = o.DataSafe;
    v.Bool("DataSafe", "ForceFlush", d.ForceFlush);
    v.Bool("DataSafe", "BackupOnOpen", d.BackupOnOpen);
    v.Bool("DataSafe", "BackupOnOptimize", d.BackupOnOptimize);
    v.Bool("DataSafe", "PurgeOnSave", d.PurgeOnSave);
    v.Bool("DataSafe", "DisplayRemoved", d.DisplayRemoved);
    v.Bool("DataSafe", "FastMirror", d.FastMirror);
    v.Bool("DataSafe", "IntegrityCheck", d.IntegrityCheck);
    v.Bool("DataSafe", "AutoSave", d.AutoSave);
    v.Bool("DataSafe", "KeepRecovery", d.KeepRecovery);
    // Minutes with a fraction, written with six decimals, so 15 is stored as 15.000000.
    // AutoSaveIntervalMs turns it into milliseconds and copes with zero, negative and very large
    // values.
    v.Real("DataSafe", "IntervalAutoSave", d.IntervalAutoSave);

    auto &p = o.PathHistory;
    // Path differs from Text on reading: a missing key sets the field to DefaultPath() even when
    // the record held another path before the load.
    v.Path("PathHistory", "AppFile", p.AppFile);
    v.Path("PathHistory", "TxtFile", p.TxtFile);
    v.Path("PathHistory", "MapDir", p.MapDir);
    v.Path("PathHistory", "Branch", p.Branch);
    v.Path("PathHistory", "FileLink", p.FileLink);
    v.Path("PathHistory", "FolderLink", p.FolderLink);
    v.Path("PathHistory", "AddAttachment", p.AddAttachment);
    v.Path("PathHistory", "ExportAttachment", p.ExportAttachment);

    v.Text("TreeImport", "FileWildcard", o.TreeImport.FileWildcard);
    v.Text("TreeImport", "FolderWildcard", o.TreeImport.FolderWildcard);
    v.Text("TreeImport", "CDFileWildcard", o.TreeImport.CDFileWildcard);
    v.Text("TreeImport", "CDFolderWildcard", o.TreeImport.CDFolderWildcard);

    auto &b = o.BrowseInplace;
    v.Bool("BrowseInplace", "offline", b.offline);
    v.Bool("BrowseInplace", "silent", b.silent);
    v.TextList("BrowseInplace", "DefWebFileMatches", b.DefWebFileMatches);
    v.Text("BrowseInplace", "DefWebPage", b.DefWebPage);
    v.Bool("BrowseInplace", "AlbumFrame", b.AlbumFrame);
    v.Text("BrowseInplace", "DefAlbumFrame", b.DefAlbumFrame);

    v.Bool("shortcuts", "enabled", o.shortcuts.enabled);
}

// The index is written in hexadecimal without a prefix: entry 10 is "file[a]" and entry 16 is
// "file[10]". Reader and Writer both build their keys here, so a change of base would make
// existing entries unreadable.
QString Indexed(const char *name, int i) {
    return QString::fromLatin1(name) + u'[' + QString::number(i, 16) + u']';
}

// The scope and option keys of the find options with their bits.
struct FindFlag {
    const char *key;
    // True when the bit belongs to ScopeFlags, false for OptionFlags. The two words reuse the same
    // bit values, InOutline and CaseSens both being 1, so the bit alone does not identify a flag.
    bool scope;
    quint32 bit;
};
const FindFlag findFlags[] = {
    {"InOutline", true, TFindOptions::InOutline},
    {"InEditor", true, TFindOptions::InEditor},
    {"InFileName", true, TFindOptions::InFileName},
    {"InFileBody", true, TFindOptions::InFileBody},
    {"InLinkedFile", true, TFindOptions::InLinkedFile},
    {"InSubNodes", true, TFindOptions::InSubNodes},
    {"CaseSens", false, TFindOptions::CaseSens},
    {"Rewind", false, TFindOptions::Rewind},
    {"FoundList", false, TFindOptions::FoundList},
};

// The visitor that fills the record. Its single-value calls return whether the key was present and
// leave the field untouched when it was not; Path is the exception and returns true in both cases.
// The settings are held by reference and must outlive the walk.
struct Reader {
    static constexpr bool reading = true;
    const TMySettings &s;

    bool Bool(const char *sec, const char *key, bool &x) { return s.ReadBool(sec, key, x); }
    bool Int(const char *sec, const char *key, int &x) { return s.ReadInt(sec, key, x); }
    bool HexInt(const char *sec, const char *key, quint32 &x) { return s.ReadHexInt(sec, key, x); }
    bool Color(const char *sec, const char *key, quint32 &x) { return s.ReadColor(sec, key, x); }
    bool Real(const char *sec, const char *key, double &x) { return s.ReadReal(sec, key, x); }
    bool Text(const char *sec, const char *key, QString &x) { return s.ReadString(sec, key, x); }
    bool IntList(const char *sec, const char *key, QList<int> &x) {
        // The separator has to match the one in Writer::IntList, as the semicolon of TextList has
        // to match its counterpart.
        return s.ReadIntList(sec, key, x, u',');
    }
    bool TextList(const char *sec, const char *key, QStringList &x) {
        return s.ReadStringList(sec, key, x, u';');
    }
    bool Path(const char *sec, const char *key, QString &x) {
        if (!s.ReadString(sec, key, x)) x = TConfigOptions::DefaultPath();
        return true;
    }

    void Reopen(TReopenList &r) {
        // Starts at 0, so a file without FileCount gives an empty list, not the one held before.
        int count = 0;
        s.ReadInt("reopen", "FileCount", count);
        // The limit is clamped only when the file supplies it; otherwise the record keeps its own.
        if (s.ReadInt("reopen", "CountMax", r.CountMax))
            r.CountMax = TReopenList::ClampCountMax(r.CountMax);
        s.ReadBool("reopen", "LoadLast", r.LoadLast);
        s.ReadBool("reopen", "LocateLast", r.LocateLast);
        // The entries are rebuilt from the file alone, so "Reload configuration" replaces the list
        // instead of adding to it.
        r.Clear();
        // No file can hold more entries than it has lines; this bounds the
        // loop whatever FileCount claims.
        count = std::min(count, s.LineCount());
        for (int i = 0; i < count; ++i) {
            // Declared inside the loop so that a key missing for one entry yields an empty path or
            // false, and not the value of the entry before.
            QString doc, item;
            bool readOnly = false;
            s.ReadString("reopen", Indexed("file", i), doc);
            s.ReadString("reopen", Indexed("folder", i), item);
            s.ReadBool("reopen", Indexed("readonly", i), readOnly);
            r.AddReopen(doc, item, readOnly, false);
        }
    }

    void Find(TFindOptions &f) {
        int count = 0;
        s.ReadInt("FindOptions", "StrCount", count);
        // Has to come before the texts are added, because AddFindText compares the size of the
        // history with MaxCount.
        if (s.ReadInt("FindOptions", "MaxCount", f.MaxCount))
            f.MaxCount = TFindOptions::ClampMaxCount(f.MaxCount);
        f.History.clear();
        count = std::min(count, s.LineCount());
        for (int i = 0; i < count; ++i) {
            // Texts are appended, so the most recent one, written first, stays first. AddFindText
            // ignores an empty text, which means a missing or blank "str" key leaves no gap and
            // the history may be shorter than StrCount.
            QString text;
            s.ReadString("FindOptions", Indexed("str", i), text);
            f.AddFindText(text, false);
        }
        // A flag missing from the file is off.
        f.ScopeFlags = 0;
        // Both words start from zero and gain a bit for each key that reads as true. With only
        // InOutline and InSubNodes on, ScopeFlags becomes 1 | 32 = 33.
        f.OptionFlags = 0;
        for (const FindFlag &flag : findFlags) {
            bool on = false;
            s.ReadBool("FindOptions", flag.key, on);
            if (on) (flag.scope ? f.ScopeFlags : f.OptionFlags) |= flag.bit;
        }
        // The file holds -1 or 1 while the record holds DirUp = 1 or DirDown = 2, so the number is
        // translated by its sign. A missing key leaves 0, which means down.
        int direction = 0;
        s.ReadInt("FindOptions", "Direction", direction);
        f.Direction = direction < 0 ? TFindOptions::DirUp : TFindOptions::DirDown;
        // The find text has no key of its own and is taken from the newest history entry. With an
        // empty history it stays as it was.
        if (!f.History.isEmpty()) f.FindText = f.History.first();
    }
};

// The visitor that stores the record, with the same call names as Reader so that VisitKeys
// compiles for both. Its single-value calls return true by way of the comma operator, since a
// write has no "missing key" case.
struct Writer {
    static constexpr bool reading = false;
    TMySettings &s;

    bool Bool(const char *sec, const char *key, bool x) { return s.WriteBool(sec, key, x), true; }
    bool Int(const char *sec, const char *key, int x) { return s.WriteInt(sec, key, x), true; }
    bool HexInt(const char *sec, const char *key, quint32 x) {
        return s.WriteHexInt(sec, key, x), true;
    }
    bool Color(const char *sec, const char *key, quint32 x) {
        return s.WriteColor(sec, key, x), true;
    }
    bool Real(const char *sec, const char *key, double x) { return s.WriteReal(sec, key, x), true; }
    bool Text(const char *sec, const char *key, const QString &x) {
        return s.WriteString(sec, key, x), true;
    }
    bool IntList(const char *sec, const char *key, const QList<int> &x) {
        return s.WriteIntList(sec, key, x, u','), true;
    }
    bool TextList(const char *sec, const char *key, const QStringList &x) {
        return s.WriteStringList(sec, key, x, u';'), true;
    }
    bool Path(const char *sec, const char *key, const QString &x) { return Text(sec, key, x); }

    void Reopen(const TReopenList &r) {
        // Every place up to the limit is written, not only the used ones. With 4 places and 2
        // entries, places 2 and 3 get empty paths and false, which wipes entries left in the file
        // by a longer list. Lines beyond the places stay, but FileCount keeps the reader away from
        // them.
        const int places = TReopenList::ClampCountMax(r.CountMax);
        const int count = std::min(r.Count(), places);
        s.WriteInt("reopen", "FileCount", count);
        s.WriteInt("reopen", "CountMax", r.CountMax);
        s.WriteBool("reopen", "LoadLast", r.LoadLast);
        s.WriteBool("reopen", "LocateLast", r.LocateLast);
        for (int i = 0; i < places; ++i) {
            // Guards the At calls below, which are made only for indexes under count.
            const bool used = i < count;
            s.WriteString("reopen", Indexed("file", i), used ? r.At(i).DocPath : QString());
            s.WriteString("reopen", Indexed("folder", i), used ? r.At(i).ItemPath : QString());
            s.WriteBool("reopen", Indexed("readonly", i), used && r.At(i).ReadOnly);
        }
    }

    void Find(const TFindOptions &f) {
        // The same scheme as in Reopen: unused places are written as empty strings, so a cleared
        // history leaves no old search texts within the limit.
        const int places = TFindOptions::ClampMaxCount(f.MaxCount);
        const int count = std::min(int(f.History.size()), places);
        s.WriteInt("FindOptions", "StrCount", count);
        s.WriteInt("FindOptions", "MaxCount", f.MaxCount);
        for (int i = 0; i < places; ++i)
            s.WriteString("FindOptions", Indexed("str", i), i < count ? f.History[i] : QString());
        // Flags that are off are written as false, replacing an earlier true in the file.
        for (const FindFlag &flag : findFlags)
            s.WriteBool("FindOptions", flag.key,
                        ((flag.scope ? f.ScopeFlags : f.OptionFlags) & flag.bit) != 0);
        s.WriteInt("FindOptions", "Direction", f.Direction == TFindOptions::DirUp ? -1 : 1);
    }
};

} // namespace

TConfigOptions::TConfigOptions() = default;

// The record is not reset first, so values read lie on top of those it already holds. To start
// from the defaults, pass a fresh TConfigOptions.
void TConfigOptions::ReadFrom(const TMySettings &settings) {
    Reader r{settings};
    VisitKeys(r, *this);
}

void TConfigOptions::WriteTo(TMySettings &settings) const {
    // The cast below holds only while no call in VisitKeys changes a field during writing. Any new
    // correction there needs the same v.reading test as ImeMode.
    Writer w{settings};
    // The walk takes the record by reference for reading; writing only reads it.
    VisitKeys(w, const_cast<TConfigOptions &>(*this));
}

bool TConfigOptions::LoadConfig(const QString &path) {
    try {
        if (path.isEmpty()) return false;
        // The file is read completely into separate settings first, so a missing or unreadable
        // file leaves the record unchanged. An exception later, inside ReadFrom, can leave it
        // partly filled.
        TMySettings settings;
        if (!settings.LoadFromFile(path)) return false;
        ReadFrom(settings);
        return true;
    } catch (...) {
        return false;
    }
}

bool TConfigOptions::SaveConfig(const QString &path) const {
    try {
        if (path.isEmpty()) return false;
        TMySettings settings;
        // The present file is loaded before writing so that its comments, unknown keys and line
        // order are kept. isSymLink is tested as well because exists() is false for a link whose
        // target is missing; such a link then fails to load, and the save returns false.
        QFileInfo info(path);
        // Never overwrite a file whose lines could not be kept.
        if (info.exists() || info.isSymLink()) {
            if (!settings.LoadFromFile(path)) return false;
        } else if (!QDir().mkpath(info.absolutePath())) {
            return false;
        }
        WriteTo(settings);
        return settings.SaveToFile(path);
    } catch (...) {
        return false;
    }
}

int TConfigOptions::AutoSaveIntervalMs() const {
    if (!DataSafe.AutoSave) return 0;
    // Rounded to whole milliseconds: 15 minutes give 900000. An interval below half a millisecond
    // rounds to 0 and so counts as off.
    const double ms = std::round(DataSafe.IntervalAutoSave * 60.0 * 1000.0);
    if (!(ms > 0)) return 0; // also NaN
    // Converting a double beyond the int range is undefined, so the value is capped before the
    // cast. 36000 minutes would be 2160000000 ms and become 2147483647.
    if (ms >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(ms);
}

void TConfigOptions::StoreWindowPlacement(int state, int left, int top, int width, int height) {
    MainForm.state = state;
    // Returning here keeps the earlier normal bounds: after 900 by 600, a maximized window changes
    // the state to 2 and the record still holds 900 by 600.
    if (state == 2) return;
    MainForm.left = left;
    MainForm.top = top;
    MainForm.width = width;
    MainForm.height = height;
}
