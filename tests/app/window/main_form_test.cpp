// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window started against the built library, as a user would start it.
#include "app_test_support.h"
#include "web_pane.h"

#include <QDeadlineTimer>
#include <QDir>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTextEdit>
#include <QToolBar>

#include <sys/wait.h>
#include <unistd.h>

#include "app_entry.h"
#include "app_info.h"
#include "hint_line.h"
#include "my_exception.h"
#include "my_tree_view.h"
#include "status_panel.h"

using qmapptest::AppTest;

namespace {

const char *const kFirstStart =
    "This is the first time you use Quillmark.\n\nWould you like to view the example document?";

// Runs an idle pass before reading the label, because the caption follows the document state at
// IdleUpdate. A check that the caption changes without an idle pass must read Label_State
// directly, as the "Working !" check does.
QString StateCaption(TMainForm &form) {
    form.IdleUpdate();
    return W<TStatePanel>(form, "Panel_ModifyFlag")->Label_State->text();
}

// Handling one event can post others, such as layout requests after a resize, so a single pass may
// leave widths and positions stale. Five passes let such chains run out before geometry is read.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Runs the real main window against the built library, with questions and messages going to
// prompt_ instead of the screen. Answers are queued before the step that asks, often before the
// form is constructed, since construction itself can ask, open a document or fail. Tests then
// compare the recorded prompts, the session and the named widgets. Destroying a form saves the
// configuration, so tests that look at the saved file or start again must end the first form
// before that.
class MainFormTest : public AppTest {
  protected:
    // A wrapper apart from the one inside the form, reached through Dll(). It builds documents
    // before a form exists and reads files back after the form has closed them. Forms are locals
    // of the test body, so they are gone before this member is destroyed.
    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
};

TEST_F(MainFormTest, FirstStartAsksOnceForTheExampleDocument) {
    // Queued before the form exists, because the question comes up inside the constructor.
    prompt_->AnswerMessage(TMsgResult::No);
    {
        // The block ends the form's life, so its configuration is on disk before the second start
        // reads it.
        TMainForm form(Options());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(QStringLiteral("Quillmark"), form.windowTitle());
        EXPECT_EQ(nullptr, form.Session().Handle());
    }
    // Read after the form is gone, so a question raised while closing would be counted too.
    auto questions = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(1u, questions.size());
    EXPECT_EQ(QString::fromLatin1(kFirstStart), questions[0].Text);
    EXPECT_EQ(TMsgIcon::Question, questions[0].Icon);
    EXPECT_EQ(TMsgButtons::YesNoCancel, questions[0].Buttons);
    EXPECT_EQ(QStringLiteral("Quillmark"), questions[0].Caption);

    // The counter went to the configuration: the second start does not ask.
    prompt_->Clear();
    { TMainForm form(Options()); }
    EXPECT_TRUE(prompt_->Records().empty());
    EXPECT_EQ(0, prompt_->Unanswered());
}

TEST_F(MainFormTest, FirstStartWithoutTheExampleDocumentSaysSo) {
    prompt_->AnswerMessage(TMsgResult::Yes);
    TMainForm form(Options());
    // Record 0 is the first-start question and record 1 the answer to Yes: the test folder holds
    // no example.qmf.
    ASSERT_EQ(2u, prompt_->Records().size());
    EXPECT_EQ(QStringLiteral("The example document file missing."), prompt_->Records()[1].Text);
    EXPECT_EQ(TMsgIcon::Information, prompt_->Records()[1].Icon);
    EXPECT_EQ(nullptr, form.Session().Handle());
}

TEST_F(MainFormTest, FirstStartOpensTheExampleDocumentReadOnly) {
    // The document must be in place under this name before the start, because Yes opens it during
    // construction.
    MakeDocument(dll_, Path("example.qmf"), {"welcome"});
    prompt_->AnswerMessage(TMsgResult::Yes);
    TMainForm form(Options());
    ASSERT_NE(nullptr, form.Session().Handle());
    EXPECT_EQ(Path("example.qmf"), form.Session().Path());
    // The example opens read-only although no /ro was given.
    EXPECT_TRUE(form.Session().IsReadOnly());
    // The two trailing spaces belong to the caption; the panel's tooltip carries the state without
    // them.
    EXPECT_EQ(QStringLiteral("ReadOnly  "), StateCaption(form));
}

TEST_F(MainFormTest, AnOldLibraryStopsStartUpWithTheVersionMessage) {
    TStartupOptions o = Options();
    o.LibraryPath = QM_TEST_OLDQBX;
    // The return value is 0 even though start-up fails, so the failure has to be told from the
    // recorded ExceptionBox.
    EXPECT_EQ(0, QuillmarkMain(o, false));
    ASSERT_EQ(1u, prompt_->Records().size()); // no first-start question either
    EXPECT_EQ(TPromptKind::ExceptionBox, prompt_->Records()[0].Kind);
    EXPECT_EQ(QStringLiteral("A later version of 'libqbx.so' required."),
              prompt_->Records()[0].Text);
    // No form may remain registered after the failed start.
    EXPECT_EQ(nullptr, TMainForm::Instance());
    EXPECT_FALSE(QFile::exists(ConfigPath())); // nothing was started, nothing saved
}

TEST_F(MainFormTest, AMissingLibraryStopsStartUpWithTheLoadingFailure) {
    TStartupOptions o = Options();
    // Nothing was put at this path, so loading fails, and the message has to quote the full path
    // and not just the file name.
    o.LibraryPath = Path("libqbx.so").toStdString();
    EXPECT_EQ(0, QuillmarkMain(o, false));
    ASSERT_EQ(1u, prompt_->Records().size());
    EXPECT_EQ(TPromptKind::ExceptionBox, prompt_->Records()[0].Kind);
    EXPECT_EQ(QStringLiteral("Fails to load '") + Path("libqbx.so") + u'\'',
              prompt_->Records()[0].Text);
}

TEST_F(MainFormTest, CommandLineOpensTheFirstExistingDocument) {
    MakeDocument(dll_, Path("a.qmf"));
    MakeDocument(dll_, Path("b.qmf"));
    // The switch counts before or after the path, but its case matters: "/RO" is passed over and
    // b.qmf opens writable. With missing, b and a given in that order, b.qmf opens, being the
    // first that exists, and a.qmf is not considered.
    struct Case {
        QStringList args;
        QString doc;
        bool readOnly;
    } cases[] = {
        {{"/ro", Path("a.qmf")}, Path("a.qmf"), true},
        {{Path("a.qmf"), "/ro"}, Path("a.qmf"), true},
        {{"/RO", Path("b.qmf")}, Path("b.qmf"), false},
        {{Path("missing.qmf"), Path("b.qmf"), Path("a.qmf")}, Path("b.qmf"), false},
        {{Path("missing.qmf")}, QString(), false},
    };
    for (const Case &c : cases) {
        // The form lives for one pass of the loop, including a pass left by continue, so a
        // document is closed before the next case opens it again.
        std::unique_ptr<TMainForm> form = StartSecondTime(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(c.doc, form->Session().Path());
        if (c.doc.isEmpty()) {
            EXPECT_EQ(nullptr, form->Session().Handle());
            // Without a handle there is no read-only state or document title to compare.
            continue;
        }
        ASSERT_NE(nullptr, form->Session().Handle());
        EXPECT_EQ(c.readOnly, form->Session().IsReadOnly());
        EXPECT_EQ(c.doc, form->windowTitle());
    }
    // Covers the missing paths as well: a file that does not exist is skipped without a message.
    EXPECT_TRUE(prompt_->Records().empty());
}

TEST_F(MainFormTest, ReadOnlyDocumentRefusesEditsWithTheGuardMessage) {
    MakeDocument(dll_, Path("a.qmf"));
    std::unique_ptr<TMainForm> form = StartSecondTime({"/ro", Path("a.qmf")});
    ASSERT_NE(nullptr, form->Session().Handle());
    // CheckReadOnly throws on a read-only document and Guarded turns the exception into a prompt.
    // The refusal therefore arrives as a plain error message and not as an ExceptionBox.
    form->Guarded([&] { form->Session().CheckReadOnly(); });
    ASSERT_EQ(1u, prompt_->Records().size());
    EXPECT_EQ(TPromptKind::Message, prompt_->Records()[0].Kind);
    EXPECT_EQ(TMsgIcon::Error, prompt_->Records()[0].Icon);
    EXPECT_EQ(QStringLiteral("The document is Readonly.\n\nTo edit, please reopen the document "
                             "without Readonly attribute."),
              prompt_->Records()[0].Text);
}

TEST_F(MainFormTest, StatePanelFollowsTheDocumentState) {
    MakeDocument(dll_, Path("a.qmf"));
    std::unique_ptr<TMainForm> form = StartSecondTime();
    EXPECT_EQ(QString(), StateCaption(*form));
    // With no document open the read-only image is the one shown. isHidden() asks for the widget's
    // own hidden flag, so the result does not depend on whether its parents are on screen.
    EXPECT_FALSE(W<TStatePanel>(*form, "Panel_ModifyFlag")->Image_ReadOnlyFlag->isHidden());

    ASSERT_TRUE(form->OpenDocument(Path("a.qmf"), false));
    EXPECT_EQ(QStringLiteral("Clean  "), StateCaption(*form));
    EXPECT_EQ(QStringLiteral("Clean"), W<TStatePanel>(*form, "Panel_ModifyFlag")->toolTip());

    // This call adds the folder to the document, which is what turns the state from Clean to
    // Modified. The doubled backslashes are C++ escapes for single ones in the library path.
    ASSERT_NE(nullptr,
              form->Dll().qbx_get_folder(form->Session().Handle(), "\\Organizer\\data\\n\\", 1));
    EXPECT_EQ(QStringLiteral("Modified  "), StateCaption(*form));
    EXPECT_FALSE(W<TStatePanel>(*form, "Panel_ModifyFlag")->Image_PencilHead->isHidden());
    EXPECT_TRUE(W<TStatePanel>(*form, "Panel_ModifyFlag")->Image_ReadOnlyFlag->isHidden());
    {
        // While this object lives the session is view-only and the hint is shown behind two
        // spaces; its destructor undoes both. The label is read without StateCaption to show that
        // "Working !" appears at once, with no idle pass between.
        TAutoHintLine busy(*form, QStringLiteral("Searching ..."), true, true);
        EXPECT_TRUE(form->Session().ViewOnly);
        EXPECT_EQ(QStringLiteral("Working !  "),
                  W<TStatePanel>(*form, "Panel_ModifyFlag")->Label_State->text());
        EXPECT_EQ(QStringLiteral("  Searching ..."), form->HintLine());
    }
    EXPECT_FALSE(form->Session().ViewOnly);
    EXPECT_EQ(QString(), form->HintLine());

    ASSERT_TRUE(form->Dll().qbx_lock(form->Session().Handle(), "key"));
    EXPECT_EQ(QStringLiteral("Locked  "), StateCaption(*form));
    EXPECT_FALSE(W<TStatePanel>(*form, "Panel_ModifyFlag")->Image_Locked->isHidden());

    // Locked wins over read-only.
    ASSERT_TRUE(form->CloseDocument(false));
    EXPECT_EQ(QString(), StateCaption(*form));
    ASSERT_TRUE(form->OpenDocument(Path("a.qmf"), true));
    EXPECT_EQ(QStringLiteral("Locked  "), StateCaption(*form));
}

TEST_F(MainFormTest, ClosingAModifiedDocumentAsksAndCancelKeepsIt) {
    MakeDocument(dll_, Path("a.qmf"));
    std::unique_ptr<TMainForm> form = StartSecondTime({Path("a.qmf")});
    ASSERT_NE(nullptr, form->Session().Handle());
    ASSERT_NE(nullptr,
              form->Dll().qbx_get_folder(form->Session().Handle(), "\\Organizer\\data\\n\\", 1));
    // One answer is queued for each close. Cancel must make CloseDocument return false and leave
    // the handle open, so the same document can be closed again with Yes.
    prompt_->AnswerMessage(TMsgResult::Cancel);
    EXPECT_FALSE(form->CloseDocument(true));
    EXPECT_NE(nullptr, form->Session().Handle());
    prompt_->AnswerMessage(TMsgResult::Yes);
    EXPECT_TRUE(form->CloseDocument(true));
    EXPECT_EQ(nullptr, form->Session().Handle());
    EXPECT_EQ(0, prompt_->Unanswered());
    // Yes saved: the new item is in the file.
    QBX_DOC doc = dll_.qbx_open(Path("a.qmf").toUtf8().constData(), 1, nullptr);
    ASSERT_NE(nullptr, doc);
    EXPECT_TRUE(dll_.qbx_path_exists(doc, "\\Organizer\\data\\n\\"));
    // The raw handle has no owner that closes it, so the test must do so itself.
    dll_.qbx_close(doc);
}

TEST_F(MainFormTest, ACancelledPasswordShowsNoErrorAndAWrongOneDoes) {
    MakeDocument(dll_, Path("secret.qmf"), {}, "right");
    // The password is asked for while the form is being built, as the document comes from the
    // command line.
    prompt_->CancelPassword();
    std::unique_ptr<TMainForm> form = StartSecondTime({Path("secret.qmf")});
    EXPECT_EQ(nullptr, form->Session().Handle());
    EXPECT_EQ(QStringLiteral("Quillmark"), form->windowTitle());
    // Exactly one record, the password prompt itself: cancelling must not be followed by an error
    // dialog.
    ASSERT_EQ(1u, prompt_->Records().size());
    EXPECT_EQ(TPromptKind::Password, prompt_->Records()[0].Kind);
    EXPECT_EQ(Path("secret.qmf"), prompt_->Records()[0].Object);

    // Forgets the earlier prompts, so the count below covers this attempt alone.
    prompt_->Clear();
    prompt_->AnswerPassword(QStringLiteral("wrong"));
    EXPECT_FALSE(form->OpenDocument(Path("secret.qmf"), false));
    auto errors = prompt_->RecordsOf(TPromptKind::ErrorDialog);
    ASSERT_EQ(1u, errors.size());
    EXPECT_FALSE(errors[0].Error.Msg.empty());
    // No typed password goes into an error text.
    for (const std::string &t :
         {errors[0].Error.Msg, errors[0].Error.Parameters, errors[0].Error.Comments})
        EXPECT_EQ(std::string::npos, t.find("wrong")) << t;

    prompt_->Clear();
    prompt_->AnswerPassword(QStringLiteral("right"));
    EXPECT_TRUE(form->OpenDocument(Path("secret.qmf"), false));
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ErrorDialog).empty());
}

