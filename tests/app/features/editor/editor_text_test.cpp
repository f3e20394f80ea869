// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's text rules without a window: the size list, " Remove special",
// file links, link detection and which links name a local program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "editor_text.h"

using namespace EditorText;

// FontSizeToApply hands back two results: whether the size is to be applied, and the number read,
// through its reference argument. A refused entry still reports its number, so "7" gives false
// with 7 and "-3" gives false with -3. Blanks around a number are ignored, and text that is not a
// whole number, such as "12.5" or an empty entry, counts as 9 and is applied.
TEST(EditorTextTest, SizeListAppliesOnlyAboveEightAndReadsNonsenseAsNine) {
    struct Case {
        const char *Entry;
        bool Applied;
        int Size;
    };
    const Case cases[] = {{"8", false, 8},    {"9", true, 9},    {"72", true, 72},
                          {" 14 ", true, 14}, {"abc", true, 9},  {"", true, 9},
                          {"7", false, 7},    {"-3", false, -3}, {"12.5", true, 9}};
    for (const Case &c : cases) {
        // No row expects 0, so a call that leaves the size unwritten fails.
        int size = 0;
        EXPECT_EQ(c.Applied, FontSizeToApply(QString::fromLatin1(c.Entry), size)) << c.Entry;
        EXPECT_EQ(c.Size, size) << c.Entry;
    }
}

