// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Find driven as a user would: the commands by identity, the dialog through
// the scripted prompt service, the questions answered in order; and the
// search primitives that need no window.
#include "app_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <random>
#include <vector>

#include "find_controller.h"
#include "find_dialog.h"
#include "find_text.h"
#include "note_search.h"
#include "outline_node.h"
#include "rtf_text.h"

using qmapptest::AppTest;

namespace {

// Folder specs and file names are appended to this as they stand, so it ends in a backslash and so
// must a Folder: "0001\\" gives \Organizer\data\0001\, and a note's name follows directly.
const QString kRoot = QStringLiteral("\\Organizer\\data\\");

// One row of the outline Build makes. List a parent before its subitems, as the tests do: Build
// works through the rows in order and gives a folder its title when its own row comes.
struct TItemSpec {
    const char *Folder; // below the outline root, "a\\b\\" for a subitem
    const char *Title;
    QByteArray Note; // empty: none
    // Pairs of file name and contents. The default lets a row stop after its note.
    QList<QPair<QString, QByteArray>> Files = {};
};

// Handlers may post further events, so several rounds are run for work that queues more work. It
// is a fixed number of rounds, not a wait: a timer that is not due yet does not fire here.
void RunQueued() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Build comes first in a test, since it creates form_ and resets the find options; options set
// through Find() before it would fail or be lost. Then the test sets the options, selects the
// starting item, queues the answers in prompt_ and triggers the command.
class FindTest : public AppTest {
  protected:
    void SetUp() override { AppTest::SetUp(); }

    // A saved document holding the items in order, with titles, notes and files.
    // encrypted: the folder of an item whose contents are encrypted with folderPassword.
    void Build(const QList<TItemSpec> &items, const char *folderPassword = nullptr,
               const char *lockedFolder = nullptr, bool encrypted = false) {
        doc_ = Path(QStringLiteral("find.qmf"));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_));
        // The document is filled through the library, with no window involved, so what the tests
        // search was not made by the editor's own saving code.
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, d);
        // Counts over the whole document, not per item, so that each imported file gets a local
        // name of its own: in0.bin, in1.bin and so on.
        int n = 0;
        for (const TItemSpec &item : items) {
            const QString path = kRoot + QString::fromLatin1(item.Folder);
            // With 1 the folder is made when it is missing. The lookup before encrypting, further
            // down, passes 0 because the folder exists by then.
            QBX_ENTRY folder = dll_.qbx_get_folder(d, path.toUtf8().constData(), 1);
            ASSERT_NE(nullptr, folder) << item.Folder;
            ASSERT_TRUE(dll_.qbx_entry_sethint(folder, item.Title));
            // The library imports from a local file, so the bytes are written out first. A result
            // below zero means the import failed.
            auto put = [&](const QString &name, const QByteArray &bytes) {
                const QString local = Path(QStringLiteral("in%1.bin").arg(n++));
                WriteFile(local, bytes);
                ASSERT_GE(dll_.qbx_import_file(d, (path + name).toUtf8().constData(),
                                               local.toUtf8().constData()),
                          0);
            };
            // The note is an ordinary file of the item's folder, told from the attachments by its
            // name alone. An empty Note leaves the item without that file.
            if (!item.Note.isEmpty()) put(kNoteFileName, item.Note);
            for (const auto &[name, bytes] : item.Files)
                put(name, bytes);
        }
        // Protection comes after the imports, so that filling the locked branch needs no password.
        // lockedFolder is read only when folderPassword is given and must then name one of the
        // items' folders; encrypted chooses between encrypting the contents and setting an access
        // password.
        if (folderPassword && encrypted) {
            ASSERT_GE(
                dll_.qbx_folder_encrypt(
                    dll_.qbx_get_folder(
                        d, (kRoot + QString::fromLatin1(lockedFolder)).toUtf8().constData(), 0),
                    folderPassword, 1, 8),
                0);
        } else if (folderPassword) {
            ASSERT_TRUE(dll_.qbx_set_folderpasswd(
                d, (kRoot + QString::fromLatin1(lockedFolder)).toUtf8().constData(),
                folderPassword));
        }
        // Saved and closed before the window opens the same path, so the window reads what is on
        // disk and the two never hold the document together.
        ASSERT_TRUE(dll_.qbx_save(d));
        ASSERT_TRUE(dll_.qbx_close(d));
        form_ = StartSecondTime();
        form_->Options().DataSafe.BackupOnOpen = false;
        // The test's configuration file has no find options: start from the defaults.
        form_->Options().FindOptions = TFindOptions();
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
    }

    QTreeWidget *Tree() { return form_->Outline().Tree(); }
    QTextEdit *Editor() { return form_->Editor().Editor(); }
    // Returns the first item with this title in outline order, so titles should be unique within a
    // test. The search loads the branches it passes; a test about branches that are not loaded
    // must pick its item with topLevelItem instead, as the tests for unloaded branches do.
    QTreeWidgetItem *Item(const char *title) {
        // Branches not loaded yet load on the way, as when the user opens them.
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it) {
            if ((*it)->text(0) == QString::fromUtf8(title)) return *it;
            // Filled before the iterator steps on: its next step goes to the first child if there
            // is one, so children made here are visited too. A matching item returns earlier and
            // its own children are not loaded by this walk.
            FillChildren(*it);
        }
        ADD_FAILURE() << "no item " << title;
        return nullptr;
    }
    // With nothing selected the result is an empty string, so a comparison fails with a readable
    // message instead of following a null item.
    QString Selected() {
        QTreeWidgetItem *c = Tree()->currentItem();
        return c ? c->text(0) : QString();
    }
    // A reference to the window's own options: a change here applies to the next command. Take a
    // copy, as the history test does, for options that must not touch the window's.
    TFindOptions &Find() { return form_->Options().FindOptions; }
    // The questions and dialogs come up during this call, so their answers must be queued in
    // prompt_ beforehand. Queued events are run before returning, so that the caller can check the
    // selection and the records at once.
    void Trigger(const char *id) {
        TriggerEnabled(*form_, id);
        RunQueued();
    }
    // The records add up over the test until prompt_ is cleared. Tests that trigger several
    // commands therefore compare with an earlier count or look at the last entries.
    std::vector<TPromptRecord> Messages() { return prompt_->RecordsOf(TPromptKind::Message); }
    QString LastMessage() {
        auto m = Messages();
        return m.empty() ? QString() : m.back().Text;
    }
    // Puts the caret at pos of the selected item's note.
    void Caret(int pos) {
        // A fresh cursor has no anchor elsewhere, so setting it also drops the editor's selection.
        // Valid positions run from 0 to characterCount() - 1, as the count includes the final
        // paragraph separator.
        QTextCursor c(Editor()->document());
        c.setPosition(pos);
        Editor()->setTextCursor(c);
    }
    // Start and end in text order, whichever end the caret is at. Without a selection both are the
    // caret's position.
    QPair<int, int> Selection() {
        QTextCursor c = Editor()->textCursor();
        return {c.selectionStart(), c.selectionEnd()};
    }

    // The space after \f0 ends the control word and is not text, so the body's first character is
    // at position 0 in the editor. The code page makes \'e9 in a body an e with an acute accent.
    static QByteArray Rtf(const char *body) {
        return QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 ") + body + "}";
    }

    // Members are destroyed in reverse order, so the window goes before the library wrapper
    // declared here.
    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    QString doc_;
    std::unique_ptr<TMainForm> form_;
};