TEST_F(MainFormTest, LibraryErrorDialogShowsTheFullRecord) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    const QByteArray missing = Path("no/such/folder/x.qmf").toUtf8();
    // The parent folder does not exist, so the open fails and leaves an error record behind.
    ASSERT_EQ(nullptr, form->Dll().qbx_open(missing.constData(), 1, nullptr));
    // Taken as a value before the dialog is shown, so the expected lines come from the record as
    // the failed call left it.
    TLibraryError record = form->Dll().LastError();
    ASSERT_FALSE(record.Msg.empty());
    ASSERT_FALSE(record.Id.empty());
    form->ShowLibraryError();
    auto dialogs = prompt_->RecordsOf(TPromptKind::ErrorDialog);
    ASSERT_EQ(1u, dialogs.size());
    const QStringList &lines = dialogs[0].Lines;
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(QStringLiteral("MsgID = ") + QString::fromStdString(record.Id), lines[0]);
    EXPECT_EQ(QStringLiteral("Where = ") + QString::fromStdString(record.Where), lines[1]);
    EXPECT_EQ(QString(), lines[2]);
    EXPECT_EQ(QString(), lines[3]);
    EXPECT_EQ(QStringLiteral("Messages ---------"), lines[4]);
    EXPECT_EQ(QString(), lines[5]);
    // A message may span several lines, and each takes a line of its own in the dialog, so just
    // the first is compared.
    EXPECT_EQ(QString::fromStdString(record.Msg).split('\n').first(), lines[6]);
    // The section heading must appear exactly when the record has parameters, whichever the
    // library gives for this failure.
    EXPECT_EQ(!record.Parameters.empty(), lines.contains(QStringLiteral("Parameters ---------")));

    // A call that succeeds clears the record; the display then shows nothing.
    MakeDocument(dll_, Path("a.qmf"));
    QBX_DOC doc = form->Dll().qbx_open(Path("a.qmf").toUtf8().constData(), 1, nullptr);
    ASSERT_NE(nullptr, doc);
    form->Dll().qbx_close(doc);
    prompt_->Clear();
    form->ShowLibraryError();
    EXPECT_TRUE(prompt_->Records().empty());
}

