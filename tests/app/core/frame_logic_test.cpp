// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Rules of the frame and start-up that need no window.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_info.h"
#include "app_paths.h"
#include "command_line.h"
#include "err_msg_form.h"
#include "frame_logic.h"
#include "passwd_callback.h"
#include "prompt_service.h"

using namespace FrameLogic;

// The first count decides: zero gives no text whatever the total (0 of 5 stays empty), a count
// equal to the total is written once, and other pairs are joined, so 1 and 4 become "1 / 4".
TEST(FrameLogic, SubitemCounter) {
    struct Case {
        int n, t;
        const char *want;
    } cases[] = {
        {0, 0, ""}, {0, 5, ""}, {3, 3, "3"}, {1, 4, "1 / 4"}, {12, 240, "12 / 240"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QString::fromLatin1(c.want), SubitemCounterText(c.n, c.t)) << c.n << "," << c.t;
}

// The rows stand in order of precedence: no document, locked, read-only, view-only, modified,
// clean. Rows set flags of lower rank too, so reordering the checks in StatePanelView shows up
// here: the first row has every other flag true and still expects an empty panel, and the second
// is read-only and modified yet must say locked.
TEST(FrameLogic, StatePanelFirstMatchingRowWins) {
    using AppIcons::TStateImage;
    struct Case {
        bool doc, locked, readOnly, viewOnly, modified;
        // The two blanks that end a caption belong to the compared text. A hint carries a short
        // and a long half, split at the bar.
        const char *caption, *hint;
        TStateImage image;
    } cases[] = {
        {false, true, true, true, true, "", "", TStateImage::ReadOnlyFlag},
        {true, true, true, false, true, "Locked  ", "Locked|The file has been locked",
         TStateImage::Locked},
        {true, false, true, true, true, "ReadOnly  ", "ReadOnly|The file is readonly",
         TStateImage::ReadOnlyFlag},
        {true, false, false, true, true, "Working !  ",
         "View Only|The document is now in view-only state", TStateImage::ReadOnlyFlag},
        {true, false, false, false, true, "Modified  ", "Dirty|The file has been modified",
         TStateImage::PencilHead},
        {true, false, false, false, false, "Clean  ", "Clean|The file has been saved",
         TStateImage::None},
    };
    for (const Case &c : cases) {
        TStatePanelView v = StatePanelView(c.doc, c.locked, c.readOnly, c.viewOnly, c.modified);
        EXPECT_EQ(QString::fromLatin1(c.caption), v.Caption);
        EXPECT_EQ(QString::fromLatin1(c.hint), v.Hint);
        EXPECT_EQ(c.image, v.Image) << c.caption;
    }
}

// Leading blanks of a message are replaced by exactly two, so three in front of "Saving file ..."
// come out as two. An empty message stays empty and does not turn into two blanks.
TEST(FrameLogic, HintLineText) {
    EXPECT_EQ(QString(), HintLineText(QString()));
    EXPECT_EQ(QStringLiteral("  Saving file ..."),
              HintLineText(QStringLiteral("   Saving file ...")));
    // The ampersand must come through single and unchanged, neither doubled nor swallowed as a
    // shortcut mark.
    EXPECT_EQ(QStringLiteral("  A & B"), HintLineText(QStringLiteral("A & B")));
    // The version is spelled out here, so a new version number needs a change in this line as
    // well.
    EXPECT_EQ(QStringLiteral("Quillmark 1.51"), IdleHintText());
    EXPECT_EQ(QStringLiteral("Clean"), ShortHint(QStringLiteral("Clean|The file has been saved")));
    EXPECT_EQ(QStringLiteral("The file has been saved"),
              LongHint(QStringLiteral("Clean|The file has been saved")));
    // Without a bar the long hint is the whole text, so a plain hint needs no second half.
    EXPECT_EQ(QStringLiteral("Selection/Total attachments"),
              LongHint(QStringLiteral("Selection/Total attachments")));
}

// The first four arguments are the stored left, top, width and height, the last two the size to
// fall back on. With the stored position -50, -7 the stored size 120 by 80 is dropped too, and the
// window starts at 0, 0 with 400 by 300.
TEST(FrameLogic, StartBoundsOfAFirstStartAndOfStoredValues) {
    EXPECT_EQ(QRect(0, 0, 400, 300), StartBounds(-1, -1, -1, -1, 400, 300));
    EXPECT_EQ(QRect(0, 0, 400, 300), StartBounds(-50, -7, 120, 80, 400, 300));
    EXPECT_EQ(QRect(120, 40, 900, 700), StartBounds(120, 40, 900, 700, 400, 300));
}

// The expected counts are whole multiples of 16 in the width, held between 1 and 3: 31 gives 1, 47
// gives 2, and 64 would give 4 but is capped at 3.
TEST(FrameLogic, GlyphStatesAndFolder) {
    struct Case {
        int width, states;
    } cases[] = {{16, 1}, {31, 1}, {32, 2}, {47, 2}, {48, 3}, {64, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(c.states, GlyphStateCount(c.width)) << c.width;
    // Backslashes count as separators, and the leading dot and the closing separator disappear. An
    // empty setting leads to the same glyphs folder, a relative one is joined to the program
    // folder, and an absolute one replaces it.
    EXPECT_EQ(QStringLiteral("/opt/qm/glyphs"),
              GlyphFolder("/opt/qm", QStringLiteral(".\\glyphs\\")));
    EXPECT_EQ(QStringLiteral("/opt/qm/glyphs"), GlyphFolder("/opt/qm", QString()));
    EXPECT_EQ(QStringLiteral("/opt/qm/art/small"),
              GlyphFolder("/opt/qm", QStringLiteral("art\\small")));
    EXPECT_EQ(QStringLiteral("/usr/share/g"),
              GlyphFolder("/opt/qm", QStringLiteral("/usr/share/g/")));
}

TEST(CommandLine, ReadOnlyFlagAndDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString a = dir.filePath("a.qmf"), b = dir.filePath("b.qmf");
    // The files must exist, since the parser passes over paths that do not. Empty ones are enough,
    // and each is closed when its QFile leaves the loop body.
    for (const QString &p : {a, b}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QStringList args;
        bool readOnly;
        // The first argument that is an existing file wins. In the fifth row b comes before a and
        // is taken, so position decides and not the name.
        QString document;
        // Counts what stays in Arguments once the first "/ro" and empty strings are gone. A
        // missing file is not the document but still counts, which is why the fifth row leaves 3
        // of its 4 arguments.
        int remaining;
    } cases[] = {
        {{"/ro", a}, true, a, 1},
        {{a, "/ro"}, true, a, 1},
        {{"/RO", a}, false, a, 2},       // letter case matters: an ordinary argument
        {{"/ro", "/ro", a}, true, a, 2}, // only the first counts
        {{"", dir.filePath("missing.qmf"), b, a}, false, b, 3}, // empty skipped, missing ignored
        {{dir.path()}, false, QString(), 1},                    // a folder is no document
        {{}, false, QString(), 0},
    };
    for (const Case &c : cases) {
        TCommandLine cl = TCommandLine::Parse(c.args);
        EXPECT_EQ(c.readOnly, cl.ReadOnly) << c.args.join(' ').toStdString();
        EXPECT_EQ(c.document, cl.DocumentPath()) << c.args.join(' ').toStdString();
        EXPECT_EQ(c.remaining, cl.Arguments.size()) << c.args.join(' ').toStdString();
    }
    EXPECT_TRUE(TCommandLine::HelpText().contains("/ro"));
}

TEST(CommandLine, Options) {
    struct Case {
        QStringList args;
        bool help, version, checkInstall;
        // Holds only the first unknown option; later ones, such as "--y", are still kept out of
        // the arguments. A known option beside it keeps its effect: "--version" with "-V" sets
        // both Version and BadOption.
        QString bad;
        // The value of a Qt option must go with it, otherwise "fusion" after "-style" would be
        // tried as a document. A "/ro" in front of "--" is consumed as the flag, one behind it
        // stays as an ordinary argument.
        QStringList arguments; // what is left for the document
    } cases[] = {
        {{"--help"}, true, false, false, "", {}},
        {{"-h", "x.qmf"}, true, false, false, "", {"x.qmf"}},
        {{"--version"}, false, true, false, "", {}},
        {{"--check-install"}, false, false, true, "", {}},
        {{"--versoin"}, false, false, false, "--versoin", {}},
        {{"-x", "--y", "x.qmf"}, false, false, false, "-x", {"x.qmf"}}, // the first is named
        {{"--version", "-V"}, false, true, false, "-V", {}},
        // Qt's options with their values are left for Qt, in both spellings.
        {{"-style", "fusion", "x.qmf"}, false, false, false, "", {"x.qmf"}},
        {{"--platform", "offscreen", "-reverse"}, false, false, false, "", {}},
        {{"-stylesheet=a.qss", "x.qmf"}, false, false, false, "", {"x.qmf"}},
        {{"-reverse=1"}, false, false, false, "-reverse=1", {}},
        // After "--" and for "-" alone there are no options.
        {{"--", "-x.qmf", "--help"}, false, false, false, "", {"-x.qmf", "--help"}},
        {{"-"}, false, false, false, "", {"-"}},
        {{"/ro", "--", "/ro"}, false, false, false, "", {"/ro"}},
    };
    for (const Case &c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        TCommandLine cl = TCommandLine::Parse(c.args);
        EXPECT_EQ(c.help, cl.Help) << name;
        EXPECT_EQ(c.version, cl.Version) << name;
        EXPECT_EQ(c.checkInstall, cl.CheckInstall) << name;
        EXPECT_EQ(c.bad, cl.BadOption) << name;
        EXPECT_EQ(c.arguments, cl.Arguments) << name;
    }
    // The line break is part of the prefix, so the version must end there; a longer number
    // beginning with the same digits would not match.
    EXPECT_TRUE(TCommandLine::VersionText().startsWith(QStringLiteral("Quillmark ") +
                                                       QLatin1String(kVersionText) + u'\n'));
    EXPECT_TRUE(TCommandLine::UsageText().startsWith(QStringLiteral("Usage: quillmark")));
}

TEST(ErrorDialog, MemoLines) {
    struct Case {
        // The values are the identity, message, place, parameters and comments, in that order.
        TLibraryError error;
        // The first two lines appear even when all fields are empty. Each filled section adds two
        // empty lines, its heading, an empty line and its text, and an empty section leaves no
        // trace. The line break that ends "line two" adds no line of its own.
        QStringList want;
    } cases[] = {
        {{"X.Y", "", "here()", "a = 1", "hint"},
         {"MsgID = X.Y", "Where = here()", "", "", "Parameters ---------", "", "a = 1", "", "",
          "Comments ---------", "", "hint"}},
        {{"", "", "", "", ""}, {"MsgID = ", "Where = "}},
        {{"TLinearStorage.OutOfID", "Line one\nline two\n", "TLinearStorage::get()",
          "ID = 7\nCount = 3", ""},
         {"MsgID = TLinearStorage.OutOfID", "Where = TLinearStorage::get()", "", "",
          "Messages ---------", "", "Line one", "line two", "", "", "Parameters ---------", "",
          "ID = 7", "Count = 3"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, TDlgBox_ErrMsgForm::MemoLines(c.error)) << c.error.Id;
}

TEST(PasswordPrompt, ObjectTexts) {
    using QbxCallbacks::PasswordObjectText;
    // With 1 as the last argument the path itself is the text, even though the title is empty.
    EXPECT_EQ(QStringLiteral("/home/u/a.qmf"), PasswordObjectText("/home/u/a.qmf", "", 1));
    // A null path gives this fixed text, and the title "x" is not used.
    EXPECT_EQ(QStringLiteral("intertnal errors"), PasswordObjectText(nullptr, "x", 1));
    EXPECT_EQ(QStringLiteral("Projects"),
              PasswordObjectText("\\Organizer\\data\\f\\", "Projects", 0));
    // An empty title and a null one end in the same substitute text, so callers need not tell them
    // apart.
    EXPECT_EQ(QStringLiteral("new item"), PasswordObjectText("\\Organizer\\data\\f\\", "", 0));
    EXPECT_EQ(QStringLiteral("new item"), PasswordObjectText("\\Organizer\\data\\f\\", nullptr, 2));
}

TEST(PromptService, FileFilterTranslation) {
    const QString filter =
        QStringLiteral("Quillmark File(*.qmf)|*.qmf|Text|*.txt;*.text|Any file(*.*)|*.*");
    // Names and patterns alternate between bars in the source. Each pair becomes one entry,
    // semicolons between patterns turn into blanks, and brackets already in a name are kept, which
    // is why "(*.qmf)" appears twice.
    EXPECT_EQ(
        QStringLiteral("Quillmark File(*.qmf) (*.qmf);;Text (*.txt *.text);;Any file(*.*) (*.*)"),
        QtFileFilter(filter));
    // Positions count from 1, so 2 is the text filter. A position past the end, such as 9 of 3,
    // falls back to the first filter.
    EXPECT_EQ(QStringLiteral("Text (*.txt *.text)"), QtFileFilterAt(filter, 2));
    EXPECT_EQ(QStringLiteral("Quillmark File(*.qmf) (*.qmf)"), QtFileFilterAt(filter, 9));
    // The way back from a translated entry to its position, again counted from 1.
    EXPECT_EQ(3, QtFileFilterIndex(filter, QStringLiteral("Any file(*.*) (*.*)")));
}

TEST(AppPaths, FilesNextToTheProgramThenTheInstalledLayout) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("bin") && root.mkpath("share/quillmark"));
    // The temporary QFile closes at the end of the statement and leaves an empty file, which is
    // enough because only its existence matters.
    QFile(root.filePath("share/quillmark/acknowledgment.txt")).open(QIODevice::WriteOnly);
    QString bin = root.filePath("bin");
    // The search starts in bin and reaches the share folder beside it. The result is expected in
    // clean form, without any ".." step.
    EXPECT_EQ(QDir::cleanPath(root.filePath("share/quillmark/acknowledgment.txt")),
              AppPaths::FindProgramFile(bin, "acknowledgment.txt"));
    QFile(root.filePath("bin/acknowledgment.txt")).open(QIODevice::WriteOnly);
    // Both places now hold the file, and the copy next to the program wins.
    EXPECT_EQ(root.filePath("bin/acknowledgment.txt"),
              AppPaths::FindProgramFile(bin, "acknowledgment.txt"));
    // Found in neither place, the file gives an empty string and not a guessed path.
    EXPECT_EQ(QString(), AppPaths::FindProgramFile(bin, "example.qmf"));
}