// ---- the dialog and the commands ----

TEST_F(FindTest, EmptyTextOpensTheDialogInsteadOfSearching) {
    Build({{"0001\\", "one", Rtf("alpha")}});
    Find().FindText.clear();
    for (const char *id : {"Menu_FindNext", "Menu_FindPrev"}) {
        // Earlier dialogs stay in the records, so each command is checked for adding exactly one.
        const size_t before = prompt_->RecordsOf(TPromptKind::Dialog).size();
        Trigger(id);
        auto dialogs = prompt_->RecordsOf(TPromptKind::Dialog);
        ASSERT_EQ(before + 1, dialogs.size()) << id;
        EXPECT_EQ(QStringLiteral("TDlgBox_FindText"), dialogs.back().Text);
        EXPECT_EQ(QStringLiteral("Find Text"), dialogs.back().Caption);
    }
    EXPECT_TRUE(Messages().empty()); // nothing was searched
}

// The search starts at "one", which has no match, and goes down to "two". In "the Needle here" the
// word follows four characters and has six, hence the selection from 4 to 10.
TEST_F(FindTest, DialogTakesOverTheOptionsAndSearchesInItsDirection) {
    Build({{"0001\\", "one", Rtf("nothing")}, {"0002\\", "two", Rtf("the Needle here")}});
    Tree()->setCurrentItem(Item("one"));
    // The callback runs while Trigger has the dialog up and stands in for the user. Its return
    // value is the dialog's result, so it hands back what the click on Btn_Find set; another value
    // would misreport how the dialog was closed.
    prompt_->AnswerDialog([](QDialog &d) {
        auto *text = d.findChild<QComboBox *>(QStringLiteral("CBL_FindStr"));
        text->setEditText(QStringLiteral("needle"));
        // Set explicitly because the match depends on it: the typed "needle" must find "Needle".
        d.findChild<QCheckBox *>(QStringLiteral("CB_CaseSens"))->setChecked(false);
        d.findChild<QPushButton *>(QStringLiteral("Btn_Find"))->click();
        return d.result();
    });
    Trigger("Menu_Find");
    EXPECT_EQ(QStringLiteral("needle"), Find().FindText);
    EXPECT_EQ(QStringList{QStringLiteral("needle")}, Find().History);
    EXPECT_EQ(QStringLiteral("two"), Selected());
    EXPECT_EQ((QPair<int, int>{4, 10}), Selection());
    EXPECT_EQ(QStringLiteral("Find Next 'needle'"),
              form_->Button(QStringLiteral("Menu_FindNext"))->toolTip());
    EXPECT_EQ(QStringLiteral("Find Previous 'needle'"),
              form_->Button(QStringLiteral("Menu_FindPrev"))->toolTip());
}

// The dialog is built directly on a set of options, without a window or a document, because only
// the way its controls depend on each other is checked.
TEST_F(FindTest, DialogScopeAndDirectionInterplay) {
    TFindOptions o;
    // The file body scope starts switched off so that the linked-file box, which depends on it,
    // starts disabled and can be seen to change.
    o.ScopeFlags &= ~quint32(TFindOptions::InFileBody);
    o.Direction = TFindOptions::DirUp;
    // Newest first: the dialog starts with the first entry as its text.
    o.History = {QStringLiteral("newest"), QStringLiteral("older")};
    TDlgBox_FindText d(o);
    auto *body = d.findChild<QCheckBox *>(QStringLiteral("CB_InFileBody"));
    auto *linked = d.findChild<QCheckBox *>(QStringLiteral("CB_InLinkedFile"));
    auto *sub = d.findChild<QCheckBox *>(QStringLiteral("CB_InSubNodes"));
    auto *rewind = d.findChild<QCheckBox *>(QStringLiteral("CB_Rewind"));
    auto *direction = d.findChild<QGroupBox *>(QStringLiteral("RG_Direction"));
    auto *above = d.findChild<QRadioButton *>(QStringLiteral("RB_Above"));
    auto *below = d.findChild<QRadioButton *>(QStringLiteral("RB_Below"));
    EXPECT_EQ(QStringLiteral("newest"),
              d.findChild<QComboBox *>(QStringLiteral("CBL_FindStr"))->currentText());
    EXPECT_TRUE(above->isChecked());
    EXPECT_FALSE(linked->isEnabled());
    body->setChecked(true);
    EXPECT_TRUE(linked->isEnabled());
    EXPECT_TRUE(rewind->isEnabled());
    // click() acts as a user's press and emits clicked as well as toggled, while setChecked above
    // emits no clicked. With subitems on, the search runs downwards without rewinding, so "below"
    // becomes checked although the options said up.
    sub->click();
    EXPECT_FALSE(rewind->isEnabled());
    EXPECT_FALSE(direction->isEnabled());
    EXPECT_TRUE(below->isChecked());
    // Turning subitems off gives the controls back. Which direction is checked afterwards is not
    // tested.
    sub->click();
    EXPECT_TRUE(rewind->isEnabled());
    EXPECT_TRUE(direction->isEnabled());
    // The hidden buttons exist, disabled.
    auto *next = d.findChild<QPushButton *>(QStringLiteral("Btn_FindNext"));
    ASSERT_NE(nullptr, next);
    EXPECT_FALSE(next->isEnabled());
    // The dialog was never shown, so isVisible() would be false for its other buttons too.
    // isVisibleTo tells whether this one would appear if the dialog did.
    EXPECT_FALSE(next->isVisibleTo(&d));
    // The options are written back only by "&Find".
    d.reject();
    // The subitem box moved the dialog's direction to "below" earlier, so a write-back on reject
    // would show here as a changed value.
    EXPECT_EQ(TFindOptions::DirUp, o.Direction);
}