TEST_F(MainFormTest, TheExceptionDisplayTellsRecordsFromOtherFailures) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    // A type derived from the record exception. A handler that merely caught the base by reference
    // would take it for a plain record.
    struct Derived : EMyLocaleException {
        Derived() : EMyLocaleException("D.X", "derived", "", "", "") {}
    };
    // Four throws, four prompts in the same order. An exact EMyLocaleException gives a Message
    // with its text; a standard exception, the derived record type and a thrown int each give an
    // ExceptionBox. Guarded must also swallow the int, which has no what() to show.
    form->Guarded([] { throw EMyLocaleException("A.B", "Plain record text", "here()", "", ""); });
    form->Guarded([] { throw std::runtime_error("boom"); });
    form->Guarded([] { throw Derived(); });
    form->Guarded([] { throw 42; });
    const auto &r = prompt_->Records();
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ(TPromptKind::Message, r[0].Kind);
    EXPECT_EQ(QStringLiteral("Plain record text"), r[0].Text);
    EXPECT_EQ(TMsgIcon::Error, r[0].Icon);
    EXPECT_EQ(TPromptKind::ExceptionBox, r[1].Kind);
    EXPECT_EQ(QStringLiteral("boom"), r[1].Text);
    EXPECT_EQ(TPromptKind::ExceptionBox, r[2].Kind);
    EXPECT_EQ(TPromptKind::ExceptionBox, r[3].Kind);
}