TEST(EditorTextTest, RemoveSpecialRunsItsStepsInOrder) {
    struct Case {
        const char *Name;
        TRemoveSpecialChoices Choices;
        QString In, Out;
    };
    // Builds a choice set with a single step switched on. All six flags are spelled out as false
    // because an empty initialiser would bring in the defaults. The values are positional, here
    // and in the "order" row, so they depend on the field order of the struct.
    auto only = [](bool TRemoveSpecialChoices::*field) {
        TRemoveSpecialChoices c{false, false, false, false, false, false};
        c.*field = true;
        return c;
    };
    // A lone \r ends a line in these texts. "All spaces" leaves tabs alone, while the leading and
    // tailing steps strip tabs too, on each line. In "order", joining first would give "a  b",
    // where the indent is no longer leading and would stay.
    const Case cases[] = {
        {"extra returns", only(&TRemoveSpecialChoices::ExtraReturns), "a\r\r\r\rb", "a\rb"},
        {"all returns", only(&TRemoveSpecialChoices::AllReturns), "a\rb\r\rc", "abc"},
        {"all spaces", only(&TRemoveSpecialChoices::AllSpaces), " a b\tc ", "ab\tc"},
        {"extra spaces", only(&TRemoveSpecialChoices::ExtraSpaces), "a     b  c", "a b c"},
        {"leading", only(&TRemoveSpecialChoices::LeadingSpaces), " \ta \r\t b\r", "a \rb\r"},
        {"tailing", only(&TRemoveSpecialChoices::TailingSpaces), " a \t\r b  ", " a\r b"},
        // The defaults: leading spaces, then extra returns.
        {"defaults", TRemoveSpecialChoices{}, "  a\r\r\r  b ", "a\rb "},
        // Leading spaces go before the returns are joined, so the second
        // line's indent does not end up inside the joined text.
        {"order", TRemoveSpecialChoices{false, true, false, false, true, false}, "a\r  b", "ab"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Out, RemoveSpecial(c.In, c.Choices)) << c.Name;
}

TEST(EditorTextTest, UnixToDosAndBlankText) {
    EXPECT_EQ(QStringLiteral("a\r\nb\r\n"), UnixToDos(QStringLiteral("a\nb\n")));
    EXPECT_TRUE(IsBlank(QStringLiteral(" \t\r\n\v")));
    EXPECT_FALSE(IsBlank(QStringLiteral(" x ")));
    // Only the ends are stripped, blanks included; the space inside stays.
    EXPECT_EQ(QStringLiteral("a b"), StripControls(QStringLiteral("\r\n\t a b \t\r")));
}

TEST(EditorTextTest, FileLinksWriteSpacesAsPercentTwenty) {
    EXPECT_EQ(QStringLiteral("file://C:\\My%20Docs\\a.txt"),
              FileLink(QStringLiteral("C:\\My Docs\\a.txt")));
    EXPECT_EQ(QStringLiteral("file:///home/me/My%20Docs/a%20b.txt"),
              FileLink(QStringLiteral("/home/me/My Docs/a b.txt")));
}

TEST(EditorTextTest, SelectedTextBecomesAnOpenableLink) {
    const struct {
        const char *Text, *Link;
    } cases[] = {
        {"/home/x", "file:///home/x"},
        {"  /home/My%20Docs/a.txt\n", "file:///home/My%20Docs/a.txt"},
        {"www.example.org", "http://www.example.org"},
        {"example", "http://www.example.com"},
        {"me@example.org", "mailto:me@example.org"},
        {"https://example.org/a", "https://example.org/a"},
        {"c:\\dir\\a.txt", "file://c:/dir/a.txt"},
        {" \t ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QString::fromLatin1(c.Link), OpenableLink(QString::fromLatin1(c.Text))) << c.Text;
}

TEST(EditorTextTest, LinksAreFoundInALine) {
    // Closing punctuation is left out of a link, a scheme counts in either case, and "xhttp" shows
    // that a link may not start inside a word.
    const struct {
        const char *Line;
        QStringList Links;
    } cases[] = {
        {"no link here: none", {}},
        {"see http://example.org/a?b=1.", {"http://example.org/a?b=1"}},
        {"(www.example.org) and mailto:me@x.org", {"www.example.org", "mailto:me@x.org"}},
        {"file:///home/My%20Docs/a.txt, then FTP://h/p",
         {"file:///home/My%20Docs/a.txt", "FTP://h/p"}},
        {"xhttp://not.a.start", {}},
    };
    for (const auto &c : cases) {
        const QString line = QString::fromLatin1(c.Line);
        QStringList found;
        // Cutting the text out by Start and Length checks both numbers, and the list comparison
        // checks the order of the links.
        for (const TTextLink &l : FindLinks(line))
            found << line.mid(l.Start, l.Length);
        EXPECT_EQ(c.Links, found) << c.Line;
    }
    EXPECT_EQ(TLinkKind::File, LinkKind(QStringLiteral("FILE:///x")));
    EXPECT_EQ(TLinkKind::Mail, LinkKind(QStringLiteral("MailTo:a@b")));
    EXPECT_EQ(TLinkKind::Other, LinkKind(QStringLiteral("http://x")));
}

// Programs, desktop entries and scripts are told apart from documents.
TEST(EditorTextTest, LocalProgramsAreRecognised) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // EXPECT is used here because a gtest ASSERT returns without a value, which does not compile
    // in a lambda that returns a path.
    auto make = [&](const QString &name, const QByteArray &bytes, bool exec) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the bytes, so the content is on disk when LocalProgramOf looks at the
        // file.
        f.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (exec) p |= QFile::ExeOwner;
        f.setPermissions(p);
        return path;
    };
    // The files are created while this table is initialised. Only "my tool" has the execute bit;
    // run.sh has no "#!" line and must be known by its name, noext by its content. The ELF literal
    // is split because \x takes every hex digit that follows, and E is one. A directory and a
    // missing file are not programs.
    const struct {
        QString Path;
        bool Program;
    } cases[] = {
        {make("notes.txt", "text", false), false},
        {make("my tool",
              "\x7f"
              "ELF",
              true),
         true},
        {make("start.desktop", "[Desktop Entry]\nExec=x\n", false), true},
        {make("run.sh", "echo", false), true},
        {make("noext", "#!/bin/sh\necho\n", false), true},
        {dir.path(), false},
        {dir.filePath("missing.sh"), false},
    };
    for (const auto &c : cases) {
        const QString link = FileLink(c.Path);
        // The path goes through FileLink and back, so "my tool" also checks that %20 is decoded.
        // An empty result means no program.
        EXPECT_EQ(c.Program ? QFileInfo(c.Path).absoluteFilePath() : QString(),
                  LocalProgramOf(link))
            << link.toStdString();
    }
    // A program-like name is not enough: the link must be a file link.
    EXPECT_EQ(QString(), LocalProgramOf(QStringLiteral("http://example.org/run.sh")));
    EXPECT_EQ(QStringLiteral("/home/a b/c"), LocalPathOf(QStringLiteral("file:///home/a%20b/c")));
}