// The note holds only "x", so no search succeeds: the history is filled by asking for a search,
// not by finding something.
TEST_F(FindTest, HistoryKeepsTextsThatDifferInCaseAndMovesAReusedOneFirst) {
    Build({{"0001\\", "one", Rtf("x")}});
    auto find = [&](const QString &text) {
        // text is captured by value because the callback is stored and called later, while the
        // command below runs.
        prompt_->AnswerDialog([text](QDialog &d) {
            d.findChild<QComboBox *>(QStringLiteral("CBL_FindStr"))->setEditText(text);
            d.findChild<QPushButton *>(QStringLiteral("Btn_Find"))->click();
            return d.result();
        });
        Trigger("Menu_Find");
    };
    find(QStringLiteral("Abc"));
    find(QStringLiteral("abc"));
    EXPECT_EQ((QStringList{QStringLiteral("abc"), QStringLiteral("Abc")}), Find().History)
        << Find().History.join(u'|').toStdString();
    // The exact text is already in the list, so it moves to the front and the list stays at two
    // entries, where "abc" before it was added as a new one.
    find(QStringLiteral("Abc"));
    EXPECT_EQ((QStringList{QStringLiteral("Abc"), QStringLiteral("abc")}), Find().History);
    // Dropping the list down takes the typed text into the history first.
    TFindOptions o = Find();
    // Works on a copy, so the popup's change to the history is seen in the dialog without going
    // through the window.
    TDlgBox_FindText d(o);
    auto *combo = d.findChild<QComboBox *>(QStringLiteral("CBL_FindStr"));
    combo->setEditText(QStringLiteral("ABC"));
    combo->showPopup();
    combo->hidePopup();
    // "ABC" differs from both older entries in case alone and still counts as new: two entries
    // become three, with the new one first.
    ASSERT_EQ(3, combo->count());
    EXPECT_EQ(QStringLiteral("ABC"), combo->itemText(0));
    EXPECT_EQ(QStringLiteral("ABC"), combo->currentText());
}

// ---- the pass ----

TEST_F(FindTest, FindNextFromTheCaretContinuesInTheNextItemAndRewinds) {
    Build({{"0001\\", "first", Rtf("alpha and alpha")},
           {"0002\\", "second", Rtf("one alpha")},
           {"0003\\", "third", Rtf("none")}});
    // Typed in capitals while the notes are in small letters: the default options ignore case.
    Find().FindText = QStringLiteral("ALPHA");
    Tree()->setCurrentItem(Item("first"));
    // A match starting right at the caret counts, so the first command finds 0 to 5. The next one
    // goes on after that selection and finds the second "alpha" at 10 to 15.
    Caret(0);
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("first"), Selected());
    EXPECT_EQ((QPair<int, int>{0, 5}), Selection());
    Trigger("Menu_FindNext");
    EXPECT_EQ((QPair<int, int>{10, 15}), Selection());
    // After the last match of the note: the next item.
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("second"), Selected());
    EXPECT_EQ((QPair<int, int>{4, 9}), Selection());
    // The selection holds the note's own spelling, not the capitals that were searched for.
    EXPECT_EQ(QStringLiteral("alpha"), Editor()->textCursor().selectedText());

    // From the last item: No ends as not found, Cancel silently, Yes rewinds.
    Tree()->setCurrentItem(Item("third"));
    prompt_->AnswerMessage(TMsgResult::No);
    Trigger("Menu_FindNext");
    auto m = Messages();
    // Two messages follow No: the rewind question, then "not found". They are read from the end of
    // the records so that earlier messages would not shift them.
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(QStringLiteral("Search next 'ALPHA' not found.\nDo you want to rewind and go on "
                             "searching ?"),
              m[m.size() - 2].Text);
    EXPECT_EQ(TMsgButtons::YesNoCancel, m[m.size() - 2].Buttons);
    EXPECT_EQ(QStringLiteral("Search 'ALPHA' not found."), m.back().Text);
    EXPECT_EQ(QStringLiteral("third"), Selected());

    // Cancel must add just the question. A second message would mean that Cancel was taken as No.
    const size_t before = Messages().size();
    prompt_->AnswerMessage(TMsgResult::Cancel);
    Trigger("Menu_FindNext");
    EXPECT_EQ(before + 1, Messages().size());
    EXPECT_EQ(QStringLiteral("third"), Selected());

    // After Yes the pass starts over at the top of the outline and takes the first match there, at
    // 0 to 5 of "first".
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("first"), Selected());
    EXPECT_EQ((QPair<int, int>{0, 5}), Selection());
}

// A pass starts with the selected item's note from the caret on and leaves its title aside. The
// title can match only after the rewind, when the pass comes round to the item again: "y" has no
// match, Yes restarts at "other", and then "the key item" is taken by its title.
TEST_F(FindTest, RewindReachesTheSelectedItemsOtherScopes) {
    // The title holds the text; the caret is past every note match.
    Build({{"0001\\", "other", Rtf("x")}, {"0002\\", "the key item", Rtf("y")}});
    Find().FindText = QStringLiteral("key");
    Tree()->setCurrentItem(Item("the key item"));
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("the key item"), Selected());
    EXPECT_TRUE(form_->Find().FoundNode().TitleMatch);
    EXPECT_EQ(1u, Messages().size()); // the rewind question only
}

TEST_F(FindTest, BranchesNotLoadedYetAreSearchedBothWays) {
    Build({{"0001\\", "top", Rtf("nothing")},
           {"0001\\0002\\", "mid", Rtf("nothing")},
           {"0001\\0002\\0003\\", "deep", Rtf("a needle here")},
           {"0001\\0002\\0003\\0004\\", "deepest", Rtf("nothing")},
           {"0005\\", "after", Rtf("nothing")}});
    Find().FindText = QStringLiteral("needle");
    // Picked by position because Item() would load branches on its way, and the point is that they
    // are not loaded yet.
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("deep"), Selected());
    EXPECT_EQ(QStringLiteral("a needle here"), Editor()->toPlainText().trimmed());

    // From the last item upwards, into the last branch's deepest item first.
    Find().FindText = QStringLiteral("nothing");
    // Upwards the outline is walked in reverse: deepest, deep, mid, top. "deepest", "mid" and
    // "top" all hold the word, so the selected item shows which is reached first. "after" holds it
    // too, but an upward search takes only text before the caret.
    Tree()->setCurrentItem(Tree()->topLevelItem(1));
    Trigger("Menu_FindPrev");
    EXPECT_EQ(QStringLiteral("deepest"), Selected());
}