TEST_F(MainFormTest, SubitemCounterTexts) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    TMyTreeView *tree = form->Outline().Tree();
    // A holds B and C, and B holds B1, B2 and B3. A therefore has 2 direct subitems and 2 + 3 = 5
    // in all, shown as "2 / 5". For B both counts are 3, so the number appears once.
    auto *a = new QTreeWidgetItem(tree, {"A"});
    auto *b = new QTreeWidgetItem(a, {"B"});
    new QTreeWidgetItem(a, {"C"});
    for (const char *n : {"B1", "B2", "B3"})
        new QTreeWidgetItem(b, {n});
    auto *leaf = b->child(0);
    struct Case {
        QTreeWidgetItem *item;
        const char *want;
    } cases[] = {{a, "2 / 5"}, {b, "3"}, {leaf, ""}, {nullptr, ""}};
    for (const Case &c : cases) {
        // Changing the current item is enough to refresh the counter; no idle pass is run here.
        tree->setCurrentItem(c.item);
        EXPECT_EQ(QString::fromLatin1(c.want), W<TStatusPanel>(*form, "Panel_TreeNodeStat")->text())
            << c.want;
    }
    // The loop ended with no current item. Selecting A again puts a text in the counter, without
    // which the check after closing would prove nothing.
    tree->setCurrentItem(a);
    form->CloseDocument(false); // closing empties the tree and the counter
    EXPECT_EQ(QString(), W<TStatusPanel>(*form, "Panel_TreeNodeStat")->text());
}

