// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The key file: line syntax, in-place replacement, value formats and the
// file's bytes.
#include "my_settings.h"

#include <climits>

#include "config_test_support.h"

namespace {

struct LineCase {
    const char *line;
    const char *key; // nullptr: not a setting
    const char *value;
};

// The key loses the blanks and control characters around it, while the value is kept exactly as it
// stands after the first "=". A line without "=", with nothing before it, or starting with "#" or
// ";" gives an empty key.
TEST(MySettingsLine, WhichLinesAreSettings) {
    const LineCase cases[] = {
        {"MainForm.left\t\t=120", "MainForm.left", "120"},
        {"  \t\x01MainForm.left=5", "MainForm.left", "5"},
        {"MainForm.left \t = 7 ", "MainForm.left", " 7 "}, // value untouched
        {"Tree View.x\t\t=a=b", "Tree View.x", "a=b"},     // first "=" splits
        {"key=", "key", ""},
        {"", nullptr, nullptr},
        {"   \t", nullptr, nullptr},
        {"# MainForm.left=1", nullptr, nullptr},
        {"; MainForm.left=1", nullptr, nullptr},
        {"  =MainForm.left", nullptr, nullptr},
        {"MainForm.left 120", nullptr, nullptr},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        // Preset so that the rejected lines can prove that SplitLine leaves the value alone when
        // it returns no key.
        QByteArray value = "untouched";
        QByteArray key = TMySettings::SplitLine(c.line, &value);
        if (!c.key) {
            EXPECT_TRUE(key.isEmpty());
            EXPECT_EQ(QByteArray("untouched"), value);
        } else {
            EXPECT_EQ(QByteArray(c.key), key);
            EXPECT_EQ(QByteArray(c.value), value);
        }
    }
}

TEST(MySettingsLine, KeysIgnoreCaseAndTheFirstLineWins) {
    TMySettings s;
    s.FromBytes("treeview.SHOWLINES\t=false\r\nTreeView.ShowLines\t\t=true\r\nTree View.x=1");
    // Starts as true, so the false checked below can only come from the first of the two matching
    // lines.
    bool b = true;
    ASSERT_TRUE(s.ReadBool("TreeView", "ShowLines", b));
    EXPECT_FALSE(b);
    // Blanks inside a key must match.
    QString text;
    EXPECT_FALSE(s.ReadString("TreeView", "x", text));
    EXPECT_TRUE(s.ReadString("Tree View", "x", text));

    // Writing replaces only the first line and spells the key the program's way.
    s.WriteBool("TreeView", "ShowLines", true);
    // The second line already said true before the write, so it shows only that no line was
    // removed or moved. The lower-case spelling of the first line is gone.
    EXPECT_EQ(QByteArray("TreeView.ShowLines\t\t=true\r\nTreeView.ShowLines\t\t=true\r\n"
                         "Tree View.x=1"),
              s.ToBytes());
}

TEST(MySettingsLine, MissingKeyLeavesTheValueAlone) {
    TMySettings s;
    s.FromBytes("# only a comment\r\nother.key\t\t=1");
    // Each variable starts with a value that a reader would not produce by resetting it to zero or
    // empty. The bool starts as false because ParseBool reads an empty text as true.
    int i = 42;
    bool b = false;
    QString t = "keep";
    quint32 c = 7;
    double r = 1.5;
    QList<int> l{1};
    QStringList sl{"a"};
    EXPECT_FALSE(s.ReadInt("MainForm", "left", i));
    EXPECT_FALSE(s.ReadBool("MainForm", "left", b));
    EXPECT_FALSE(s.ReadString("MainForm", "left", t));
    EXPECT_FALSE(s.ReadColor("MainForm", "left", c));
    EXPECT_FALSE(s.ReadReal("MainForm", "left", r));
    EXPECT_FALSE(s.ReadIntList("MainForm", "left", l));
    EXPECT_FALSE(s.ReadStringList("MainForm", "left", sl));
    EXPECT_EQ(42, i);
    EXPECT_FALSE(b);
    EXPECT_EQ(QString("keep"), t);
    EXPECT_EQ(7u, c);
    EXPECT_EQ(1.5, r);
    EXPECT_EQ(QList<int>{1}, l);
    EXPECT_EQ(QStringList{"a"}, sl);
}

// Only a fixed set of words means false, in any case and matched as a whole. All other texts mean
// true, even the empty one. Nothing is trimmed, so " false" with its leading blank is true, and
// "00" is not the same as "0".
TEST(MySettingsFormat, Bool) {
    const struct {
        const char *text;
        bool value;
    } cases[] = {{"false", false}, {"FALSE", false}, {"No", false},  {"n", false},
                 {"NONE", false},  {"0", false},     {"F", false},   {".f.", false},
                 {".F.", false},   {"", true},       {"true", true}, {"yes", true},
                 {"00", true},     {" false", true}, {"nope", true}, {"-1", true}};
    for (const auto &c : cases)
        EXPECT_EQ(c.value, TMySettings::ParseBool(c.text)) << '"' << c.text << '"';
}

// Leading blanks are skipped, a minus is accepted but a plus is not, and reading stops at the
// first character that is not a digit: "12abc" gives 12, "+5" gives 0. Text without any digits
// gives 0 and is not an error.
TEST(MySettingsFormat, Int) {
    const struct {
        const char *text;
        qint32 value;
    } cases[] = {
        {"120", 120},
        {"-1", -1},
        {"  \t42", 42},
        {"0x20", 32},
        {"0X1f", 31},
        {"0xAbC", 0xabc},
        {"0x80000005", qint32(0x80000005u)},
        {"0xFFFFFFFF", -1},
        {"0x", 0},  // "0x" alone is the decimal 0
        {"0xg", 0}, // hexadecimal without digits
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+5", 0},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX}, // saturated, never wrapped
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    // The cast compares the low 32 bits as a signed number, which is why "0xFFFFFFFF" is expected
    // as -1.
    for (const auto &c : cases)
        EXPECT_EQ(c.value, qint32(TMySettings::ParseInt(c.text))) << '"' << c.text << '"';
}

// Unlike ParseInt, the whole text must be a number once the outer blanks are dropped: "12abc" is
// 12 there but 0 here. The decimal sign is a point, so "1,5" is 0 too, and results that are not
// finite, such as "1e999", also become 0.
TEST(MySettingsFormat, Real) {
    const struct {
        const char *text;
        double value;
    } cases[] = {{"15.000000", 15}, {"0.5", 0.5}, {" 2.25 ", 2.25}, {"-3", -3},
                 {"1e1", 10},       {"abc", 0},   {"", 0},          {"1,5", 0},
                 {"12abc", 0},      {"nan", 0},   {"inf", 0},       {"1e999", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(c.value, TMySettings::ParseReal(c.text)) << '"' << c.text << '"';
}

// New keys are appended in the order of the calls, with two tabs before "=" and a line break
// between lines but not after the last. Hexadecimal values are not padded and reals carry six
// decimals. An empty list still writes its key, so a reader can tell it from a missing one.
TEST(MySettingsFormat, WrittenForms) {
    TMySettings s;
    s.WriteBool("S", "b1", true);
    s.WriteBool("S", "b0", false);
    s.WriteInt("S", "i", -1);
    s.WriteHexInt("S", "h", 0x300000);
    s.WriteColor("S", "c", 0x80000005u);
    s.WriteColor("S", "c2", 0x80);
    s.WriteReal("S", "r", 15);
    s.WriteReal("S", "r2", 0.5);
    s.WriteString("S", "t", QString::fromUtf8("Grüße .\\x"));
    s.WriteIntList("S", "il", {3, 0, 12});
    s.WriteStringList("S", "sl", {"*.htm", "*.html"});
    s.WriteIntList("S", "empty", {});
    // The "e" of the UTF-8 text is spelled \x65 because a plain "e" right after \x9F would be read
    // as a further digit of that escape.
    EXPECT_EQ(QByteArray("S.b1\t\t=true\r\nS.b0\t\t=false\r\nS.i\t\t=-1\r\nS.h\t\t=0x300000\r\n"
                         "S.c\t\t=0x80000005\r\nS.c2\t\t=0x80\r\nS.r\t\t=15.000000\r\n"
                         "S.r2\t\t=0.500000\r\nS.t\t\t=Gr\xC3\xBC\xC3\x9F\x65 .\\x\r\n"
                         "S.il\t\t=3,0,12\r\nS.sl\t\t=*.htm;*.html\r\nS.empty\t\t="),
              s.ToBytes());
}

TEST(MySettingsFormat, Lists) {
    TMySettings s;
    // An integer list ends at the first item that is not a non-negative number within the int
    // range, and later items are dropped even if they are valid: "3,1,x,2" gives 3 and 1, "5,-1,2"
    // gives only 5. Blanks around an item are allowed.
    s.FromBytes("L.a=3,1,x,2\r\nL.b=5,-1,2\r\nL.c= 4 , 7\r\nL.d=\r\nL.e=1,99999999999,2\r\n"
                "T.a=*.htm;;*.html\r\nT.b=");
    const struct {
        const char *key;
        QList<int> want;
    } ints[] = {{"a", {3, 1}}, {"b", {5}}, {"c", {4, 7}}, {"d", {}}, {"e", {1}}};
    for (const auto &c : ints) {
        // The old item must disappear, which shows that a read replaces the list and does not
        // append to it.
        QList<int> got{-9};
        ASSERT_TRUE(s.ReadIntList("L", c.key, got));
        EXPECT_EQ(c.want, got) << c.key;
    }
    QStringList got;
    ASSERT_TRUE(s.ReadStringList("T", "a", got));
    // An empty item between two separators is kept, while a value that is empty as a whole gives
    // no items at all.
    EXPECT_EQ((QStringList{"*.htm", "", "*.html"}), got);
    ASSERT_TRUE(s.ReadStringList("T", "b", got));
    EXPECT_TRUE(got.isEmpty());
}

TEST(MySettingsFormat, ALineBreakInAValueCannotAddAKey) {
    TMySettings s;
    // Written as it is, this text would spread over three lines, and the second would be a valid
    // MainForm.left setting.
    s.WriteString("reopen", "file[0]", "/tmp/a\r\nMainForm.left\t\t=5\nx");
    TMySettings back;
    back.FromBytes(s.ToBytes());
    EXPECT_EQ(1, back.LineCount());
    int left = -1;
    EXPECT_FALSE(back.ReadInt("MainForm", "left", left));
}

// Gives the tests that touch the disk their own folder; the line and format tests above work in
// memory.
class MySettingsFile : public ConfigDirTest {};

TEST_F(MySettingsFile, OtherLinesSurviveByteForByte) {
    // LF-only lines, a Latin-1 comment that is not UTF-8, a byte order mark
    // and a final line break: everything but the written key stays as it was.
    const QByteArray original =
        "\xEF\xBB\xBF# caf\xE9\n\n  unknown.key = 1\r\nMainForm.left\t\t=1\r\n";
    WriteFile(Path("a.ini"), original);
    TMySettings s;
    ASSERT_TRUE(s.LoadFromFile(Path("a.ini")));
    int left = 0;
    ASSERT_TRUE(s.ReadInt("MainForm", "left", left));
    EXPECT_EQ(1, left);
    s.WriteInt("MainForm", "left", 2);
    // This key is not in the file yet, so it is appended, while "left" is replaced where it
    // stands.
    s.WriteInt("MainForm", "top", 3);
    ASSERT_TRUE(s.SaveToFile(Path("a.ini")));
    // Lines that ended in LF alone are saved with CR LF, while the bytes within the lines are
    // kept. The final line break of the original counts as an empty last line, so the new key
    // follows a blank line.
    EXPECT_EQ(QByteArray("\xEF\xBB\xBF# caf\xE9\r\n\r\n  unknown.key = 1\r\nMainForm.left\t\t=2\r\n"
                         "\r\nMainForm.top\t\t=3"),
              ReadFile(Path("a.ini")));
}

TEST_F(MySettingsFile, NewFileHasCrLfAndNoFinalTerminator) {
    TMySettings s;
    s.WriteInt("A", "x", 1);
    s.WriteInt("A", "y", 2);
    ASSERT_TRUE(s.SaveToFile(Path("new.ini")));
    EXPECT_EQ(QByteArray("A.x\t\t=1\r\nA.y\t\t=2"), ReadFile(Path("new.ini")));
    // An empty file adds no blank line before the first key.
    WriteFile(Path("empty.ini"), "");
    // Loading replaces what the object held: A.y from the first part is no longer in the bytes
    // checked below.
    ASSERT_TRUE(s.LoadFromFile(Path("empty.ini")));
    s.WriteInt("A", "x", 1);
    EXPECT_EQ(QByteArray("A.x\t\t=1"), s.ToBytes());
}

TEST_F(MySettingsFile, UnreadableFilesFail) {
    TMySettings s;
    // Gives the object one line, so that the count of 0 below shows that a failed load also drops
    // the earlier content.
    s.WriteInt("A", "x", 1);
    EXPECT_FALSE(s.LoadFromFile(""));
    EXPECT_FALSE(s.LoadFromFile(Path("missing.ini")));
    EXPECT_EQ(0, s.LineCount()); // a failed load leaves nothing half read
    // A folder exists but cannot be read as a file.
    EXPECT_FALSE(s.LoadFromFile(dir_.path()));
    QFile big(Path("big.ini"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused; resize reaches it without
    // writing any data.
    ASSERT_TRUE(big.resize(TMySettings::MaxFileSize + 1));
    big.close();
    EXPECT_FALSE(s.LoadFromFile(Path("big.ini")));
    // Saving does not create missing folders; it reports failure.
    EXPECT_FALSE(s.SaveToFile(Path("no/such/folder/x.ini")));
}

} // namespace