// The pass has to go through "deep" and "deepest" to reach the match below "after", yet the tree
// must not gain nodes for them.
TEST_F(FindTest, APassMakesNoNodesForTheBranchesItSearchesThroughTheLibrary) {
    Build({{"0001\\", "top", Rtf("nothing")},
           {"0001\\0002\\", "mid", Rtf("nothing")},
           {"0001\\0002\\0003\\", "deep", Rtf("nothing")},
           {"0001\\0002\\0003\\0004\\", "deepest", Rtf("nothing")},
           {"0005\\", "after", Rtf("nothing")},
           {"0005\\0006\\", "child", Rtf("the needle")}});
    Find().FindText = QStringLiteral("needle");
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("child"), Selected());
    QStringList made;
    // The tree is walked directly here: Item() would load the very nodes whose absence is checked.
    // "child" is present because a found item needs a node to be selected.
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
        made << (*it)->text(0);
    EXPECT_EQ(QStringList({"top", "mid", "after", "child"}), made);
    // Upwards, a branch searched through the library comes before its item.
    Find().FindText = QStringLiteral("nothing");
    Tree()->setCurrentItem(Tree()->topLevelItem(1));
    Trigger("Menu_FindPrev");
    EXPECT_EQ(QStringLiteral("deepest"), Selected());
}

TEST_F(FindTest, FindPreviousGoesUpAndIgnoresSubItems) {
    Build({{"0001\\", "top", Rtf("target above")},
           {"0002\\", "parent", Rtf("nothing")},
           {"0002\\0003\\", "child", Rtf("target in child")},
           {"0004\\", "after", Rtf("target after")}});
    Find().FindText = QStringLiteral("target");
    // Restricts a downward search to the selected item's subtree. The upward search must ignore
    // the flag and leave "parent" to reach "top".
    Find().ScopeFlags |= TFindOptions::InSubNodes;
    Tree()->setCurrentItem(Item("parent"));
    Trigger("Menu_FindPrev");
    EXPECT_EQ(QStringLiteral("top"), Selected());
    // The command itself writes its direction into the options, so the dialog's next opening would
    // start from it.
    EXPECT_EQ(TFindOptions::DirUp, Find().Direction);
    // Downwards the subtree is searched, and nothing after it.
    Tree()->setCurrentItem(Item("parent"));
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("child"), Selected());
    // The last valid position, past the match in this note. Selecting the same item again on the
    // next line changes nothing, so the caret stays there. The subtree of "child" then has no
    // match left, and "after", which has one, lies outside it.
    Caret(Editor()->document()->characterCount() - 1);
    Tree()->setCurrentItem(Item("child"));
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("Search 'target' not found."), LastMessage());
}

// The match positions are worked out while another item is selected and must equal those in the
// editor once the note is loaded. Otherwise going to a found entry would select the wrong
// characters.
TEST_F(FindTest, NoteMatchOfAnUnselectedItemIsAtThePositionsTheEditorShows) {
    // Paragraphs, a line break, a tab, code-page and Unicode characters, a
    // hyperlink field, an unknown destination and a list before the word.
    const QByteArray note =
        Rtf("Caf\\'e9 \\u8364? line\\line next\\tab col\\par "
            "{\\field{\\*\\fldinst HYPERLINK \"http://example.org\"}{\\fldrslt link text}}\\par "
            "{\\*\\unknown hidden words}{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}item\\par "
            "\\uc0\\u20013\\u25991  then the WORD and word\\par");
    Build({{"0001\\", "start", Rtf("x")}, {"0002\\", "rich", note}});
    Find().FindText = QStringLiteral("word");
    // Collecting into the list finds every match of a note at once and leaves the selection where
    // it is, so "rich" is not loaded into the editor before its positions are known.
    Find().OptionFlags |= TFindOptions::FoundList;
    Tree()->setCurrentItem(Item("start"));
    Trigger("Menu_FindNext");
    ASSERT_EQ(1u, form_->Find().FoundEntries().size());
    const TFoundNode found = form_->Find().FoundEntries()[0];
    // "WORD" and "word" near the end. A third match would mean that the skipped destination's
    // "hidden words" was searched as if it were shown.
    ASSERT_EQ(2, found.WordMatches.size());
    EXPECT_EQ(QStringLiteral("start"), Selected()); // collecting does not move

    Tree()->setCurrentItem(Item("rich"));
    const QString shown = TRtfText::PlainText(*Editor()->document());
    // The last three arguments are case sensitivity, downwards, and all matches rather than the
    // first.
    EXPECT_EQ(FindText::Matches(shown, QStringLiteral("word"), false, true, true),
              found.WordMatches);
    for (const auto &[start, end] : found.WordMatches)
        EXPECT_EQ(
            0, shown.mid(start, end - start).compare(QStringLiteral("word"), Qt::CaseInsensitive));
}

// Three kinds of hit in attachments: a word across a window edge, a word in a file's last bytes
// and a word in the name alone. "plain" has none of them and must not be listed.
TEST_F(FindTest, TitlesNamesCommentsAndFileBodiesMatch) {
    QByteArray big(70000, 'x');
    // Covers bytes 32766 to 32771: with an edge at 32768, two letters lie before it and four
    // after, so a search that forgets the end of a window would miss the word.
    big.replace(32766, 6, "NeEdLe"); // across the first window's edge
    QByteArray tail(40000, 'y');
    // Bytes 39994 to 39999 of 40000. The last, partly filled window has to be searched up to its
    // very end.
    tail.replace(tail.size() - 6, 6, "needle"); // the last bytes
    Build({{"0001\\", "plain", Rtf("x")},
           {"0002\\", "body", Rtf("x"), {{QStringLiteral("data.bin"), big}}},
           {"0003\\", "tail", Rtf("x"), {{QStringLiteral("end.bin"), tail}}},
           {"0004\\", "named", Rtf("x"), {{QStringLiteral("my needle.txt"), "z"}}}});
    Find().FindText = QStringLiteral("needle");
    Find().OptionFlags |= TFindOptions::FoundList;
    Tree()->setCurrentItem(Item("plain"));
    Trigger("Menu_FindNext");
    const auto &entries = form_->Find().FoundEntries();
    ASSERT_EQ(3u, entries.size());
    // A file match is given by its full path in the container, not by its bare name.
    EXPECT_EQ(QStringList{kRoot + QStringLiteral("0002\\data.bin")}, entries[0].FileMatches);
    EXPECT_EQ(QStringList{kRoot + QStringLiteral("0003\\end.bin")}, entries[1].FileMatches);
    EXPECT_EQ(QStringList{kRoot + QStringLiteral("0004\\my needle.txt")}, entries[2].FileMatches);

    // Case-sensitive, the window edge's mixed case no longer matches.
    Find().OptionFlags |= TFindOptions::CaseSens;
    // Without the list the command moves to its result again. "body" comes first in the outline
    // but holds "NeEdLe", so the first match respecting case is in "tail".
    Find().OptionFlags &= ~quint32(TFindOptions::FoundList);
    Tree()->setCurrentItem(Item("plain"));
    Trigger("Menu_FindNext");
    EXPECT_EQ(QStringLiteral("tail"), Selected());
    // A single result shows the attachment view with the match selected.
    QTreeWidget *files = form_->Attachments().List();
    EXPECT_TRUE(files->isVisibleTo(form_.get()));
    ASSERT_EQ(1, files->selectedItems().size());
    EXPECT_EQ(QStringLiteral("end.bin"), files->selectedItems()[0]->text(0));
}