TEST_F(MainFormTest, HidingAndShowingTheOutlineKeepsItsWidth) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    Settle();
    QSplitter *s = W<QSplitter>(*form, "Splitter1");
    // QSplitter shares out the difference when the given sizes do not add up to its own, so the
    // second size is computed from the total to get exactly 260 for the first.
    int total = s->sizes()[0] + s->sizes()[1];
    s->setSizes({260, total - 260});
    Settle();
    ASSERT_EQ(260, W<QWidget>(*form, "Panel_LeftArea")->width());

    // The handler toggles: this call hides the outline and the next shows it. The panel, the menu
    // check mark and the stored option have to change together.
    form->Menu_ShowOutlineClick();
    Settle();
    EXPECT_TRUE(W<QWidget>(*form, "Panel_LeftArea")->isHidden());
    EXPECT_FALSE(form->Command("Menu_ShowOutline")->isChecked());
    EXPECT_FALSE(form->Options().TreeView.visible);

    form->Menu_ShowOutlineClick();
    Settle();
    EXPECT_FALSE(W<QWidget>(*form, "Panel_LeftArea")->isHidden());
    EXPECT_EQ(260, W<QWidget>(*form, "Panel_LeftArea")->width());
    EXPECT_TRUE(form->Command("Menu_ShowOutline")->isChecked());

    // Saved and read again at the next start.
    form.reset();
    TMainForm again(Options());
    Settle();
    EXPECT_EQ(260, W<QWidget>(again, "Panel_LeftArea")->width());
}

TEST_F(MainFormTest, AStoredOutlineWidthBelowTheMinimumShows200Wide) {
    // A hand-made file with varied spelling: a key in mixed case, both false and no as values, and
    // no line break after the last entry. The start count of 1 keeps the first-start question
    // away.
    WriteFile(ConfigPath(), "MainForm.StartCount\t\t=1\r\nTreeView.visible\t\t=false\r\n"
                            "treeview.WIDTH\t\t=2\r\nListView.visible\t\t=no");
    TMainForm form(Options());
    Settle();
    EXPECT_TRUE(W<QWidget>(form, "Panel_LeftArea")->isHidden());
    EXPECT_TRUE(W<QWidget>(form, "Panel_AttachmentArea")->isHidden());
    form.Menu_ShowOutlineClick();
    form.Menu_ShowAttachmentsClick();
    Settle();
    // The stored width of 2 is too small to use, so showing the outline gives 200. No height is
    // stored for the attachment area, which comes up 120 high.
    EXPECT_EQ(200, W<QWidget>(form, "Panel_LeftArea")->width());
    EXPECT_EQ(120, W<QWidget>(form, "Panel_AttachmentArea")->height());
}

TEST_F(MainFormTest, AFirstStartIsMaximizedAndKeepsNoNormalBounds) {
    prompt_->AnswerMessage(TMsgResult::No);
    {
        TMainForm form(Options());
        // windowState() is a set of flags and may hold others, such as the active one, so the bit
        // is tested instead of comparing for equality.
        EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    }
    // The file is written as the form is destroyed, so it is opened after the block.
    QFile f(ConfigPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("MainForm.state\t\t=2"));
    // No normal size was ever known for a window that started maximized, and -1 is written in its
    // place.
    EXPECT_TRUE(text.contains("MainForm.width\t\t=-1"));
    EXPECT_TRUE(text.contains("MainForm.StartCount\t\t=1"));
}

