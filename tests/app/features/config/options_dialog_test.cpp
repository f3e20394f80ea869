// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The Options dialog offscreen: every check box edits its key, the pickers,
// the interval box, OK and Cancel, the clearing buttons and the page shown first.
#include "options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <deque>
#include <functional>
#include <optional>

#include "config_colors.h"

namespace {

// Answers the dialog's questions from a script and records what was asked.
class ScriptedPrompts : public TOptionsDialogPrompts {
  public:
    // The three queues are used from the front, one entry for each dialog or question, so a test
    // must fill them in the order of its clicks.
    std::deque<std::optional<TColorRef>> colors; // nullopt: cancelled
    std::deque<std::optional<TFontChoice>> fonts;
    std::deque<bool> answers;
    QStringList asked;
    // Holds the value each picker was opened with, stored before the answer overwrites it.
    QList<TColorRef> offeredColors;
    QList<TFontChoice> offeredFonts;

    bool PickColor(QWidget *, TColorRef &color) override {
        asked << "color";
        offeredColors << color;
        // The comma operator lets one statement record the failure and return false. The dialog
        // then goes on as if the user had cancelled, and the test does not read from an empty
        // queue.
        if (colors.empty()) return ADD_FAILURE() << "unexpected colour dialog", false;
        auto answer = colors.front();
        colors.pop_front();
        // A cancelled picker leaves the caller's colour as it was and returns false.
        if (answer) color = *answer;
        return answer.has_value();
    }
    // Works like PickColor but has its own queue, so colour and font answers can be scripted
    // independently of how their clicks alternate.
    bool PickFont(QWidget *, TFontChoice &font) override {
        asked << "font";
        offeredFonts << font;
        if (fonts.empty()) return ADD_FAILURE() << "unexpected font dialog", false;
        auto answer = fonts.front();
        fonts.pop_front();
        if (answer) font = *answer;
        return answer.has_value();
    }
    // Records the full question instead of a short tag, so a test can check both the wording and
    // the order.
    bool AskYesNo(QWidget *, const QString &text) override {
        asked << text;
        if (answers.empty()) return ADD_FAILURE() << "unexpected question", false;
        bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
};

// Finds a page by its object name and not by its position. The result is null when there is no
// such page.
QWidget *Page(TDlgBox_Options &d, const char *name) {
    for (int i = 0; i < d.Pages()->count(); ++i)
        if (d.Pages()->widget(i)->objectName() == name) return d.Pages()->widget(i);
    return nullptr;
}

// The search is limited to one page because captions repeat: "Hot track" and "Row select" exist on
// both Outline and Attachment. The caption must match exactly, or the result is null.
QCheckBox *Check(TDlgBox_Options &d, const char *page, const char *text) {
    QWidget *p = Page(d, page);
    if (!p) return nullptr;
    for (QCheckBox *box : p->findChildren<QCheckBox *>())
        if (box->text() == text) return box;
    return nullptr;
}

// Searches the whole dialog, nested widgets included. Both the object name and the widget type
// must match, otherwise the result is null and a caller that uses it directly would crash.
template <class T> T *Child(TDlgBox_Options &d, const char *name) {
    return d.findChild<T *>(name);
}

class OptionsDialog : public ::testing::Test {
  protected:
    // The page to open on outlives a single dialog, so without this reset a test would depend on
    // which tests ran before it.
    void SetUp() override { TDlgBox_Options::ResetLastPage(); }
    TConfigOptions options;
    ScriptedPrompts prompts;
};

using Field = std::function<bool &(TConfigOptions &)>;

// Each check box of the dialog and the key it edits.
struct CheckCase {
    const char *page;
    const char *text;
    // Returns a reference, so the same row can read the key in one record and flip it in another.
    Field field;
};

// Shared by the two tests below. A new check box needs a row here, because the first test compares
// the number of rows with the number of boxes in the dialog. The lambdas spell out their bool &
// result; without it they would return a copy and not the key itself.
const CheckCase checkCases[] = {
    {"General", "Load the last document on startup",
     [](TConfigOptions &o) -> bool & { return o.reopen.LoadLast; }},
    {"General", "Locate the last item after loading",
     [](TConfigOptions &o) -> bool & { return o.reopen.LocateLast; }},
    {"General", "Browse offline",
     [](TConfigOptions &o) -> bool & { return o.BrowseInplace.offline; }},
    {"General", "Browse silent without prompt",
     [](TConfigOptions &o) -> bool & { return o.BrowseInplace.silent; }},
    {"General", "Display details when exception occurs",
     [](TConfigOptions &o) -> bool & { return o.ErrMsgBox.details; }},
    {"General", "Prompt progress details while working",
     [](TConfigOptions &o) -> bool & { return o.PromptLine.ProgressDetails; }},
    {"Outline", "Show hiberarchy lines",
     [](TConfigOptions &o) -> bool & { return o.TreeView.ShowLines; }},
    {"Outline", "Show icons", [](TConfigOptions &o) -> bool & { return o.TreeView.icons; }},
    {"Outline", "Tool tips", [](TConfigOptions &o) -> bool & { return o.TreeView.ToolTips; }},
    {"Outline", "Row select", [](TConfigOptions &o) -> bool & { return o.TreeView.RowSelect; }},
    {"Outline", "Hot track", [](TConfigOptions &o) -> bool & { return o.TreeView.HotTrack; }},
    {"Text", "URL detection", [](TConfigOptions &o) -> bool & { return o.editor.URLDetect; }},
    {"Text", "Action menu on clicking URL",
     [](TConfigOptions &o) -> bool & { return o.editor.URLClickMenu; }},
    {"Text", "Allow objects", [](TConfigOptions &o) -> bool & { return o.editor.AllowObjects; }},
    {"Text", "Allow OLE editing inplace",
     [](TConfigOptions &o) -> bool & { return o.editor.AllowInplace; }},
    {"Text", "Plain text (no formats and no objects)",
     [](TConfigOptions &o) -> bool & { return o.editor.PlainText; }},
    {"Text", "Want Returns", [](TConfigOptions &o) -> bool & { return o.editor.WantReturns; }},
    {"Text", "Want Tabs", [](TConfigOptions &o) -> bool & { return o.editor.WantTabs; }},
    {"Text", "Word selection", [](TConfigOptions &o) -> bool & { return o.editor.WordSelection; }},
    {"Text", "Word wrap", [](TConfigOptions &o) -> bool & { return o.editor.WordWrap; }},
    {"Attachment", "Show grid lines",
     [](TConfigOptions &o) -> bool & { return o.ListView.GridLines; }},
    {"Attachment", "Hot track", [](TConfigOptions &o) -> bool & { return o.ListView.HotTrack; }},
    {"Attachment", "Row select", [](TConfigOptions &o) -> bool & { return o.ListView.RowSelect; }},
    {"Attachment", "Extracting file icons",
     [](TConfigOptions &o) -> bool & { return o.FileIcon.visible; }},
    {"Attachment", "Show/Hide automatically",
     [](TConfigOptions &o) -> bool & { return o.ListView.AutoHide; }},
    {"Advanced", "Force to flush data stream after saving",
     [](TConfigOptions &o) -> bool & { return o.DataSafe.ForceFlush; }},
    {"Advanced", "Empty recycle bin while saving",
     [](TConfigOptions &o) -> bool & { return o.DataSafe.PurgeOnSave; }},
    {"Advanced", "Fast make mirror without checkout",
     [](TConfigOptions &o) -> bool & { return o.DataSafe.FastMirror; }},
    {"Advanced", "Backup document automatically while loading",
     [](TConfigOptions &o) -> bool & { return o.DataSafe.BackupOnOpen; }},
    {"Advanced", "Backup document automatically while optimizing",
     [](TConfigOptions &o) -> bool & { return o.DataSafe.BackupOnOptimize; }},
    {"Advanced", "Always check data integrity",
     [](TConfigOptions &o) -> bool & { return o.DataSafe.IntegrityCheck; }},
    {"Advanced", "Include recycled files while copying branch",
     [](TConfigOptions &o) -> bool & { return o.CopyMove.RemovedFiles; }},
    {"Advanced", "Include recycled branches while copying branch",
     [](TConfigOptions &o) -> bool & { return o.CopyMove.RemovedFolders; }},
    {"Advanced", "Keep a recovery copy of unsaved changes",
     [](TConfigOptions &o) -> bool & { return o.DataSafe.KeepRecovery; }},
    {"Advanced", "Auto-save document",
     [](TConfigOptions &o) -> bool & { return o.DataSafe.AutoSave; }},
};

TEST_F(OptionsDialog, PagesCaptionAndEveryCheckBoxIsThere) {
    TDlgBox_Options d(options, prompts);
    EXPECT_EQ(QString("Options"), d.windowTitle());
    QStringList pages;
    for (int i = 0; i < d.Pages()->count(); ++i)
        pages << d.Pages()->tabText(i);
    EXPECT_EQ((QStringList{"General", "Outline", "Text", "Attachment", "Advanced"}), pages);
    EXPECT_EQ(0, d.Pages()->currentIndex());
    int boxes = 0;
    for (const CheckCase &c : checkCases) {
        QCheckBox *box = Check(d, c.page, c.text);
        ASSERT_NE(nullptr, box) << c.page << " / " << c.text;
        // The fixture's record is still at its defaults here, so this compares each box with the
        // default of its key.
        EXPECT_EQ(c.field(options), box->isChecked()) << c.text;
        ++boxes;
    }
    // Catches a box that was added to the dialog but not to the table, which the loop above cannot
    // notice.
    EXPECT_EQ(boxes, int(d.findChildren<QCheckBox *>().size()));
}

// Ticking one box and pressing OK changes that key and nothing else.
TEST_F(OptionsDialog, EachCheckBoxEditsItsKey) {
    for (const CheckCase &c : checkCases) {
        SCOPED_TRACE(std::string(c.page) + " / " + c.text);
        // Each row gets its own record and dialog, so changes from earlier rows cannot add up or
        // cancel out.
        TConfigOptions o;
        TDlgBox_Options d(o, prompts);
        QCheckBox *box = Check(d, c.page, c.text);
        ASSERT_NE(nullptr, box);
        // A click toggles the box, so the test works for keys that are on by default as well as
        // for those that are off.
        box->click();
        d.accept();
        TConfigOptions want;
        c.field(want) = !c.field(want);
        // Comparing whole records also finds a box that changes a second key besides its own.
        EXPECT_TRUE(want == o);
    }
}

TEST_F(OptionsDialog, OkWritesEveryPageBack) {
    // The reopen list is not edited by any step of this test, so it must come through OK
    // unchanged; the expected record below gets the same entry.
    options.reopen.AddReopen("/a.qmf", "", false);
    TDlgBox_Options d(options, prompts);
    d.show();
    Check(d, "General", "Browse offline")->click();
    Check(d, "Outline", "Hot track")->click();
    Check(d, "Text", "Want Tabs")->click();
    Check(d, "Attachment", "Show grid lines")->click();
    Check(d, "Advanced", "Auto-save document")->click();

    // Used in the order of the colour clicks: outline, editor, file area. The font click in
    // between takes its answer from the other queue.
    prompts.colors = {0x00112233u, 0x00445566u, 0x00778899u};
    TFontChoice font{"DejaVu Sans", 14, true, true, 0x000000FFu};
    prompts.fonts = {font};
    Child<QPushButton>(d, "Btn_OutlineBkColor")->click();
    Child<QPushButton>(d, "Btn_DefaultFont")->click();
    Child<QPushButton>(d, "Btn_EditorBkColor")->click();
    Child<QPushButton>(d, "Btn_FileAreaBkColor")->click();
    // Each picker starts at the value it edits.
    EXPECT_EQ((QList<TColorRef>{clSysWindow, clSysWindow, clSysWindow}), prompts.offeredColors);
    // Must be an ASSERT, since the next line reads element 0.
    ASSERT_EQ(1, prompts.offeredFonts.size());
    EXPECT_TRUE((prompts.offeredFonts[0] == TFontChoice{"Verdana", 9, false, false, 0x8000}));
    // The panels show the new colours before OK.
    EXPECT_EQ(ColorFromRef(0x00112233u),
              Child<QLabel>(d, "Swatch_OutlineBkColor")->palette().color(QPalette::Window));
    // The font colour 0x000000FF has its red part in the lowest byte, so the sample text must be
    // pure red.
    EXPECT_EQ(QColor(0xFF, 0, 0),
              Child<QLabel>(d, "Sample_Editor")->palette().color(QPalette::WindowText));
    EXPECT_TRUE(Child<QLabel>(d, "Sample_Editor")->font().underline());

    Child<QLineEdit>(d, "Edit_IntervalAutoSave")->setText("0.5");
    d.accept();

    // Built from the defaults plus the edits made above, so any other field the dialog changed by
    // accident makes the comparison fail.
    TConfigOptions want;
    want.reopen.AddReopen("/a.qmf", "", false);
    want.BrowseInplace.offline = true;
    want.TreeView.HotTrack = true;
    want.editor.WantTabs = true;
    want.ListView.GridLines = true;
    want.DataSafe.AutoSave = true;
    want.TreeView.bkColor = 0x00112233u;
    want.editor.bkColor = 0x00445566u;
    want.ListView.bkColor = 0x00778899u;
    want.editor.DefFontName = "DejaVu Sans";
    want.editor.DefFontSize = 14;
    want.editor.DefFontBold = true;
    want.editor.DefFontUnderline = true;
    want.editor.DefFontColor = 0x000000FFu;
    want.DataSafe.IntervalAutoSave = 0.5;
    EXPECT_TRUE(want == options);
    // The interval is kept in minutes: 0.5 * 60 * 1000 = 30000 ms.
    EXPECT_EQ(30000, options.AutoSaveIntervalMs());
}

TEST_F(OptionsDialog, CancelledPickersAndCancelLeaveTheRecord) {
    // A copy and not a reference, because the dialog works on options itself.
    const TConfigOptions before = options;
    TDlgBox_Options d(options, prompts);
    // The outline picker is cancelled but the file area picker is answered, so the test covers
    // both a cancelled choice and an accepted one that Cancel must then discard.
    prompts.colors = {std::nullopt, 0x00ABCDEFu};
    prompts.fonts = {std::nullopt};
    Child<QPushButton>(d, "Btn_OutlineBkColor")->click();
    Child<QPushButton>(d, "Btn_DefaultFont")->click();
    Child<QPushButton>(d, "Btn_FileAreaBkColor")->click();
    Check(d, "Text", "Word wrap")->click();
    Child<QLineEdit>(d, "Edit_IntervalAutoSave")->setText("3");
    d.reject();
    EXPECT_TRUE(before == options);
}

TEST_F(OptionsDialog, IntervalIsShownAndReadAsADecimalNumber) {
    // The box shows no needless zeros, so 15 appears as "15". Blanks around the typed number are
    // accepted, and text that is not a number, or no text at all, is stored as 0.
    const struct {
        double stored;
        const char *shown;
        const char *typed;
        double read;
    } cases[] = {
        {15, "15", "20", 20}, {0.5, "0.5", " 2.25 ", 2.25}, {2, "2", "abc", 0}, {1, "1", "", 0}};
    for (const auto &c : cases) {
        options.DataSafe.IntervalAutoSave = c.stored;
        // Built after the stored value is set, because the box has to show that value when the
        // dialog opens.
        TDlgBox_Options d(options, prompts);
        QLineEdit *edit = Child<QLineEdit>(d, "Edit_IntervalAutoSave");
        EXPECT_EQ(QString(c.shown), edit->text());
        edit->setText(c.typed);
        d.accept();
        EXPECT_EQ(c.read, options.DataSafe.IntervalAutoSave) << c.typed;
    }
}

TEST_F(OptionsDialog, ClearingButtonsAskAndActAtOnce) {
    // Fills both histories through a reference to options. It is called again later because the
    // second block empties the reopen list.
    auto fill = [&] {
        options.reopen.AddReopen("/a.qmf", "\\x", false);
        options.reopen.AddReopen("/b.qmf", "", true);
        options.FindOptions.AddFindText("needle");
    };
    fill();
    const TConfigOptions before = options;
    {
        TDlgBox_Options d(options, prompts);
        // Both questions are answered with No, so neither list may change.
        prompts.answers = {false, false};
        Child<QPushButton>(d, "Btn_ClearReopen")->click();
        Child<QPushButton>(d, "Btn_ClearFind")->click();
        EXPECT_TRUE(before == options);
        // Read before the later blocks ask more questions, since the record of questions grows
        // over the whole test.
        EXPECT_EQ((QStringList{"Would you like to clear Reopen Filename History ?",
                               "Would you like to clear Find String History ?"}),
                  prompts.asked);
    }
    {
        TDlgBox_Options d(options, prompts);
        prompts.answers = {true};
        Child<QPushButton>(d, "Btn_ClearReopen")->click();
        d.reject(); // Cancel does not bring the list back
        EXPECT_EQ(0, options.reopen.Count());
        // Clearing one history must leave the other alone; the last block checks the same the
        // other way round.
        EXPECT_EQ(QStringList{"needle"}, options.FindOptions.History);
    }
    fill();
    {
        TDlgBox_Options d(options, prompts);
        prompts.answers = {true};
        Child<QPushButton>(d, "Btn_ClearFind")->click();
        d.reject();
        EXPECT_TRUE(options.FindOptions.History.isEmpty());
        EXPECT_EQ(2, options.reopen.Count());
    }
}

TEST_F(OptionsDialog, OpensOnThePageLastClosedWithOk) {
    {
        TDlgBox_Options d(options, prompts);
        d.Pages()->setCurrentWidget(Page(d, "Text"));
        d.accept();
    }
    {
        TDlgBox_Options d(options, prompts);
        // The second dialog is a new object, so the page can only come from what the first one
        // left behind on OK.
        EXPECT_EQ(QString("Text"), d.Pages()->currentWidget()->objectName());
        d.Pages()->setCurrentWidget(Page(d, "Advanced"));
        d.reject(); // Cancel does not move the start page
    }
    TDlgBox_Options d(options, prompts);
    // Had Cancel stored its page, this third dialog would open on "Advanced".
    EXPECT_EQ(QString("Text"), d.Pages()->currentWidget()->objectName());
}

TEST(ConfigColors, StoredValuesAndSystemCodes) {
    // An explicit palette with made-up colours keeps the expected values independent of the
    // desktop theme.
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Text, QColor(4, 5, 6));
    // Values with the highest bit set are looked up in the palette: this one gives Base, the next
    // one Text.
    EXPECT_EQ(QColor(1, 2, 3), ColorFromRef(clSysWindow, palette));
    EXPECT_EQ(QColor(4, 5, 6), ColorFromRef(0x80000008u, palette));
    EXPECT_EQ(QColor(0x80, 0, 0), ColorFromRef(0x80, palette)); // 00BBGGRR
    EXPECT_EQ(QColor(0, 0x80, 0), ColorFromRef(0x8000, palette));
    // The way back uses the same byte order: red 0x11 ends up in the lowest byte and blue 0x33 in
    // the third, giving 0x00332211.
    EXPECT_EQ(0x00332211u, ColorRefFromColor(QColor(0x11, 0x22, 0x33)));
}

} // namespace

// A main of its own is needed because Qt widgets can only be created while a QApplication exists.
int main(int argc, char **argv) {
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. A platform already set in the environment is kept, so the dialogs can also be
    // run on a real screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Runs while app is still alive; it is destroyed only after the last test has finished.
    return RUN_ALL_TESTS();
}