// "later" also holds the word, so skipping the locked branch would select it. The pass must stop
// instead, with one error and the selection unchanged.
TEST_F(FindTest, PasswordProtectedBranchEndsThePassWithTheLibrarysError) {
    Build({{"0001\\", "open", Rtf("x")},
           {"0002\\", "locked", Rtf("secret word")},
           {"0003\\", "later", Rtf("word")}},
          "pw", "0002\\");
    Find().FindText = QStringLiteral("word");
    Tree()->setCurrentItem(Item("open"));
    prompt_->AnswerPassword(QStringLiteral("wrong"));
    Trigger("Menu_FindNext");
    EXPECT_EQ(1u, prompt_->RecordsOf(TPromptKind::ErrorDialog).size());
    EXPECT_TRUE(Messages().empty()); // no "not found", no rewind question
    EXPECT_EQ(QStringLiteral("open"), Selected());
    // However the pass ends, the window must not be left view-only or the editor read-only.
    EXPECT_FALSE(form_->Session().ViewOnly);
    EXPECT_FALSE(Editor()->isReadOnly());
}

// A cancelled password prompt gives the library no message to show: the pass
// still ends with an error naming the branch, never as if nothing were found.
TEST_F(FindTest, CancelledPasswordOfABranchEndsThePassWithAnError) {
    Build({{"0001\\", "open", Rtf("x")},
           {"0002\\", "locked", Rtf("secret word")},
           {"0003\\", "later", Rtf("word")}},
          "pw", "0002\\");
    Find().FindText = QStringLiteral("word");
    Tree()->setCurrentItem(Item("open"));
    prompt_->CancelPassword();
    Trigger("Menu_FindNext");
    const auto errors = prompt_->RecordsOf(TPromptKind::ErrorDialog);
    ASSERT_EQ(1u, errors.size());
    // The message must name the branch by its title and say that it was not searched, so the user
    // knows the result is incomplete.
    EXPECT_TRUE(errors[0].Text.contains(QStringLiteral("'locked'")))
        << errors[0].Text.toStdString();
    EXPECT_TRUE(errors[0].Text.contains(QStringLiteral("not searched")))
        << errors[0].Text.toStdString();
    EXPECT_TRUE(Messages().empty()); // no "not found", no rewind question
    EXPECT_EQ(QStringLiteral("open"), Selected());
    EXPECT_FALSE(form_->Session().ViewOnly);
}

// An encrypted branch shows no subitems while it is locked. A pass reaching
// it asks its password as for an access password: a wrong or cancelled one
// ends the pass with the error; the right one opens it, and the pass goes on
// into the subitems it shows now, downwards and upwards.
TEST_F(FindTest, AnEncryptedBranchIsSearchedAsItsPasswordOpensIt) {
    // An unscoped enumeration, so its values also serve as numbers in the trace: 0 is Wrong, 1
    // Cancel, 2 Right.
    enum TAnswer { Wrong, Cancel, Right };
    const struct {
        TAnswer answer;
        bool down;
    } rows[] = {{Wrong, true}, {Cancel, true}, {Right, true}, {Right, false}};
    for (const auto &[answer, down] : rows) {
        SCOPED_TRACE(std::to_string(int(answer)) + (down ? " down" : " up"));
        Build({{"0001\\", "open", Rtf("x")},
               {"0002\\", "vault", Rtf("plain")},
               {"0002\\0003\\", "inner", Rtf("secret word")},
               {"0004\\", "later", Rtf("word")}},
              "pw", "0002\\", true);
        // Kept across the search and used again after it, so opening the branch must fill this
        // same node rather than replace it.
        QTreeWidgetItem *vault = Item("vault");
        ASSERT_NE(nullptr, vault);
        EXPECT_EQ(0, vault->childCount());
        Find().FindText = QStringLiteral("word");
        Tree()->setCurrentItem(Item(down ? "open" : "later"));
        if (answer == Cancel)
            prompt_->CancelPassword();
        else
            prompt_->AnswerPassword(answer == Right ? QStringLiteral("pw") : QStringLiteral("bad"));
        Trigger(down ? "Menu_FindNext" : "Menu_FindPrev");
        EXPECT_EQ(1u, prompt_->RecordsOf(TPromptKind::Password).size());
        EXPECT_TRUE(Messages().empty()); // no "not found", no rewind question
        if (answer == Right) {
            EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ErrorDialog).empty());
            // "inner" is reached from both sides: it follows "vault" on the way down from "open"
            // and precedes it on the way up from "later".
            EXPECT_EQ(QStringLiteral("inner"), Selected());
            EXPECT_EQ(1, vault->childCount());
        } else {
            EXPECT_EQ(1u, prompt_->RecordsOf(TPromptKind::ErrorDialog).size());
            // The rows with a wrong or cancelled password all start at "open". An upward row of
            // that kind would have to expect "later" here.
            EXPECT_EQ(QStringLiteral("open"), Selected());
            EXPECT_EQ(0, vault->childCount());
        }
        EXPECT_FALSE(form_->Session().ViewOnly);
        // The prompt's records outlast the window. Without clearing them, the counts of one in the
        // next round would also take in this round's prompts.
        prompt_->Clear();
        // The window goes before the next Build, which makes a document at the same path. vault is
        // not valid after this.
        form_.reset();
    }
}