TEST_F(MainFormTest, ConfigurationThatCannotBeReadOrWrittenIsReported) {
    // A folder of this name can be neither read nor written as a file, so loading and saving both
    // fail.
    QDir(dir_.path()).mkdir("Quillmark.ini"); // a folder where the file should be
    prompt_->AnswerMessage(TMsgResult::No);   // nothing was read: a first start
    {
        TMainForm form(Options());
        // The order matters: the load failure is reported first, and the first-start question
        // follows because no start count could be read.
        ASSERT_EQ(2u, prompt_->Records().size());
        EXPECT_EQ(QStringLiteral("Fails to load configuration."), prompt_->Records()[0].Text);
        EXPECT_EQ(TMsgIcon::Error, prompt_->Records()[0].Icon);
        EXPECT_EQ(QString::fromLatin1(kFirstStart), prompt_->Records()[1].Text);
        prompt_->Clear();
        form.Menu_SaveConfigClick();
        ASSERT_EQ(1u, prompt_->Records().size());
        EXPECT_EQ(QStringLiteral("Fails to save configuration."), prompt_->Records()[0].Text);
        // Emptied just before the form goes, so the single record found after the block can come
        // from its destructor alone.
        prompt_->Clear();
    }
    // The same at shutdown.
    ASSERT_EQ(1u, prompt_->Records().size());
    EXPECT_EQ(QStringLiteral("Fails to save configuration."), prompt_->Records()[0].Text);
}

TEST_F(MainFormTest, BandsFollowTheirOptions) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    Settle();
    EXPECT_TRUE(form->CoolBarVisible());
    EXPECT_FALSE(W<QToolBar>(*form, "Band_MainMenu")->isHidden());
    EXPECT_FALSE(W<QToolBar>(*form, "TB97_MainToolbar")->isHidden());
    EXPECT_TRUE(W<QToolBar>(*form, "Panel_PathBar")->isHidden());
    // The path bar starts a new row even while it is hidden.
    EXPECT_TRUE(form->toolBarBreak(W<QToolBar>(*form, "Panel_PathBar")));

    // With all three bands switched off the area that holds them counts as hidden too. The options
    // are plain data here and take effect through ApplyBands.
    for (TBandOptions *b :
         {&form->Options().MainMenuBar, &form->Options().MainToolBar, &form->Options().QbxPathBar})
        b->visible = false;
    form->ApplyBands();
    EXPECT_FALSE(form->CoolBarVisible());

    // Reversed order, and an index outside the band count leaves a band in place.
    form->Options().MainMenuBar = {true, false, 2, 9, clSysWindow};
    form->Options().MainToolBar = {true, false, 7, 9, clSysWindow};
    form->Options().QbxPathBar = {true, false, 0, 9, clSysWindow};
    form->ApplyBands();
    // The x positions below are valid only after the toolbar layout has run.
    Settle();
    EXPECT_TRUE(form->CoolBarVisible());
    EXPECT_LT(W<QToolBar>(*form, "Panel_PathBar")->x(),
              W<QToolBar>(*form, "TB97_MainToolbar")->x());
    EXPECT_LT(W<QToolBar>(*form, "TB97_MainToolbar")->x(),
              W<QToolBar>(*form, "Band_MainMenu")->x());
}

TEST_F(MainFormTest, HintLineShowsHintsAndFallsBackToTheProductName) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    form->IdleUpdate();
    EXPECT_EQ(QStringLiteral("  Quillmark 1.51"), form->HintLine());
    QStatusTipEvent tip(QStringLiteral("Count of subitems & Count of all subitems"));
    // sendEvent delivers at once, so the hint can be read on the next line without processing
    // events. The & has to come through as typed.
    QCoreApplication::sendEvent(form.get(), &tip);
    EXPECT_EQ(QStringLiteral("  Count of subitems & Count of all subitems"), form->HintLine());
    // An idle pass must leave a hint that is still showing alone; the product name fills the line
    // only when it is empty.
    form->IdleUpdate();
    EXPECT_EQ(QStringLiteral("  Count of subitems & Count of all subitems"), form->HintLine());
    form->SetHintLine(QString(), false, false);
    EXPECT_EQ(QString(), form->HintLine());
    form->IdleUpdate();
    EXPECT_EQ(QStringLiteral("  Quillmark 1.51"), form->HintLine());
    // The tip itself has no leading spaces; the two seen above are added by the hint line.
    EXPECT_EQ(QStringLiteral("Quillmark 1.51"), form->Outline().Tree()->statusTip());
}

