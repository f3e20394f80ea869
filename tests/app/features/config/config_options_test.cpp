// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The options record: its file, every key's default and round trip, the
// rules for missing keys, the reopen list and the find history.
#include "config_options.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QPair>

#include "config_test_support.h"
#include "my_settings.h"

namespace {

using Lines = QList<QPair<QByteArray, QByteArray>>; // full key, value

// The file a first save writes: every key with its default, in order.
Lines DefaultFileLines() {
    // The order of the calls is the order of the lines in the file, because the joined result is
    // compared byte by byte with a saved file. A new option needs its line here at the place where
    // SaveConfig writes it.
    Lines l;
    // Splits keys at blanks, so one call adds a line per key with the same value: "left top width
    // height" gives four lines with -1.
    auto add = [&](const char *section, const char *keys, const char *value) {
        for (const QByteArray &k : QByteArray(keys).split(' '))
            l.append({QByteArray(section) + '.' + k, value});
    };
    add("MainForm", "left top width height", "-1");
    add("MainForm", "state", "2");
    add("MainForm", "StartCount", "0");
    const char *bands[] = {"MainMenuBar", "MainToolBar", "QbxPathBar"};
    for (int i = 0; i < 3; ++i) {
        add(bands[i], "visible", i < 2 ? "true" : "false");
        add(bands[i], "break", i < 2 ? "false" : "true");
        add(bands[i], "index", QByteArray::number(i).constData());
        add(bands[i], "left", "9");
    }
    add("QbxPathBar", "bkColor", "0x80000005");
    add("ErrMsgBox", "details", "false");
    add("PromptLine", "txtColor", "0x80");
    add("PromptLine", "ProgressDetails", "true");
    add("PromptLine", "ShowFilesProgress", "false");
    add("BtnGlyph", "UserDefined", "true");
    add("BtnGlyph", "path", ".\\glyphs\\");
    add("TreeView", "visible", "true");
    add("TreeView", "width", "-1");
    add("TreeView", "ShowQbxPath", "false");
    add("TreeView", "ShowLines", "true");
    add("TreeView", "HotTrack", "false");
    add("TreeView", "ToolTips", "true");
    add("TreeView", "AutoExpand RowSelect", "false");
    add("TreeView", "icons", "true");
    add("TreeView", "bkColor", "0x80000005");
    add("TreeView", "AutoEditing DragExpand", "true");
    add("TreeView", "ExpandDelay", "1500");
    add("TreeView", "DragScrollX", "false");
    add("TreeView", "DragScrollY", "true");
    add("TreeView", "ScrollMargin", "20");
    add("TreeView", "ScrollInterval", "150");
    add("editor", "DefFontName", "Verdana");
    add("editor", "DefFontSize", "9");
    add("editor", "DefFontBold DefFontUnderline", "false");
    add("editor", "DefFontColor", "0x8000");
    add("editor", "URLDetect URLClickMenu AllowInplace AllowObjects", "true");
    add("editor", "ImeMode", "3");
    add("editor", "ImeName", "");
    add("editor", "PlainText", "false");
    add("editor", "UndoLimit", "100");
    add("editor", "WantReturns", "true");
    add("editor", "WantTabs WordSelection", "false");
    add("editor", "WordWrap", "true");
    add("editor", "bkColor", "0x80000005");
    add("ListView", "visible", "true");
    add("ListView", "height", "-1");
    add("ListView", "ViewStyle", "3");
    add("ListView", "ColumnIDs", "");
    add("ListView", "GridLines HotTrack RowSelect", "false");
    add("ListView", "AutoHide", "true");
    add("ListView", "bkColor", "0x80000005");
    add("ListView", "ShowNoteFile", "false");
    add("ListView", "MatchesOnly", "true");
    add("FoundList", "bkColor", "0x80000005");
    add("FileIcon", "visible", "true");
    add("FileIcon", "MaxSize", "0x300000");
    add("reopen", "FileCount", "0");
    add("reopen", "CountMax", "16");
    add("reopen", "LoadLast LocateLast", "true");
    // Sixteen places match the default CountMax of 16, and empty places are written too. Base 16
    // keeps the index to one digit: entry 10 is file[a], entry 15 is file[f].
    for (int i = 0; i < 16; ++i) {
        QByteArray x = QByteArray::number(i, 16);
        add("reopen", ("file[" + x + "] folder[" + x + "]").constData(), "");
        add("reopen", ("readonly[" + x + "]").constData(), "false");
    }
    add("CopyMove", "RemovedFiles RemovedFolders", "false");
    add("FindOptions", "StrCount", "0");
    add("FindOptions", "MaxCount", "16");
    for (int i = 0; i < 16; ++i)
        add("FindOptions", ("str[" + QByteArray::number(i, 16) + "]").constData(), "");
    add("FindOptions", "InOutline InEditor InFileName InFileBody InLinkedFile", "true");
    add("FindOptions", "InSubNodes CaseSens", "false");
    add("FindOptions", "Rewind", "true");
    add("FindOptions", "FoundList", "false");
    add("FindOptions", "Direction", "1");
    add("DataSafe", "ForceFlush BackupOnOpen BackupOnOptimize", "true");
    add("DataSafe", "PurgeOnSave DisplayRemoved", "false");
    add("DataSafe", "FastMirror IntegrityCheck", "true");
    add("DataSafe", "AutoSave", "false");
    add("DataSafe", "KeepRecovery", "true");
    add("DataSafe", "IntervalAutoSave", "15.000000");
    add("PathHistory",
        "AppFile TxtFile MapDir Branch FileLink FolderLink AddAttachment ExportAttachment", ".\\");
    add("TreeImport", "FileWildcard FolderWildcard CDFileWildcard CDFolderWildcard", "*.*");
    add("BrowseInplace", "offline", "false");
    add("BrowseInplace", "silent", "true");
    add("BrowseInplace", "DefWebFileMatches", "");
    add("BrowseInplace", "DefWebPage", "defpage.html");
    add("BrowseInplace", "AlbumFrame", "true");
    add("BrowseInplace", "DefAlbumFrame", "albumframe.html");
    add("shortcuts", "enabled", "true");
    return l;
}

// CR LF stands between lines only, so the file ends without a line break.
QByteArray Join(const Lines &lines) {
    QList<QByteArray> out;
    for (const auto &kv : lines)
        out.append(kv.first + "\t\t=" + kv.second);
    return out.join("\r\n");
}

// A value of the written form that differs from v, as a user could set it.
QByteArray OtherValue(const QByteArray &key, const QByteArray &v) {
    // The two list keys default to an empty value, so the checks below would fall through to
    // "-changed", which is neither a column list nor a set of patterns.
    if (key == "ListView.ColumnIDs") return "4,0,2";
    if (key == "BrowseInplace.DefWebFileMatches") return "*.htm;*.html";
    if (v == "true") return "false";
    if (v == "false") return "true";
    // Hexadecimal and decimal fractions are caught before toInt, which reads whole numbers in base
    // 10 here and would fail on both, leaving them to the text rule at the end.
    if (v.startsWith("0x")) return "0x123abc";
    if (v == "15.000000") return "0.500000";
    bool isInt = false;
    int n = v.toInt(&isInt);
    // The number becomes 7, or 8 if it is 7 already, so it is sure to differ. Direction takes -1
    // instead, because the reader reduces it to up or down and would not give a 7 back.
    if (isInt) return key == "FindOptions.Direction" ? "-1" : QByteArray::number(n == 7 ? 8 : 7);
    return v + "-changed";
}

class ConfigFile : public ConfigDirTest {};

TEST_F(ConfigFile, FirstSaveWritesEveryKeyWithItsDefault) {
    TConfigOptions o;
    ASSERT_TRUE(o.SaveConfig(Path("Quillmark.ini")));
    EXPECT_EQ(Join(DefaultFileLines()), ReadFile(Path("Quillmark.ini")));
    TConfigOptions back;
    // Moved off its default of 2 first, so the load has to bring the value back for the records to
    // be equal.
    back.MainForm.state = 0;
    ASSERT_TRUE(back.LoadConfig(Path("Quillmark.ini")));
    EXPECT_TRUE(back == TConfigOptions());
}

// Each key on its own: a file that differs from the defaults in that key only
// reads into a record that writes exactly that file again. A key read into
// the wrong member, or not read or not written, shows up as a different line.
TEST_F(ConfigFile, EveryKeyRoundTripsAlone) {
    const Lines defaults = DefaultFileLines();
    for (int i = 0; i < defaults.size(); ++i) {
        const QByteArray &key = defaults[i].first;
        // The counts and the entries follow from the lists; tested below.
        if (key.contains('[') || key.endsWith("Count") || key.endsWith("CountMax")) continue;
        SCOPED_TRACE(key.toStdString());
        Lines changed = defaults;
        changed[i].second = OtherValue(key, defaults[i].second);
        WriteFile(Path("in.ini"), Join(changed));
        TConfigOptions o;
        ASSERT_TRUE(o.LoadConfig(Path("in.ini")));
        // Fails when the key is not read at all, since the other lines hold the defaults.
        EXPECT_FALSE(o == TConfigOptions());
        // SaveConfig keeps lines already in the file, so an out.ini left by the previous key could
        // hide a key that is not written.
        QFile::remove(Path("out.ini"));
        ASSERT_TRUE(o.SaveConfig(Path("out.ini")));
        EXPECT_EQ(Join(changed), ReadFile(Path("out.ini")));
    }
}

TEST_F(ConfigFile, ListsAndCountsRoundTrip) {
    TConfigOptions o;
    // Set before the entries go in, which then fill the list to its last place. The final false
    // appends, so entry i keeps index i in the file. Odd entries are read-only, so entry 11,
    // written as b, gives the readonly[b] line checked below.
    o.reopen.CountMax = 12;
    for (int i = 0; i < 12; ++i)
        o.reopen.AddReopen(QString("/docs/d%1.qmf").arg(i), QString("\\a\\%1").arg(i), i % 2,
                           false);
    o.FindOptions.MaxCount = 3;
    for (const char *t : {"one", "two", "three"})
        o.FindOptions.AddFindText(t, false);
    // LoadConfig puts the first history text into FindText, so this record must hold the same for
    // the comparison at the end.
    o.FindOptions.FindText = "one";
    ASSERT_TRUE(o.SaveConfig(Path("q.ini")));
    const QByteArray bytes = ReadFile(Path("q.ini"));
    // The eleventh entry's keys carry the index in lower-case hexadecimal.
    EXPECT_TRUE(bytes.contains("\r\nreopen.file[a]\t\t=/docs/d10.qmf\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nreopen.readonly[b]\t\t=true\r\n"));
    // Twelve places end at index b; c would be the thirteenth.
    EXPECT_FALSE(bytes.contains("reopen.file[c]"));
    EXPECT_TRUE(bytes.contains("\r\nFindOptions.StrCount\t\t=3\r\nFindOptions.MaxCount\t\t=3\r\n"
                               "FindOptions.str[0]\t\t=one\r\nFindOptions.str[1]\t\t=two\r\n"
                               "FindOptions.str[2]\t\t=three\r\nFindOptions.InOutline"));
    TConfigOptions back;
    ASSERT_TRUE(back.LoadConfig(Path("q.ini")));
    EXPECT_TRUE(back == o);
}

TEST_F(ConfigFile, CommentsAndBlankLinesStayAndTheKeyIsReplacedInPlace) {
    // The key is in lower case with a single tab before the equals sign. It is still recognised
    // and then written back in the usual spelling and spacing.
    WriteFile(Path("Quillmark.ini"), "# my comment\r\n\r\ntreeview.showlines\t=false");
    TConfigOptions o;
    ASSERT_TRUE(o.LoadConfig(Path("Quillmark.ini")));
    EXPECT_FALSE(o.TreeView.ShowLines);
    ASSERT_TRUE(o.SaveConfig(Path("Quillmark.ini")));
    QList<QByteArray> lines = ReadFile(Path("Quillmark.ini")).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(QByteArray("# my comment\r"), lines[0]);
    EXPECT_EQ(QByteArray("\r"), lines[1]);
    EXPECT_EQ(QByteArray("TreeView.ShowLines\t\t=false\r"), lines[2]);
    EXPECT_EQ(1, ReadFile(Path("Quillmark.ini")).toLower().count("treeview.showlines"));
    // The two extra lines are the comment and the blank one; the existing ShowLines line was
    // replaced, so that key adds no second line.
    EXPECT_EQ(int(DefaultFileLines().size()) + 2, int(lines.size()));
}

TEST_F(ConfigFile, ValuesAsAUserMayWriteThem) {
    WriteFile(Path("q.ini"), "MainForm.left\t\t=0x20\r\nTreeView.icons\t\t=No\r\n"
                             "ListView.GridLines\t\t=0\r\nTreeView.ToolTips\t\t=\r\n"
                             "editor.ImeMode\t\t=20\r\nListView.ColumnIDs\t\t=3,1,x,2\r\n"
                             "editor.UndoLimit\t\t=lots\r\nDataSafe.IntervalAutoSave\t\t=soon");
    TConfigOptions o;
    // These two start from the opposite of what the file should give, so the load has to change
    // them.
    o.TreeView.ToolTips = false;
    o.ListView.GridLines = true;
    ASSERT_TRUE(o.LoadConfig(Path("q.ini")));
    EXPECT_EQ(32, o.MainForm.left);
    EXPECT_FALSE(o.TreeView.icons);
    EXPECT_FALSE(o.ListView.GridLines);
    EXPECT_TRUE(o.TreeView.ToolTips); // an empty value reads as true
    // ImeMode is held between 0 and 11: 20 becomes 11 here, and -4 becomes 0 below.
    EXPECT_EQ(11, o.editor.ImeMode);
    // Reading stops at the first part that is no number, so the 2 after x is lost too.
    EXPECT_EQ((QList<int>{3, 1}), o.ListView.ColumnIDs);
    // Text that is no number reads as 0 and does not fall back to the default of 100.
    EXPECT_EQ(0, o.editor.UndoLimit);
    EXPECT_EQ(0.0, o.DataSafe.IntervalAutoSave);

    WriteFile(Path("q.ini"), "editor.ImeMode\t\t=-4");
    ASSERT_TRUE(o.LoadConfig(Path("q.ini")));
    EXPECT_EQ(0, o.editor.ImeMode);
}

TEST_F(ConfigFile, MissingKeysKeepTheirValuesButTheListsFlagsAndPathsDoNot) {
    TConfigOptions o;
    o.MainForm.left = 300;
    o.editor.DefFontName = "Mono";
    o.PathHistory.AppFile = "/home/u/docs/";
    o.reopen.AddReopen("/a.qmf", "", false);
    o.FindOptions.AddFindText("old");
    // With all bits set beforehand, the single InEditor bit afterwards shows that flags missing
    // from the file are cleared, even those that are on in a new record.
    o.FindOptions.ScopeFlags = ~0u;
    o.FindOptions.OptionFlags = TFindOptions::CaseSens | TFindOptions::Rewind;
    o.FindOptions.Direction = TFindOptions::DirUp;
    o.FindOptions.MaxCount = 5;
    WriteFile(Path("q.ini"), "FindOptions.MaxCount\t\t=9\r\nFindOptions.InEditor\t\t=true");
    ASSERT_TRUE(o.LoadConfig(Path("q.ini")));
    EXPECT_EQ(300, o.MainForm.left);
    EXPECT_EQ(QString("Mono"), o.editor.DefFontName);
    // Back to the default path, although the file has no PathHistory line.
    EXPECT_EQ(QString(".\\"), o.PathHistory.AppFile);
    EXPECT_EQ(0, o.reopen.Count());
    EXPECT_TRUE(o.FindOptions.History.isEmpty());
    EXPECT_EQ(quint32(TFindOptions::InEditor), o.FindOptions.ScopeFlags);
    EXPECT_EQ(0u, o.FindOptions.OptionFlags);
    // A missing Direction goes back to down, whatever was set before.
    EXPECT_EQ(int(TFindOptions::DirDown), o.FindOptions.Direction);
    EXPECT_EQ(9, o.FindOptions.MaxCount);
}

TEST_F(ConfigFile, FindOptionsFromTheFile) {
    // The texts are appended in file order: beta, then Beta. The second beta removes the first and
    // goes to the end, which leaves Beta, beta.
    WriteFile(Path("q.ini"), "FindOptions.StrCount\t\t=4\r\nFindOptions.str[0]\t\t=beta\r\n"
                             "FindOptions.str[1]\t\t=Beta\r\nFindOptions.str[2]\t\t=beta\r\n"
                             "FindOptions.str[3]\t\t=\r\nFindOptions.Direction\t\t=-5\r\n"
                             "FindOptions.CaseSens\t\t=true\r\nFindOptions.InSubNodes\t\t=yes");
    TConfigOptions o;
    ASSERT_TRUE(o.LoadConfig(Path("q.ini")));
    // Equal texts collapse (case counts), empty ones are dropped.
    EXPECT_EQ((QStringList{"Beta", "beta"}), o.FindOptions.History);
    EXPECT_EQ(QString("Beta"), o.FindOptions.FindText);
    // A negative number other than -1 also means up.
    EXPECT_EQ(int(TFindOptions::DirUp), o.FindOptions.Direction);
    // Rewind is off although it is on by default, because the file has no line for it.
    EXPECT_EQ(quint32(TFindOptions::CaseSens), o.FindOptions.OptionFlags);
    EXPECT_EQ(quint32(TFindOptions::InSubNodes), o.FindOptions.ScopeFlags);
}

TEST_F(ConfigFile, ReopenEntriesFromTheFile) {
    // FileCount limits the reading, so file[5] is ignored. file[1] has no folder or readonly line,
    // which reads as an empty path and false.
    WriteFile(Path("q.ini"), "reopen.FileCount\t\t=5\r\nreopen.CountMax\t\t=3\r\n"
                             "reopen.file[0]\t\t=/d/A.qmf\r\nreopen.folder[0]\t\t=\\x\r\n"
                             "reopen.readonly[0]\t\t=true\r\nreopen.file[1]\t\t=/d/a.QMF\r\n"
                             "reopen.file[2]\t\t=/d/b.qmf\r\nreopen.folder[2]\t\t=\\y\r\n"
                             "reopen.file[3]\t\t=/d/c.qmf\r\nreopen.file[4]\t\t=/d/d.qmf\r\n"
                             "reopen.file[5]\t\t=/d/beyond-the-count.qmf");
    TConfigOptions o;
    ASSERT_TRUE(o.LoadConfig(Path("q.ini")));
    // Read at the end with the list's rules: the second entry replaces the
    // first (same path but for case), and the full list loses its last entry
    // to the fifth.
    ASSERT_EQ(3, o.reopen.Count());
    // The new entry replaces the old one whole: neither \x nor the read-only flag of /d/A.qmf
    // carries over.
    EXPECT_TRUE((o.reopen.At(0) == TReopenEntry{"/d/a.QMF", "", false}));
    EXPECT_TRUE((o.reopen.At(1) == TReopenEntry{"/d/b.qmf", "\\y", false}));
    EXPECT_TRUE((o.reopen.At(2) == TReopenEntry{"/d/d.qmf", "", false}));
    ASSERT_TRUE(o.SaveConfig(Path("q.ini")));
    TConfigOptions back;
    ASSERT_TRUE(back.LoadConfig(Path("q.ini")));
    // file[3] and file[4] are still in the file too, but FileCount is now 3 and keeps them out of
    // the load.
    EXPECT_TRUE(back.reopen == o.reopen);
    // Lines beyond CountMax are no longer the program's keys; they stay as they were.
    EXPECT_TRUE(ReadFile(Path("q.ini")).contains("reopen.file[5]\t\t=/d/beyond-the-count.qmf"));
}

TEST_F(ConfigFile, HostileCountsStayBounded) {
    WriteFile(Path("q.ini"), "reopen.FileCount\t\t=2000000000\r\nreopen.CountMax\t\t=2000000000\r\n"
                             "FindOptions.StrCount\t\t=2000000000\r\n"
                             "FindOptions.MaxCount\t\t=-7\r\nreopen.file[0]\t\t=/x.qmf");
    // A loop that ran to the counts in the file would take two billion steps; the time limit below
    // catches that.
    QElapsedTimer clock;
    clock.start();
    TConfigOptions o;
    ASSERT_TRUE(o.LoadConfig(Path("q.ini")));
    // FileCount asks for far more entries, but places without a path add nothing, so the one given
    // is all there is.
    EXPECT_EQ(1, o.reopen.Count());
    EXPECT_EQ(TReopenList::CountMaxLimit, o.reopen.CountMax);
    // A maximum below 1 is raised to 1, here from -7 and for CountMax below from 0.
    EXPECT_EQ(1, o.FindOptions.MaxCount);
    ASSERT_TRUE(o.SaveConfig(Path("q.ini")));
    EXPECT_LT(clock.elapsed(), 5000);
    const QByteArray bytes = ReadFile(Path("q.ini"));
    // The file gets a key for each place up to the limit, not for each entry, so the limit also
    // bounds the size of the file.
    EXPECT_EQ(TReopenList::CountMaxLimit, bytes.count("reopen.file["));

    WriteFile(Path("q.ini"), "reopen.CountMax\t\t=0");
    ASSERT_TRUE(o.LoadConfig(Path("q.ini")));
    EXPECT_EQ(1, o.reopen.CountMax);
}

TEST_F(ConfigFile, LoadAndSaveFailures) {
    TConfigOptions o;
    EXPECT_FALSE(o.LoadConfig(""));
    EXPECT_FALSE(o.LoadConfig(Path("missing.ini")));
    EXPECT_FALSE(o.SaveConfig(""));

    // A file that exists but cannot be read is never overwritten.
    QDir(dir_.path()).mkdir("Quillmark.ini");
    EXPECT_FALSE(o.LoadConfig(Path("Quillmark.ini")));
    // Saving reads the existing file first to keep its lines, so a file it cannot read makes the
    // save fail before anything is written.
    EXPECT_FALSE(o.SaveConfig(Path("Quillmark.ini")));
    EXPECT_TRUE(QFileInfo(Path("Quillmark.ini")).isDir());

    WriteFile(Path("big.ini"), "# keep me");
    QFile big(Path("big.ini"));
    // Ten bytes over the limit make the file too large to read. Growing it keeps its start, and
    // the last check looks for those nine bytes.
    ASSERT_TRUE(big.resize(TMySettings::MaxFileSize + 10));
    EXPECT_FALSE(o.SaveConfig(Path("big.ini")));
    EXPECT_EQ(TMySettings::MaxFileSize + 10, QFileInfo(Path("big.ini")).size());
    EXPECT_EQ(QByteArray("# keep me"), ReadFile(Path("big.ini")).left(9));
}

TEST_F(ConfigFile, SaveCreatesTheFolder) {
    TConfigOptions o;
    // Neither cfg nor cfg/quillmark exists, so both levels have to be made.
    const QString path = Path("cfg/quillmark/Quillmark.ini");
    ASSERT_TRUE(o.SaveConfig(path));
    EXPECT_TRUE(QFileInfo(path).isFile());
}

// The result is minutes times 60000, and 0 when auto-save is off: 0.5 gives 30000. 0.0000001 is
// 0.006 ms and ends as 0. 1e300 stops at INT_MAX, since converting a double that does not fit an
// int is undefined in C++. NaN gives 0 like the negative interval.
TEST(ConfigRecord, AutoSaveInterval) {
    const struct {
        bool on;
        double minutes;
        int ms;
    } cases[] = {{true, 0.5, 30000},     {false, 0.5, 0},
                 {true, 15, 900000},     {true, 0, 0},
                 {true, -2, 0},          {true, 0.0000001, 0},
                 {true, 1e300, INT_MAX}, {true, std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto &c : cases) {
        TConfigOptions o;
        o.DataSafe.AutoSave = c.on;
        o.DataSafe.IntervalAutoSave = c.minutes;
        EXPECT_EQ(c.ms, o.AutoSaveIntervalMs()) << c.on << ' ' << c.minutes;
    }
}

TEST_F(ConfigFile, MaximizedWindowKeepsTheNormalBoundsInTheFile) {
    TConfigOptions o;
    // State 0 stores the bounds along with the state, while state 2 below stores the state only.
    // Going through the file in between shows that the normal bounds of one run outlast a later
    // maximized one.
    o.StoreWindowPlacement(0, 10, 20, 800, 600);
    ASSERT_TRUE(o.SaveConfig(Path("q.ini")));
    TConfigOptions later;
    ASSERT_TRUE(later.LoadConfig(Path("q.ini")));
    later.StoreWindowPlacement(2, 0, 0, 1920, 1080);
    ASSERT_TRUE(later.SaveConfig(Path("q.ini")));
    TConfigOptions back;
    ASSERT_TRUE(back.LoadConfig(Path("q.ini")));
    EXPECT_EQ(2, back.MainForm.state);
    EXPECT_EQ(10, back.MainForm.left);
    EXPECT_EQ(20, back.MainForm.top);
    EXPECT_EQ(800, back.MainForm.width);
    EXPECT_EQ(600, back.MainForm.height);
}

// --- reopen list and find history ------------------------------------------

QStringList Docs(const TReopenList &r) {
    QStringList out;
    for (const TReopenEntry &e : r.Entries())
        out.append(e.DocPath);
    return out;
}

TEST(ReopenList, CountMaxThreeDropsTheOldestAndReopeningMovesToTheFront) {
    TReopenList r;
    r.CountMax = 3;
    for (const char *d : {"/a.qmf", "/b.qmf", "/c.qmf"})
        r.AddReopen(d, "", false);
    EXPECT_EQ((QStringList{"/c.qmf", "/b.qmf", "/a.qmf"}), Docs(r));
    r.AddReopen("/d.qmf", "", false);
    EXPECT_EQ((QStringList{"/d.qmf", "/c.qmf", "/b.qmf"}), Docs(r));
    // Matches /b.qmf without regard to case. The entry moves to the front and takes the new
    // spelling, item path and read-only flag.
    r.AddReopen("/B.QMF", "\\x", true);
    EXPECT_EQ((QStringList{"/B.QMF", "/d.qmf", "/c.qmf"}), Docs(r));
    EXPECT_TRUE(r.At(0).ReadOnly);
    // A full list that gains a known document keeps the others.
    EXPECT_EQ(3, r.Count());
}

TEST(ReopenList, EdgeCases) {
    TReopenList r;
    r.AddReopen("", "\\x", false);
    EXPECT_EQ(0, r.Count());
    r.CountMax = 0; // still one place
    r.AddReopen("/a.qmf", "", false);
    r.AddReopen("/b.qmf", "", false);
    EXPECT_EQ(QStringList{"/b.qmf"}, Docs(r));
    r.CountMax = 2;
    // The last argument puts the entry at the end instead of the front.
    r.AddReopen("/c.qmf", "", false, false);
    EXPECT_EQ((QStringList{"/b.qmf", "/c.qmf"}), Docs(r));
    // Non-ASCII letters do not fold.
    r.AddReopen(QString::fromUtf8("/É.qmf"), "", false);
    // With two places, É pushes out /c.qmf and é then pushes out /b.qmf. Had the letters folded, é
    // would have replaced É and /b.qmf would still be there.
    r.AddReopen(QString::fromUtf8("/é.qmf"), "", false);
    EXPECT_EQ((QStringList{QString::fromUtf8("/é.qmf"), QString::fromUtf8("/É.qmf")}), Docs(r));
}

TEST(ReopenList, ItemPaths) {
    TReopenList r;
    r.AddReopen("/a.qmf", "\\one", false);
    r.AddReopen("/b.qmf", "", false);
    EXPECT_EQ(QString("\\one"), r.GetReopenFolder("/A.qmf"));
    EXPECT_EQ(QString(), r.GetReopenFolder("/none.qmf"));
    EXPECT_TRUE(r.SetReopenFolder("/B.qmf", "\\two"));
    EXPECT_EQ(QString("\\two"), r.GetReopenFolder("/b.qmf"));
    EXPECT_FALSE(r.SetReopenFolder("/none.qmf", "\\x"));
    // An empty item path is refused and leaves the stored one alone, as the last check confirms.
    EXPECT_FALSE(r.SetReopenFolder("/a.qmf", ""));
    EXPECT_FALSE(r.SetReopenFolder("", "\\x"));
    EXPECT_EQ(QString("\\one"), r.GetReopenFolder("/a.qmf"));
}

TEST(FindHistory, AddFindText) {
    TFindOptions f;
    f.MaxCount = 3;
    f.AddFindText("");
    EXPECT_TRUE(f.History.isEmpty());
    for (const char *t : {"a", "b", "c"})
        f.AddFindText(t);
    EXPECT_EQ((QStringList{"c", "b", "a"}), f.History);
    f.AddFindText("d");
    EXPECT_EQ((QStringList{"d", "c", "b"}), f.History);
    f.AddFindText("b"); // known text moves to the front, nothing else is lost
    EXPECT_EQ((QStringList{"b", "d", "c"}), f.History);
    // B is a new text beside b, so the full list loses c from its end.
    f.AddFindText("B"); // case counts
    EXPECT_EQ((QStringList{"B", "b", "d"}), f.History);
    // Added at the end of a full list, e takes the place of d, and the two texts in front stay.
    f.AddFindText("e", false);
    EXPECT_EQ((QStringList{"B", "b", "e"}), f.History);
}

TEST(FindHistory, Defaults) {
    TFindOptions f;
    const quint32 all = TFindOptions::InOutline | TFindOptions::InEditor |
                        TFindOptions::InFileName | TFindOptions::InFileBody |
                        TFindOptions::InLinkedFile;
    EXPECT_EQ(all, f.ScopeFlags & 63u);
    // -33 is a word with all bits set but 32. Its low six bits give 31, which is the five flags in
    // all; the clear bit fits InSubNodes, which a first save writes as false.
    EXPECT_EQ(qint32(-33), qint32(f.ScopeFlags));
    EXPECT_EQ(quint32(TFindOptions::Rewind), f.OptionFlags);
}

} // namespace