TEST_F(FindTest, EscDuringThePassAsksToAbort) {
    Build({{"0001\\", "a", Rtf("x")}, {"0002\\", "b", Rtf("x")}, {"0003\\", "c", Rtf("hit")}}, "pw",
          "0002\\");
    Find().FindText = QStringLiteral("hit");
    // Esc is pressed while item b is searched (its password is being asked);
    // an Esc from before the search does not count.
    auto escDuringPass = [this](TMsgResult answer) {
        // The password prompt for "b" is the one moment the test can act in the middle of a pass.
        // The callback sets the flag as Esc would and then gives the right password, so nothing
        // but the abort question can stop the search.
        prompt_->AnswerPasswordWith([this](const TPromptRecord &) {
            form_->Session().UserAbort = true;
            return std::optional<QString>(QStringLiteral("pw"));
        });
        prompt_->AnswerMessage(answer);
        // Set before the command as a leftover. The pass must drop it at its start: otherwise it
        // would ask a second time, and the test counts a single question.
        form_->Session().UserAbort = true;
        Trigger("Menu_FindNext");
    };
    Tree()->setCurrentItem(Item("a"));
    escDuringPass(TMsgResult::No);
    ASSERT_EQ(1u, Messages().size());
    EXPECT_EQ(QStringLiteral("Abort searching ?"), Messages()[0].Text);
    EXPECT_EQ(TMsgButtons::YesNo, Messages()[0].Buttons);
    EXPECT_EQ(TMsgResult::No, Messages()[0].Default);
    EXPECT_EQ(QStringLiteral("c"), Selected()); // No: the search went on

    // Opening the document again forgets the password given for "b", and the callback needs its
    // prompt to run once more.
    ASSERT_TRUE(form_->OpenDocument(doc_, false)); // the branch asks again
    Tree()->setCurrentItem(Item("a"));
    escDuringPass(TMsgResult::Yes);
    // The first round's question plus this one. After Yes, "not found" would be untrue and is not
    // shown.
    EXPECT_EQ(2u, Messages().size()); // no "not found" after Yes
    EXPECT_EQ(QStringLiteral("a"), Selected());
    EXPECT_FALSE(form_->Session().UserAbort);
    EXPECT_FALSE(form_->Session().ViewOnly);
}

// ---- the found list ----

TEST_F(FindTest, FoundListCountsAndNextMatchWalksEveryWordMatchAndWraps) {
    Build({{"0001\\", "start", Rtf("none")},
           {"0002\\", "two hits", Rtf("word one word")},
           {"0003\\", "word title", Rtf("nothing")},
           {"0004\\", "three", Rtf("a word")}});
    Find().FindText = QStringLiteral("word");
    Find().OptionFlags |= TFindOptions::FoundList;
    Tree()->setCurrentItem(Item("start"));
    Trigger("Menu_FindNext");
    QTreeWidget *list = form_->Find().FoundList();
    EXPECT_TRUE(list->isVisibleTo(form_.get()));
    ASSERT_EQ(3, list->topLevelItemCount());
    ASSERT_EQ(7, list->columnCount());
    // From the left: row number, item title, whether the title matched, the number of matches in
    // the note, a further count, the text searched for, and a state that stays empty until the
    // entry is visited.
    const QStringList row0 = {"1", "two hits", "No", "2", "0", "word", ""};
    const QStringList row1 = {"2", "word title", "Yes", "0", "0", "word", ""};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(row0[c], list->topLevelItem(0)->text(c)) << c;
        EXPECT_EQ(row1[c], list->topLevelItem(1)->text(c)) << c;
    }
    EXPECT_EQ(QStringLiteral("1"), list->topLevelItem(2)->text(3));
    // Two note matches, one position for the entry that matched by title alone, and one more note
    // match: 2 + 1 + 1.
    EXPECT_EQ(4, form_->Find().Positions().size());

    struct Step {
        const char *Item;
        QPair<int, int> Sel;
    };
    // In "word one word" the matches lie at 0 to 4 and 9 to 13, in "a word" at 2 to 6. The -1
    // marks the title match, where no text selection is checked. The fifth step wraps to the first
    // position.
    const Step walk[] = {{"two hits", {0, 4}},
                         {"two hits", {9, 13}},
                         {"word title", {-1, -1}},
                         {"three", {2, 6}},
                         {"two hits", {0, 4}}};
    for (const Step &s : walk) {
        Trigger("Menu_SeekNextFound");
        EXPECT_EQ(QString::fromLatin1(s.Item), Selected());
        if (s.Sel.first >= 0) {
            EXPECT_EQ(s.Sel, Selection()) << s.Item;
        }
    }
    EXPECT_EQ(0, form_->Find().PositionCursor());
    // From position 0 back to 3, the last of the four.
    Trigger("Menu_SeekPrevFound"); // wraps to the last
    EXPECT_EQ(QStringLiteral("three"), Selected());
    EXPECT_EQ(3, form_->Find().PositionCursor());
    EXPECT_EQ(QStringLiteral("OK."), list->topLevelItem(2)->text(6));

    // Go takes the first position of the selected row.
    list->setCurrentItem(list->topLevelItem(0));
    // The cursor was at 3 and the selected row has two positions, 0 and 1. Go takes the first of
    // them.
    Trigger("Menu_FoundListGo");
    EXPECT_EQ(0, form_->Find().PositionCursor());

    // Clear all asks; No keeps the list, Yes empties it.
    prompt_->AnswerMessage(TMsgResult::No);
    Trigger("Menu_FoundListClear");
    EXPECT_EQ(3, list->topLevelItemCount());
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_FoundListClear");
    EXPECT_EQ(0, list->topLevelItemCount());
    // -1 means that no position is current.
    EXPECT_EQ(-1, form_->Find().PositionCursor());
    EXPECT_EQ(QStringLiteral("Do you really want to remove all the found entries from list?"),
              LastMessage());
    // The commands' enabled state is brought up to date on idle, so the test runs that step itself
    // before looking at it.
    form_->IdleUpdate();
    EXPECT_FALSE(form_->Command(QStringLiteral("Menu_SeekNextFound"))->isEnabled());
}