TEST_F(MainFormTest, MenusCaptionsShortcutsAndEnabling) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    QStringList captions;
    for (QAction *a : W<QMenuBar>(*form, "ToolBar_MainMenu")->actions())
        captions << a->text();
    EXPECT_EQ(QStringList({"&File", "&Outline", "&Text", "&Attachment", "Too&ls", "&Help"}),
              captions);
    ASSERT_EQ(6u, form->MenuButtonCount());
    // Popup indexes count from 0 in the order of the captions: 2 is Text and 5 is Help, the last.
    EXPECT_EQ(W<QMenu>(*form, "PopMenu_Editor"), form->MenuPopup(2));
    EXPECT_EQ(W<QMenu>(*form, "PopMenu_Help"), form->MenuPopup(5));

    // Captions are compared with their mnemonics: a single & marks the access key, and && stands
    // for a literal ampersand. Shortcuts are parsed into QKeySequence first, so the comparison is
    // by keys and not by spelling.
    struct Entry {
        QAction *action;
        const char *caption;
        const char *shortcut;
    } entries[] = {
        {form->Command("Menu_ShowOutline"), "Show outline view", "Ctrl+0"},
        {form->Command("Menu_ShowAttachments"), "Show attachment view", "Ctrl+9"},
        {form->Command("Menu_ShowFoundList"), "Show found list view", "Ctrl+8"},
        {form->Command("Menu_ShowRTFEditor"), "Show RTF editor", "Ctrl+7"},
        {form->Command("Menu_ShowWebBrowser"), "Show web browser", "Ctrl+6"},
        {form->Command("Menu_AdvancedUndelete"), "Advanced undelete mode", "Ctrl+5"},
        {form->Command("Menu_NewDoc"), "&New ...", "Ctrl+N"},
        {form->Command("Menu_CloseDoc"), "&Close", "Ctrl+Q"},
        {form->Command("Menu_SaveMinimize"), "Save && Minimize", "Ctrl+M"},
        {form->Command("Menu_NewSub"), "Add subitem", "Ctrl+Alt+Ins"},
        {form->Command("Menu_SiblingBelow"), "Add sibling below", "Ins"},
        {form->Command("Menu_UsersGuide"), "User's guide", "F1"},
        {form->Command("Menu_TrayShowHide"), "&Show or Hide Window", ""},
        {form->Command("Menu_Exit"), "E&xit", ""},
    };
    for (const Entry &e : entries) {
        EXPECT_EQ(QString::fromLatin1(e.caption), e.action->text());
        EXPECT_EQ(QKeySequence(QString::fromLatin1(e.shortcut)), e.action->shortcut()) << e.caption;
    }
    EXPECT_FALSE(form->Command("Menu_Print")->isVisible());

    // Enabling is worked out in the idle pass, so it has to run before the checks. No document is
    // open at this point, which is why saving one is disabled.
    form->IdleUpdate();
    // Built commands follow their rules; later commands stay disabled.
    EXPECT_TRUE(form->Command("Menu_ShowOutline")->isEnabled());
    EXPECT_TRUE(form->Command("Menu_About")->isEnabled());
    EXPECT_TRUE(form->Command("Menu_Exit")->isEnabled());
    EXPECT_TRUE(form->Command("Menu_NewDoc")->isEnabled());
    EXPECT_FALSE(form->Command("Menu_SaveMirror")->isEnabled());
    EXPECT_TRUE(form->Command("Menu_ShowWebBrowser")->isEnabled());
    EXPECT_FALSE(form->Command("Menu_UsersGuide")->isEnabled()); // no guide next to the program
    EXPECT_FALSE(form->Button("Menu_SaveDoc")->isEnabled());

    EXPECT_NO_THROW(form->MenuButtonPopup(0));
    try {
        // Six buttons have indexes 0 to 5, so 6 is the first one out of range and must throw.
        // ADD_FAILURE runs only if the call returns.
        form->MenuButtonPopup(6);
        ADD_FAILURE() << "no menu button 6";
    } catch (const std::exception &e) {
        EXPECT_STREQ("Mainmenu based on IE4/CoolBar errors.", e.what());
    }
}