// Alt+Down and Alt+Up in the found list walk the matches, as its menu says.
TEST_F(FindTest, AltUpAndAltDownInTheFoundListMoveBetweenMatches) {
    Build({{"0001\\", "start", Rtf("none")},
           {"0002\\", "two hits", Rtf("word one word")},
           {"0003\\", "three", Rtf("a word")}});
    Find().FindText = QStringLiteral("word");
    Find().OptionFlags |= TFindOptions::FoundList;
    Tree()->setCurrentItem(Item("start"));
    Trigger("Menu_FindNext");
    QTreeWidget *list = form_->Find().FoundList();
    ASSERT_EQ(2, list->topLevelItemCount());
    form_->show();
    form_->activateWindow();
    // Keys go to the focus widget, and there is one only while a window of the application is
    // active. Without waiting for that, the focus check in the loop would fail.
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    struct Step {
        Qt::Key Key;
        int Cursor;
        const char *Item;
        QPair<int, int> Sel;
    };
    // Three positions, 0 to 2. The first Down goes from no position to 0, the fourth wraps from 2
    // to 0, and Up wraps back from 0 to 2.
    const Step steps[] = {{Qt::Key_Down, 0, "two hits", {0, 4}},
                          {Qt::Key_Down, 1, "two hits", {9, 13}},
                          {Qt::Key_Down, 2, "three", {2, 6}},
                          {Qt::Key_Down, 0, "two hits", {0, 4}}, // wraps
                          {Qt::Key_Up, 2, "three", {2, 6}}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.Cursor);
        // Each step starts from the list again, wherever showing the previous match left the
        // focus.
        list->setFocus();
        ASSERT_EQ(list, QApplication::focusWidget());
        // Updates the commands first: the key has no effect through a command that is still
        // disabled.
        form_->IdleUpdate();
        QTest::keyClick(QApplication::focusWidget(), s.Key, Qt::AltModifier);
        RunQueued();
        EXPECT_EQ(s.Cursor, form_->Find().PositionCursor());
        EXPECT_EQ(QString::fromLatin1(s.Item), Selected());
        EXPECT_EQ(s.Sel, Selection());
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FindTest, AnEntryWhoseItemMovedIsOutOfDate) {
    Build({{"0001\\", "start", Rtf("none")},
           {"0002\\", "mover", Rtf("word")},
           {"0003\\", "stays", Rtf("word")}});
    Find().FindText = QStringLiteral("word");
    Find().OptionFlags |= TFindOptions::FoundList;
    Tree()->setCurrentItem(Item("start"));
    Trigger("Menu_FindNext");
    QTreeWidget *list = form_->Find().FoundList();
    ASSERT_EQ(2, list->topLevelItemCount());
    // "mover" becomes a subitem of "start", so it is no longer at the place its entry was recorded
    // for.
    ASSERT_NE(nullptr, form_->Outline().MoveBranch(Item("mover"), Item("start"),
                                                   TBranchPlace::ChildLast, false));
    Trigger("Menu_SeekNextFound");
    EXPECT_EQ(QStringLiteral("Out-of-date!"), list->topLevelItem(0)->text(6));
    // An out-of-date entry stays in the list with its mark and does not hold up the walk: the next
    // step goes on to "stays".
    Trigger("Menu_SeekNextFound");
    EXPECT_EQ(QStringLiteral("OK."), list->topLevelItem(1)->text(6));
    EXPECT_EQ(QStringLiteral("stays"), Selected());
    // Closing the document empties the list.
    ASSERT_TRUE(form_->CloseDocument(false));
    EXPECT_EQ(0, list->topLevelItemCount());
}

TEST_F(FindTest, MatchesOnlyListsTheEntrysMatchingAttachmentsWhileItIsShown) {
    Build({{"0001\\", "start", Rtf("none")},
           {"0002\\",
            "files",
            Rtf("x"),
            {{QStringLiteral("hit.txt"), "the needle"}, {QStringLiteral("miss.txt"), "no"}}}});
    form_->Options().ListView.MatchesOnly = true;
    Find().FindText = QStringLiteral("needle");
    Find().OptionFlags |= TFindOptions::FoundList;
    Tree()->setCurrentItem(Item("start"));
    Trigger("Menu_FindNext");
    Trigger("Menu_SeekNextFound");
    ASSERT_EQ(QStringLiteral("files"), Selected());
    // True while the current selection came from the found list; this is what keeps the filter on
    // the attachments.
    EXPECT_TRUE(form_->Find().Navigating());
    QTreeWidget *files = form_->Attachments().List();
    QStringList visible;
    // Filtered rows are hidden, not removed, so topLevelItemCount() would still count them.
    for (int i = 0; i < files->topLevelItemCount(); ++i)
        if (!files->topLevelItem(i)->isHidden()) visible.append(files->topLevelItem(i)->text(0));
    EXPECT_EQ(QStringList{QStringLiteral("hit.txt")}, visible);
    // Another item: the filter goes.
    Tree()->setCurrentItem(Item("start"));
    EXPECT_FALSE(form_->Find().Navigating());
    // Chosen in the outline this time, so the item shows its attachments without the filter.
    Tree()->setCurrentItem(Item("files"));
    int shown = 0;
    for (int i = 0; i < files->topLevelItemCount(); ++i)
        shown += !files->topLevelItem(i)->isHidden();
    // Both attachments. The item's note is not listed among them.
    EXPECT_EQ(2, shown);
}

// ---- the primitives ----

TEST(FindTextPrimitives, ForwardAndBackwardBounds) {
    // The text has the word at 0, 4 and 8. From 1 onwards the next is 4, or 8 when case counts;
    // from 9 there is none.
    const QString t = QStringLiteral("abc ABC abc");
    EXPECT_EQ(4, FindText::Forward(t, QStringLiteral("abc"), 1, false));
    EXPECT_EQ(8, FindText::Forward(t, QStringLiteral("abc"), 1, true));
    EXPECT_EQ(-1, FindText::Forward(t, QStringLiteral("abc"), 9, false));
    // Backwards: only a match lying wholly before the position.
    EXPECT_EQ(4, FindText::Backward(t, QStringLiteral("abc"), 10, false));
    // The match at 8 ends at 11, so it counts from position 11 but not from 10, where the one at 4
    // is taken. In the same way position 3 admits the match at 0 and position 2 does not.
    EXPECT_EQ(8, FindText::Backward(t, QStringLiteral("abc"), 11, false));
    EXPECT_EQ(0, FindText::Backward(t, QStringLiteral("abc"), 3, false));
    EXPECT_EQ(-1, FindText::Backward(t, QStringLiteral("abc"), 2, false));
    // Searching upwards, the matches come last one first.
    EXPECT_EQ((QList<QPair<int, int>>{{8, 11}, {4, 7}, {0, 3}}),
              FindText::Matches(t, QStringLiteral("ABC"), false, false, true));
}