// Without a program for the link, the Help entries say so and give the
// address to copy.
TEST_F(MainFormTest, HelpLinksWithoutAHandlerGiveTheAddress) {
    // This form is built directly, because it needs its own OpenUrl. The start count keeps the
    // first-start question from adding a message.
    WriteFile(ConfigPath(), "MainForm.StartCount\t\t=1");
    TStartupOptions o = Options();
    // The opener records the address and then reports failure, so a test can check both the
    // attempt and the message. It captures the fixture, which outlives the form.
    o.OpenUrl = [this](const QUrl &url) {
        opened_.append(url);
        return false; // no handler
    };
    auto form = std::make_unique<TMainForm>(o);
    const struct {
        const char *command;
        QString address;
    } cases[] = {
        {"Menu_Website", QString::fromLatin1(kWebSite)},
        {"Menu_CheckVersion", QString::fromLatin1(kWebSite) + QStringLiteral("/download?version=")},
        {"Menu_EmailSupport", QString::fromLatin1(kSupportMail)},
        {"Menu_MailingList", QString::fromLatin1(kWebSite) + QStringLiteral("/mailing-list")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // Records pile up over the cases, so each one is measured against the count before it. The
        // assertion of one more also ensures that back() has an element to return.
        const size_t before = prompt_->RecordsOf(TPromptKind::Message).size();
        TriggerEnabled(*form, c.command);
        const auto messages = prompt_->RecordsOf(TPromptKind::Message);
        ASSERT_EQ(before + 1, messages.size());
        EXPECT_TRUE(messages.back().Text.startsWith(QStringLiteral("No program is set up to open")))
            << messages.back().Text.toStdString();
        EXPECT_TRUE(messages.back().Text.contains(QStringLiteral("\n\n") + c.address))
            << messages.back().Text.toStdString();
        EXPECT_EQ(TMsgIcon::Information, messages.back().Icon);
    }
    // One attempt for each of the four commands, recorded although the opener refused them.
    EXPECT_EQ(4, opened_.size());
    // With a handler nothing is said.
    opened_.clear();
    std::unique_ptr<TMainForm> handled = StartSecondTime();
    const size_t before = prompt_->RecordsOf(TPromptKind::Message).size();
    TriggerEnabled(*handled, "Menu_Website");
    EXPECT_EQ(1, opened_.size());
    EXPECT_EQ(before, prompt_->RecordsOf(TPromptKind::Message).size());
}

TEST_F(MainFormTest, HelpCommandsOpenTheMakersAddresses) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    form->Command("Menu_EmailSupport")->trigger();
    form->Command("Menu_Website")->trigger();
    // Stops the test before the two elements are indexed if a command opened nothing.
    ASSERT_EQ(2, opened_.size());
    EXPECT_EQ(QStringLiteral("mailto"), opened_[0].scheme());
    EXPECT_EQ(QStringLiteral("https"), opened_[1].scheme());

    // Written after the form was built, so the command has to find a guide that appears while the
    // program runs.
    WriteFile(Path("Quillmark.html"), "<html></html>");
    // The guide shows in the web browser pane.
    TriggerEnabled(*form, "Menu_UsersGuide");
    // Still the two addresses from above: the guide must not be handed to the opener as well.
    EXPECT_EQ(2, opened_.size());
    TWebPane *view = form->Browser().WebBrowser();
    ASSERT_NE(nullptr, view);
    // The page loads asynchronously, so the loop keeps handling events until the address matches
    // or 20 seconds pass. The check after the loop then reports both addresses if time ran out.
    QDeadlineTimer deadline(20000);
    while (view->Url() != QUrl::fromLocalFile(Path("Quillmark.html")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(QUrl::fromLocalFile(Path("Quillmark.html")), view->Url());
}

// A start removes the private temporary folders that runs which are gone left
// behind (a copy handed to another program when the run was killed), and
// leaves those of a run still going and anything not named as ours.
TEST_F(MainFormTest, StartRemovesTheTemporaryFoldersOfRunsThatAreGone) {
    const QString temp = Path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so whether
    // it was set is kept separately for the restore.
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    // Yields a process id that belongs to no running process. The child leaves by _exit, which
    // skips the exit handlers and stream buffers inherited from the test. waitpid is needed
    // because an ended child that is not yet reaped still holds its id.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(gone, waitpid(gone, nullptr, 0));
    // The parent of the test process serves as the run still going: it is alive and is not this
    // process.
    const QString running = QString::number(getppid());
    // The first two carry the id of the ended process, with and without an extra part in the name,
    // and must go. The other three stay: one belongs to a live process, one has no process id, and
    // one has a foreign prefix.
    const QStringList made = {
        QStringLiteral("quillmark-%1-AbCdEf").arg(gone),
        QStringLiteral("quillmark-%1-browse-XyZ123").arg(gone),
        QStringLiteral("quillmark-%1-Running").arg(running),
        QStringLiteral("quillmark-Legacy1"),
        QStringLiteral("other-%1-AbCdEf").arg(gone),
    };
    for (const QString &name : made) {
        // Each folder holds a subfolder with a file, so removing it takes a recursive delete.
        ASSERT_TRUE(QDir(temp).mkpath(name + QStringLiteral("/inner")));
        WriteFile(QDir(temp).filePath(name + QStringLiteral("/inner/copy.txt")), "a copy");
    }
    // The clean-up happens during this start, so TMPDIR must already point to the test folder. It
    // is put back right afterwards, before the results are compared.
    auto form = StartSecondTime();
    if (hadTemp)
        qputenv("TMPDIR", oldTemp);
    else
        qunsetenv("TMPDIR");
    QStringList left = QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Both lists are sorted the same way, since the order of the names depends on process ids that
    // differ from run to run.
    left.sort();
    QStringList kept = {made[2], made[3], made[4]};
    kept.sort();
    EXPECT_EQ(kept, left);
}