TEST(FindTextPrimitives, FileBodyWindowEdgesAndLastBytes) {
    // The cases are written in terms of the window size, so they stay on the edges if it changes.
    const qsizetype w = FindText::TFileBodySearch::WindowSize;
    // A body of Size filler bytes with Put written at At, searched for Look. At plus the length of
    // Put must not exceed Size, or the replacement would lengthen the body and move its end.
    struct Case {
        qsizetype Size, At;
        const char *Put, *Look;
        bool CaseSens, Found;
    };
    const Case cases[] = {
        {3 * w, w - 3, "needle", "needle", true, true},         // across the first edge
        {3 * w, 2 * w - 1, "needle", "needle", true, true},     // starts at a window's last byte
        {3 * w + 5, 3 * w - 1, "needle", "needle", true, true}, // the file's last bytes
        {w, w - 6, "NEEDLE", "needle", false, true},            // lowered, at the very end
        {w, w - 6, "NEEDLE", "needle", true, false},
        {w + 1, w - 5, "needl", "needle", false, false}, // cut off by the end
        {10, 2, "\xC3\x84x", "\xC3\x84X", false, true},  // only A-Z fold
        {10, 2, "\xC3\xA4x", "\xC3\x84x", false, false},
    };
    for (const Case &c : cases) {
        // The dot occurs in no pattern, so the filler cannot match by itself.
        QByteArray bytes(c.Size, '.');
        bytes.replace(c.At, qsizetype(strlen(c.Put)), c.Put);
        // The pattern is prepared for the same case setting as the search; the two must agree.
        // Without case only A to Z are folded, so in the last two cases x finds X, but the bytes
        // C3 A4 do not find C3 84.
        const FindText::TFileBodySearch s(
            FindText::BodyPattern(QString::fromUtf8(c.Look), c.CaseSens), c.CaseSens);
        EXPECT_EQ(c.Found, s.SearchBytes(bytes)) << c.Size << " " << c.At << " " << c.Look;
        // Fed in pieces as the library passes a file: the same answers for
        // pieces smaller than, equal to and not dividing the window.
        for (qsizetype piece : {qsizetype(7), w / 2 + 3, w, 3 * w}) {
            // A scan carries its state from one piece to the next, so each piece size starts with
            // a new one, while the prepared search is shared. With pieces of 7 bytes a word may
            // begin in one piece and end in another.
            FindText::TBodyScan scan(s);
            for (qsizetype at = 0; at < bytes.size() && !scan.Found(); at += piece)
                scan.Feed(bytes.constData() + at, qMin(piece, bytes.size() - at));
            EXPECT_EQ(c.Found, scan.Found()) << c.Size << " " << c.At << " piece " << piece;
        }
    }
}

// No expected values are written down: Qt's own contains() is the reference, and the matcher must
// give the same answer, also for folds that one might expect to behave differently.
TEST(FindTextPrimitives, TextMatcherAnswersAsQtDoes) {
    // Folds that are not plain ASCII pairs, a pair beyond the basic plane, lone
    // surrogates and the window's last and first characters.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("xxABCxx"), QStringLiteral("abc")},
        {QStringLiteral("ab"), QStringLiteral("abc")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QString::fromUtf8("\u212Aelvin"), QStringLiteral("kelvin")},
        {QString::fromUtf8("Cla\u017Fs"), QStringLiteral("CLASS")},
        {QString::fromUtf8("\u03A3\u03C3\u03C2"), QString::fromUtf8("\u03C3\u03C3\u03C3")},
        {QString::fromUtf8("stra\u00DFe"), QStringLiteral("STRASSE")},
        {QString::fromUtf8("\u0130stanbul"), QStringLiteral("istanbul")},
        {QString::fromUtf8("a\U00010400b"), QString::fromUtf8("A\U00010428B")},
        {QString::fromUtf16(u"x\xD801y", 3), QString::fromUtf16(u"\xD801Y", 2)},
    };
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // random case comes back on the next run.
    std::mt19937 rng(5);
    // Few letters, so that short patterns are often found, and among them characters with unusual
    // case partners, such as the Kelvin sign with k, the long s with s and the two small sigmas.
    const QString alphabet = QString::fromUtf8("abAB k\u212A s\u017F\u03C3\u03C2\u03A3\u00DF");
    std::vector<std::pair<QString, QString>> all = cases;
    for (int i = 0; i < 400; ++i) {
        QString text, what;
        // Texts of 0 to 79 characters, so an empty text occurs too. The pattern below has 1 to 4
        // and is never empty.
        for (int k = int(rng() % 80); k > 0; --k)
            text += alphabet[int(rng() % alphabet.size())];
        for (int k = 1 + int(rng() % 4); k > 0; --k)
            what += alphabet[int(rng() % alphabet.size())];
        all.emplace_back(text, what);
    }
    for (const auto &[text, what] : all)
        for (bool caseSens : {false, true})
            EXPECT_EQ(FindText::TTextMatcher(what, caseSens).In(text),
                      text.contains(what, caseSens ? Qt::CaseSensitive : Qt::CaseInsensitive))
                << text.toStdString() << " / " << what.toStdString() << " " << caseSens;
}

// The same note is searched in two ways, as text taken from a built document and straight from its
// RTF, and both must give the same positions for either direction, with all matches or one. The
// plain-text case at the end shows that a CR LF pair counts as one character: "xyz" after "ab"
// starts at 3.
TEST(FindTextPrimitives, NoteMatchesAgreeWithTheBuiltDocument) {
    const QByteArray rtf = "{\\rtf1\\ansi one\\par {\\b Two} two\\line \\u20013? two}";
    QTextDocument doc;
    TRtfText::Load(rtf, &doc);
    const QString text = TRtfText::PlainText(doc);
    for (bool down : {true, false})
        for (bool all : {true, false})
            EXPECT_EQ(FindText::Matches(text, QStringLiteral("two"), false, down, all),
                      NoteSearch::Matches(rtf, QStringLiteral("two"), false, down, all));
    // False from MayContain rules the word out, so a note can be passed over without working out
    // its matches.
    EXPECT_FALSE(NoteSearch::MayContain(rtf, QStringLiteral("three"), false));
    // The note has "Two two", which would match if case were ignored.
    EXPECT_TRUE(NoteSearch::Matches(rtf, QStringLiteral("TWO TWO"), true, true, true).isEmpty());
    // Plain text notes are searched as the editor loads them.
    EXPECT_EQ((QList<QPair<int, int>>{{3, 6}}),
              NoteSearch::Matches("ab\r\nxyz", QStringLiteral("xyz"), true, true, true));
}
