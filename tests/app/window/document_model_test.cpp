// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Documents in the window: the outline as a mirror of the container, the
// note of the selected item, and the lifecycle (new, open, save, close).
#include "app_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include "my_exception.h"
#include "status_panel.h"

using qmapptest::AppTest;

namespace {

// Ends in a backslash so that an item or file name can be appended directly. Folder paths passed
// to the library here end in a backslash, file paths do not.
const QString kRoot = QStringLiteral("\\Organizer\\data\\");

// Reads only the top level, in tree order, so a nested item such as b never shows up in the lists
// compared below.
QStringList Captions(const QTreeWidget *tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// The tree owns the returned item and gives nullptr for an index out of range. Fetch it again
// after anything that may rebuild the nodes.
QTreeWidgetItem *Top(TMainForm &form, int i) {
    return form.Outline().Tree()->topLevelItem(i);
}

} // namespace

// Builds documents with the library directly, then drives the real form over them. Some tests pass
// the form's session handle to dll_, so the fixture's wrapper and the form's own must work on the
// same library.
class DocumentModelTest : public AppTest {
  protected:
    // A document with items a (title "Alpha") holding b, and c (no title).
    QString MakeOutline(const QString &name = QStringLiteral("doc.qmf")) {
        // MakeDocument takes only folder names, so the title needs a second open, set and save.
        // The document is closed again before the path is returned, because the form has to open
        // the same file afterwards.
        QString path = Path(name);
        MakeDocument(dll_, path, {"000a\\", "000a\\000b\\", "000c\\"});
        QBX_DOC doc = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
        // The outline shows this hint as the title. 000c deliberately gets none, which is what
        // makes it appear as "new item". EXPECT is used because ASSERT macros cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(dll_.qbx_entry_sethint(dll_.qbx_get_folder(doc, "\\Organizer\\data\\000a\\", 0),
                                           "Alpha"));
        EXPECT_TRUE(dll_.qbx_save(doc));
        dll_.qbx_close(doc);
        return path;
    }

    // Stores text as the file at a container path.
    void PutFile(const QString &doc, const QString &inside, const QByteArray &bytes,
                 int appattr = 0) {
        // The scratch file is overwritten by every call. A failing ASSERT in this helper is
        // recorded as fatal but returns only from the helper, so the calling test still runs on.
        QString local = Path(QStringLiteral("put.tmp"));
        WriteFile(local, bytes);
        QBX_DOC d = dll_.qbx_open(doc.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, d);
        ASSERT_GE(dll_.qbx_import_file(d, inside.toUtf8().constData(), local.toUtf8().constData()),
                  0);
        // Zero leaves the attribute as the import set it; ShortcutTargets relies on that for its
        // file that is not marked as a shortcut.
        if (appattr)
            dll_.qbx_entry_setappattr(dll_.qbx_get_file(d, inside.toUtf8().constData(), 0),
                                      appattr);
        ASSERT_TRUE(dll_.qbx_save(d));
        dll_.qbx_close(d);
    }

    // The option has to be changed between building the form and the first OpenDocument, since it
    // acts on open. A test that wants the backup calls StartSecondTime itself.
    std::unique_ptr<TMainForm> Start() {
        auto form = StartSecondTime();
        form->Options().DataSafe.BackupOnOpen = false;
        return form;
    }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
};

TEST_F(DocumentModelTest, OutlineMirrorsFoldersTitlesAndPaths) {
    QString path = MakeOutline();
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    // The first caption comes from the hint of 000a, the second is the substitute for the missing
    // hint of 000c.
    EXPECT_EQ((QStringList{"Alpha", "new item"}), Captions(form->Outline().Tree()));
    QTreeWidgetItem *b = Top(*form, 0)->child(0);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(QStringLiteral("\\Organizer\\data\\000a\\000b\\"), ItemPathOf(b));
    // A null item stands for the outline root, the same convention that ReloadChildren(nullptr)
    // uses below.
    EXPECT_EQ(kRoot, ItemPathOf(nullptr));
    // Pictures follow the place: top-level 0, with subitems 2, leaf 4.
    EXPECT_EQ(0, static_cast<TOutlineNode *>(Top(*form, 0))->ImageIndex());
    EXPECT_EQ(4, static_cast<TOutlineNode *>(b)->ImageIndex());

    // With ShowQbxPath the folder names show, and the path bar shows the title.
    form->Options().TreeView.ShowQbxPath = true;
    form->Options().QbxPathBar.visible = true;
    form->ApplyOptions(form->Options());
    form->ApplyBands();
    // The captions now hold folder names, so the title is looked for in the path bar instead:
    // "Alpha" for 000a, and for the untitled 000c the same "new item" substitute the tree used
    // before.
    EXPECT_EQ((QStringList{"000a", "000c"}), Captions(form->Outline().Tree()));
    form->Outline().Tree()->setCurrentItem(Top(*form, 0));
    EXPECT_EQ(QStringLiteral("Caption"), W<QLabel>(*form, "Label_NodePath")->text());
    EXPECT_EQ(QStringLiteral("Alpha"), W<QLineEdit>(*form, "Edit_NodePath")->text());
    form->Outline().Tree()->setCurrentItem(Top(*form, 1));
    EXPECT_EQ(QStringLiteral("new item"), W<QLineEdit>(*form, "Edit_NodePath")->text());
}

TEST_F(DocumentModelTest, NewFolderNamesAreFourHexDigitsAndFree) {
    QString path = MakeOutline();
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    // After C++ and regex escaping, each group of four backslashes matches a single one. The first
    // digit stops at 7, so 7fff would match and 8000 would not, nor would upper-case digits. The
    // pattern also demands that the result has no trailing backslash, unlike the parent path
    // passed in.
    QRegularExpression name(QStringLiteral("^\\\\Organizer\\\\data\\\\[0-7][0-9a-f]{3}$"));
    for (int i = 0; i < 20; ++i) {
        // The call only proposes a path and creates nothing, so all 20 rounds run against the same
        // container and each proposal must still be free in it.
        QString p = form->Outline().NewItemFolderPath(kRoot);
        EXPECT_TRUE(name.match(p).hasMatch()) << p.toStdString();
        EXPECT_FALSE(form->Dll().qbx_path_exists(form->Session().Handle(), p.toUtf8().constData()));
    }
    // A parent that does not exist gives an empty path rather than a name below nowhere.
    EXPECT_EQ(QString(),
              form->Outline().NewItemFolderPath(QStringLiteral("\\Organizer\\data\\none\\")));
}

TEST_F(DocumentModelTest, LocatePathWalksNamesIgnoringCase) {
    QString path = MakeOutline();
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    // Both pointers are compared by identity in the table below, so the tree must not be reloaded
    // while the cases run.
    QTreeWidgetItem *a = Top(*form, 0), *b = a->child(0);
    struct Case {
        const char *path;
        QTreeWidgetItem *want;
    } cases[] = {
        {"\\Organizer\\data\\000A\\000B\\", b},   {"\\Organizer\\data\\000a\\", a},
        {"\\Organizer\\data\\000a\\ffff\\", a},   // the deepest match
        {"\\Organizer\\data\\000a\\\\000b\\", a}, // an empty piece ends the walk
        {"\\Organizer\\data\\", nullptr},         {"\\Organizer\\data\\ffff\\", nullptr},
    };
    // LocateNode must return the node and also make it current. With no match at the first step,
    // as for ffff directly below the root, it returns nullptr and leaves no current item.
    for (const Case &c : cases) {
        // Starts each case from 000c, which no case expects, so a selection left over from the
        // case before cannot make the check pass.
        form->Outline().Tree()->setCurrentItem(Top(*form, 1));
        EXPECT_EQ(c.want, form->Outline().LocateNode(QString::fromLatin1(c.path))) << c.path;
        EXPECT_EQ(c.want, form->Outline().Tree()->currentItem()) << c.path;
    }
}

TEST_F(DocumentModelTest, RemovedFoldersShowOnlyInUndeleteMode) {
    QString path = Path(QStringLiteral("doc.qmf"));
    // Three folders for three states: 0001 is plain, 0002 gets marked as removed, and 0003 carries
    // an attribute bit that must not be mistaken for that mark.
    MakeDocument(dll_, path, {"0001\\", "0002\\", "0003\\"});
    QBX_DOC d = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
    ASSERT_TRUE(dll_.qbx_mark_removed(d, "\\Organizer\\data\\0002\\"));
    // A folder with only another attr bit is an ordinary item.
    dll_.qbx_entry_setattr(dll_.qbx_get_folder(d, "\\Organizer\\data\\0003\\", 0), 1);
    ASSERT_TRUE(dll_.qbx_save(d));
    dll_.qbx_close(d);

    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    // With 0002 left out, index 1 is 0003, which the next check confirms by name.
    EXPECT_EQ(2, form->Outline().Tree()->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("0003"), NodeDataOf(Top(*form, 1))->Name);

    form->Options().DataSafe.DisplayRemoved = true;
    // Reads the top level again under the changed option; the removed folder now joins the other
    // two.
    ASSERT_TRUE(form->Outline().ReloadChildren(nullptr));
    ASSERT_EQ(3, form->Outline().Tree()->topLevelItemCount());
    // Each Removed() adds 0 or 1, so a sum of 1 means that 0002 alone is flagged and 0003 with its
    // other bit is not.
    int removed = 0;
    for (int i = 0; i < 3; ++i)
        removed += NodeDataOf(Top(*form, i))->Removed();
    EXPECT_EQ(1, removed);

    // Emptying the recycle bin on save takes the removed node out of the tree.
    form->Options().DataSafe.PurgeOnSave = true;
    // Nothing was edited before this save, yet the purge must still happen. DisplayRemoved is
    // still on, so the drop from 3 nodes to 2 means the folder is really gone and not just hidden.
    EXPECT_TRUE(form->SaveDocument());
    EXPECT_EQ(2, form->Outline().Tree()->topLevelItemCount());
}

TEST_F(DocumentModelTest, NewDocumentGetsOneItemAndIsSavedAtOnce) {
    auto form = Start();
    QString path = Path(QStringLiteral("fresh.qmf"));
    // The answer has to be queued before the command runs, because the handler asks for the file
    // name during the click.
    prompt_->AnswerSaveFile(path);
    form->Menu_NewDocClick();
    ASSERT_NE(nullptr, form->Session().Handle());
    ASSERT_EQ(1, form->Outline().Tree()->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("new item"), Top(*form, 0)->text(0));
    EXPECT_EQ(Top(*form, 0), form->Outline().Tree()->currentItem());
    // The first item is an addition to the document, so a clean state here shows that the save
    // came after it was created.
    EXPECT_FALSE(form->Session().IsModified());
    auto saveReq = prompt_->RecordsOf(TPromptKind::SaveFile);
    ASSERT_EQ(1u, saveReq.size());
    EXPECT_EQ(QStringLiteral("Create a new document"), saveReq[0].File.Title);
    EXPECT_EQ(QStringLiteral("quillmark_0"), saveReq[0].File.FileName);

    // On disk: the outline root with one folder, hint empty.
    form->CloseDocument(false);
    // The tests pass 1 as the second argument when they only read a document, and 0 when they go
    // on to save it.
    QBX_DOC d = dll_.qbx_open(path.toUtf8().constData(), 1, nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, dll_.qbx_get_foldercount(d, "\\Organizer\\data\\", -1));
    dll_.qbx_close(d);
}

// File > New over a document another program has open: the library refuses
// before it empties anything, and says why.
TEST_F(DocumentModelTest, NewDocumentOverAFileOpenElsewhereLeavesItAlone) {
    const QString path = MakeOutline(QStringLiteral("busy.qmf"));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept to compare byte for byte after the refused attempt; a check that the file merely still
    // opens would miss a partial change.
    const QByteArray before = original.readAll();
    original.close();
    // Another program's writable open holds the file's lock.
    const int other = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the call fail at once if the lock is already taken, instead of hanging the
    // test.
    ASSERT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));

    auto form = Start();
    prompt_->AnswerSaveFile(path);
    QAction *newDoc = form->Command(QStringLiteral("Menu_NewDoc"));
    // IdleUpdate brings the enabled state of the commands up to date. That matters here because
    // trigger() does nothing on a disabled action, and the test would then see no error dialog at
    // all.
    form->IdleUpdate();
    ASSERT_TRUE(newDoc->isEnabled());
    newDoc->trigger();
    EXPECT_EQ(nullptr, form->Session().Handle());
    auto errors = prompt_->RecordsOf(TPromptKind::ErrorDialog);
    ASSERT_EQ(1u, errors.size());
    // The first line of the dialog carries the message identifier, the readable reason follows in
    // a later line.
    EXPECT_EQ(QStringLiteral("MsgID = TMyFileStream.FileLocked"), errors[0].Lines.value(0));
    EXPECT_TRUE(
        errors[0].Lines.contains(QStringLiteral("The document is open in another program.")));
    ::close(other);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(before, original.readAll());

    // Once the other program has let go, the same file becomes the new document.
    prompt_->AnswerSaveFile(path);
    form->Menu_NewDocClick();
    ASSERT_NE(nullptr, form->Session().Handle());
    // The outline made at the start had two top-level items, so a count of 1 shows that the old
    // content was replaced.
    EXPECT_EQ(1, form->Outline().Tree()->topLevelItemCount());
}

TEST_F(DocumentModelTest, NotWritableFileAsksAndNoKeepsTheCurrentDocument) {
    QString current = MakeOutline(QStringLiteral("current.qmf"));
    QString locked = MakeOutline(QStringLiteral("ro.qmf"));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(current, false));

    // Answering No must make OpenDocument fail without touching the session: the earlier document
    // stays open under its own path.
    prompt_->AnswerMessage(TMsgResult::No);
    EXPECT_FALSE(form->OpenDocument(locked, false));
    EXPECT_EQ(current, form->Session().Path());
    // Exactly one prompt in total: opening the writable document asked nothing, and the refused
    // one asked once.
    ASSERT_EQ(1u, prompt_->Records().size());
    EXPECT_EQ(QStringLiteral("The file you selected is not writable. \n\nDo you want to open it "
                             "for read only ?"),
              prompt_->Records()[0].Text);

    prompt_->AnswerMessage(TMsgResult::Yes);
    // The caller passes false for read only, but the answer Yes overrides it. The newest reopen
    // entry, at index 0, remembers the mode that was really used.
    ASSERT_TRUE(form->OpenDocument(locked, false));
    EXPECT_TRUE(form->Session().IsReadOnly());
    EXPECT_TRUE(form->Options().reopen.At(0).ReadOnly);
}

TEST_F(DocumentModelTest, OpeningWhileModifiedAsksAndCancelKeepsEverything) {
    QString first = MakeOutline(QStringLiteral("a.qmf"));
    QString second = MakeOutline(QStringLiteral("b.qmf"));
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(first, false));
    form->Outline().Tree()->setCurrentItem(Top(*form, 0));
    // Typing goes to the note of the current item, which is why 000a is selected first; the Yes
    // branch below looks for the note in that folder.
    form->Editor().Editor()->insertPlainText(QStringLiteral("typed"));
    ASSERT_TRUE(form->Session().IsModified());

    // Cancel has to stop the open before anything is saved or closed, so the path, the typed text
    // and the modified state are all checked.
    prompt_->AnswerMessage(TMsgResult::Cancel);
    EXPECT_FALSE(form->OpenDocument(second, false));
    EXPECT_EQ(first, form->Session().Path());
    EXPECT_TRUE(form->Editor().Editor()->toPlainText().contains(QStringLiteral("typed")));
    EXPECT_TRUE(form->Session().IsModified());
    EXPECT_EQ(QStringLiteral("The document is modified.\n\nDo you want to save modifications "
                             "before close?"),
              prompt_->Records().back().Text);

    // Yes saves the note first; the other document then opens.
    prompt_->AnswerMessage(TMsgResult::Yes);
    ASSERT_TRUE(form->OpenDocument(second, false));
    QBX_DOC d = dll_.qbx_open(first.toUtf8().constData(), 1, nullptr);
    // MakeOutline stores no note, so the file can exist only if answering Yes saved the typed text
    // before the switch.
    EXPECT_TRUE(dll_.qbx_path_exists(d, "\\Organizer\\data\\000a\\_~_~_notes.rtf"));
    dll_.qbx_close(d);
}

TEST_F(DocumentModelTest, ReopenListKeepsNewestFirstAndRestoresTheLastItem) {
    QString a = MakeOutline(QStringLiteral("a.qmf"));
    QString b = MakeOutline(QStringLiteral("b.qmf"));
    auto form = Start();
    // Opening a, b, a gives the lists [a], [b, a] and [a, b]: the second open of a moves its entry
    // to the front instead of adding another, so two entries fit the limit exactly.
    form->Options().reopen.CountMax = 2;
    ASSERT_TRUE(form->OpenDocument(a, false));
    form->Outline().Tree()->setCurrentItem(Top(*form, 0)->child(0));
    ASSERT_TRUE(form->OpenDocument(b, false));
    ASSERT_TRUE(form->OpenDocument(a, false));
    const auto &list = form->Options().reopen;
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ(a, list.At(0).DocPath);
    EXPECT_EQ(b, list.At(1).DocPath);

    // The reopen entry brings back the item selected last time.
    form->Outline().Tree()->setCurrentItem(Top(*form, 0)->child(0));
    form->CloseDocument(false);
    // The popup handler fills the menu, so it must be called again after every change that the
    // entries should reflect, as is done below once the file is removed.
    form->PopMenu_ReopenPopup();
    QList<QAction *> entries = W<QMenu>(*form, "PopMenu_Reopen")->actions();
    ASSERT_EQ(2, entries.size());
    // The ampersand makes the digit the keyboard mnemonic of the entry; the number is its position
    // in the list.
    EXPECT_EQ(QStringLiteral("&0 ") + a, entries[0]->text());
    EXPECT_EQ(QStringLiteral("Reopen: '") + a + u'\'', entries[0]->statusTip());
    entries[0]->trigger();
    ASSERT_EQ(a, form->Session().Path());
    EXPECT_EQ(Top(*form, 0)->child(0), form->Outline().Tree()->currentItem());

    // An entry whose file is gone is disabled.
    form->CloseDocument(false);
    // The document b is the second entry, because a was opened last; that is why index 1 is
    // checked.
    QFile::remove(b);
    form->PopMenu_ReopenPopup();
    EXPECT_FALSE(W<QMenu>(*form, "PopMenu_Reopen")->actions()[1]->isEnabled());
}

// A document named relative to the folder the program started in is kept in
// the reopen list by its absolute, canonical path, usable from anywhere.
TEST_F(DocumentModelTest, ReopenEntryOfARelativePathIsAbsolute) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("docs/sub")));
    const QString path = MakeOutline(QStringLiteral("docs/x.qmf"));
    // The canonical path also resolves symbolic links, so the comparison holds even when the
    // temporary folder is reached through one.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path(QStringLiteral("docs/sub"))));
    // Restores the working directory in its destructor, so it also happens when an ASSERT leaves
    // the test early. The directory is process-wide, and later tests would otherwise start inside
    // docs/sub.
    struct Back {
        QString To;
        ~Back() { QDir::setCurrent(To); }
    } back{before};
    // Two spellings of one file, both seen from docs/sub: the first goes up one level to docs, the
    // second goes up two and back down into docs. Both must end in the same canonical path.
    for (const QString &given :
         {QStringLiteral("../x.qmf"), QStringLiteral("./../../docs/x.qmf")}) {
        SCOPED_TRACE(given.toStdString());
        // The document is handed over as a start argument here, so the path is resolved on the way
        // through program start and not by a direct OpenDocument call.
        auto form = StartSecondTime({given});
        ASSERT_TRUE(form->Session().IsOpen());
        EXPECT_EQ(canonical, form->Session().Path());
        ASSERT_GE(form->Options().reopen.Count(), 1);
        EXPECT_EQ(canonical, form->Options().reopen.At(0).DocPath);
        EXPECT_TRUE(QFileInfo(form->Options().reopen.At(0).DocPath).isAbsolute());
        EXPECT_EQ(1, form->Options().reopen.Count()); // one document, one entry
        form->CloseDocument(false);
    }
}

TEST_F(DocumentModelTest, AutoSaveRunsOnlyWithAPositiveInterval) {
    auto form = Start();
    // The interval is given in minutes and the timer runs in milliseconds: 0.5 * 60000 = 30000 and
    // 15 * 60000 = 900000. Zero, a negative value or the switch being off must each leave the
    // timer stopped.
    struct Case {
        bool on;
        double minutes;
        int wantMs; // 0: timer stopped
    } cases[] = {
        {true, 0.0, 0}, {true, -1.0, 0}, {false, 5.0, 0}, {true, 0.5, 30000}, {true, 15.0, 900000}};
    // All cases share one form, so the last one also covers changing the interval of a timer that
    // is already running, from 30000 to 900000.
    for (const Case &c : cases) {
        form->Options().DataSafe.AutoSave = c.on;
        form->Options().DataSafe.IntervalAutoSave = c.minutes;
        form->ApplyOptions(form->Options());
        EXPECT_EQ(c.wantMs != 0, W<QTimer>(*form, "Timer_AutoSave")->isActive()) << c.minutes;
        if (c.wantMs) {
            EXPECT_EQ(c.wantMs, W<QTimer>(*form, "Timer_AutoSave")->interval());
        }
    }
}

TEST_F(DocumentModelTest, LockedWinsInThePanelReadOnlyWinsInTheGuard) {
    QString path = MakeOutline();
    QBX_DOC d = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
    // Together with the read-only open below, the lock puts the document in two restricted states
    // at once, and the test pins down which one each place reports.
    ASSERT_TRUE(dll_.qbx_lock(d, "pw"));
    ASSERT_TRUE(dll_.qbx_save(d));
    dll_.qbx_close(d);
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, true));
    form->IdleUpdate();
    EXPECT_EQ(QStringLiteral("Locked  "),
              W<TStatePanel>(*form, "Panel_ModifyFlag")->Label_State->text());
    try {
        // The guard reports by throwing, so reaching the next line is the failure. The exception
        // identifies the message with a dot in its name and the place with a double colon, and
        // both spellings are checked.
        form->Session().CheckReadOnly();
        ADD_FAILURE() << "no guard";
    } catch (const EMyLocaleException &e) {
        EXPECT_STREQ("TMainForm.CheckReadOnly", e.Id());
        EXPECT_STREQ("TMainForm::CheckReadOnly()", e.Where());
    }
    EXPECT_TRUE(form->Editor().Editor()->isReadOnly());
    EXPECT_FALSE(form->SaveDocument());
}

TEST_F(DocumentModelTest, BlankNoteGoesToTheRecycleBinAndIsNotStoredAgain) {
    QString path = MakeOutline();
    PutFile(path, kRoot + QStringLiteral("000c\\_~_~_notes.rtf"), "{\\rtf1 old text\\par}");
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    form->Outline().Tree()->setCurrentItem(Top(*form, 1));
    EXPECT_EQ(QStringLiteral("old text"), form->Editor().Editor()->toPlainText().trimmed());
    // Replaces the text through a cursor on the editor's document, so the change counts as an
    // edit. What remains is only spaces, tabs and line breaks, which must be treated as a blank
    // note.
    QTextCursor typing(form->Editor().Editor()->document());
    typing.select(QTextCursor::Document);
    typing.insertText(QStringLiteral("  \n\t \n"));
    ASSERT_TRUE(form->SaveDocument());
    const QByteArray note = (kRoot + QStringLiteral("000c\\_~_~_notes.rtf")).toUtf8();
    EXPECT_FALSE(dll_.qbx_path_exists(form->Session().Handle(), note.constData()));
    // The path no longer resolves, but the folder still counts one file: the old note was marked
    // as removed, not erased.
    EXPECT_EQ(1, dll_.qbx_get_filecount(form->Session().Handle(), "\\Organizer\\data\\000c\\", -1));
    // Saving again stores nothing new.
    ASSERT_TRUE(form->SaveDocument());
    // A second blank note stored and then removed would raise the count to 2; it has to stay at 1.
    EXPECT_FALSE(dll_.qbx_path_exists(form->Session().Handle(), note.constData()));
    EXPECT_EQ(1, dll_.qbx_get_filecount(form->Session().Handle(), "\\Organizer\\data\\000c\\", -1));
}

TEST_F(DocumentModelTest, NoteFileStaysOutOfTheAttachmentsInAnyCase) {
    QString path = MakeOutline();
    // One note file in upper case, one backup of a note in mixed case, and one ordinary file. Only
    // the last is an attachment by default.
    for (const char *name : {"_~_~_NOTES.RTF", "_~_~_Notes.rtf.bak", "readme.txt"})
        PutFile(path, kRoot + QStringLiteral("000c\\") + QString::fromLatin1(name), "x");
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    // Sorts the names, so the checks do not depend on the order in which the list shows them.
    auto listed = [&] {
        QStringList names;
        for (int i = 0; i < form->Attachments().List()->topLevelItemCount(); ++i)
            names << form->Attachments().List()->topLevelItem(i)->text(0);
        names.sort();
        return names;
    };
    form->Outline().Tree()->setCurrentItem(Top(*form, 1));
    EXPECT_EQ(QStringList{"readme.txt"}, listed());
    // isVisibleTo asks whether the area would show if the form did, so the check does not need the
    // window itself on screen.
    EXPECT_TRUE(W<QWidget>(*form, "Panel_AttachmentArea")->isVisibleTo(form.get()));
    EXPECT_EQ(QStringLiteral("  1 attachment"), W<QLabel>(*form, "Label_AttachmentTitle")->text());
    EXPECT_EQ(QStringLiteral("1  "), W<TStatusPanel>(*form, "Panel_AttachmentStat")->text());

    form->Options().ListView.ShowNoteFile = true;
    // Selecting the current item again would signal no change, so the test moves to another item
    // and back to have the list filled under the new option.
    form->Outline().Tree()->setCurrentItem(Top(*form, 0));
    form->Outline().Tree()->setCurrentItem(Top(*form, 1));
    EXPECT_EQ((QStringList{"_~_~_NOTES.RTF", "_~_~_Notes.rtf.bak", "readme.txt"}), listed());
    EXPECT_EQ(QStringLiteral("  3 attachments"), W<QLabel>(*form, "Label_AttachmentTitle")->text());
    form->Attachments().List()->topLevelItem(0)->setSelected(true);
    // With a selection the title changes from a plain total to selected / total, here 1 of 3, and
    // the status panel follows with its own padding.
    EXPECT_EQ(QStringLiteral("  1 / 3"), W<QLabel>(*form, "Label_AttachmentTitle")->text());
    EXPECT_EQ(QStringLiteral("1 / 3  "), W<TStatusPanel>(*form, "Panel_AttachmentStat")->text());
    // An item without attachments empties the counter.
    form->Outline().Tree()->setCurrentItem(Top(*form, 0));
    EXPECT_EQ(QStringLiteral("  Attachment"), W<QLabel>(*form, "Label_AttachmentTitle")->text());
    EXPECT_EQ(QString(), W<TStatusPanel>(*form, "Panel_AttachmentStat")->text());
}

TEST_F(DocumentModelTest, ShortcutTargets) {
    QString path = MakeOutline();
    // The rules in the table: the key matches in any case and with blanks around the equals sign,
    // other lines before it are skipped, a file target loses its scheme and has %20 decoded, and a
    // web target is kept whole. A missing key gives an empty target.
    struct Case {
        const char *content;
        int appattr;
        const char *want;
    } cases[] = {
        {"[InternetShortcut]\r\nURL=file:///home/me/a%20b.txt\r\n", 1, "/home/me/a b.txt"},
        {"[InternetShortcut]\r\nurl \t= http://example.org/x\r\n", 1, "http://example.org/x"},
        {"[InternetShortcut]\r\nNAME=x\r\nURL=FILE:///tmp/y\r\n", 1, "/tmp/y"},
        {"[InternetShortcut]\r\nno link here\r\n", 1, ""},
        {"[InternetShortcut]\r\nURL=file:///tmp/z\r\n", 0, ""}, // not marked as a shortcut
    };
    // Numbers the files s0.url to s4.url in table order. It is set back to 0 before the second
    // loop so that each case meets its own file again.
    int n = 0;
    for (const Case &c : cases)
        PutFile(path, kRoot + QStringLiteral("000c\\s%1.url").arg(n++), c.content, c.appattr);
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    n = 0;
    for (const Case &c : cases) {
        QByteArray p = (kRoot + QStringLiteral("000c\\s%1.url").arg(n++)).toUtf8();
        QBX_ENTRY e = dll_.qbx_get_file(form->Session().Handle(), p.constData(), 0);
        EXPECT_EQ(QString::fromLatin1(c.want), ItemFiles::ShortcutTarget(*form, e)) << c.content;
    }
    // Switched off, no file counts as a shortcut.
    form->Options().shortcuts.enabled = false;
    // Takes s0.url, which gave a valid target a moment ago, so the empty result below can come
    // only from the switched-off option.
    QBX_ENTRY e = dll_.qbx_get_file(form->Session().Handle(), "\\Organizer\\data\\000c\\s0.url", 0);
    EXPECT_FALSE(ItemFiles::IsShortcut(*form, e));
    EXPECT_EQ(QString(), ItemFiles::ShortcutTarget(*form, e));

    // What WriteShortcut writes reads back as its target.
    form->Options().shortcuts.enabled = true;
    QString file = Path(QStringLiteral("link.url"));
    ASSERT_TRUE(ItemFiles::WriteShortcut(file, QStringLiteral("/srv/my file.pdf")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The absolute path starts with its own slash, which gives three after the scheme. The space
    // is written as %20, the form the first case of the table decodes, and lines end in CR LF.
    EXPECT_EQ(QByteArray("[InternetShortcut]\r\nURL=file:///srv/my%20file.pdf\r\n"), f.readAll());
}

TEST_F(DocumentModelTest, CancelledBranchPasswordKeepsTheSelectionSilently) {
    QString path = MakeOutline();
    QBX_DOC d = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
    ASSERT_TRUE(dll_.qbx_set_folderpasswd(d, "\\Organizer\\data\\000c\\", "secret"));
    ASSERT_TRUE(dll_.qbx_save(d));
    dll_.qbx_close(d);
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    form->Outline().Tree()->setCurrentItem(Top(*form, 0));

    // Queued before the selection moves, because moving to the protected 000c is what asks for the
    // password.
    prompt_->CancelPassword();
    form->Outline().Tree()->setCurrentItem(Top(*form, 1));
    // setCurrentItem targeted 000c, so the outline has to put the selection back on 000a itself.
    // It keeps the refused item as DeniedItem, and the highlighted row, which the tree tracks
    // apart from the current item, must agree.
    EXPECT_EQ(Top(*form, 0), form->Outline().Tree()->currentItem());
    EXPECT_EQ(Top(*form, 1), form->Outline().DeniedItem());
    EXPECT_TRUE(form->Outline().Tree()->selectedItems().contains(Top(*form, 0)));
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ErrorDialog).empty());
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Message).empty());

    // The earlier cancel must not block a new attempt: the prompt comes again, and the right
    // password moves the selection and clears DeniedItem.
    prompt_->AnswerPassword(QStringLiteral("secret"));
    form->Outline().Tree()->setCurrentItem(Top(*form, 1));
    EXPECT_EQ(Top(*form, 1), form->Outline().Tree()->currentItem());
    EXPECT_EQ(nullptr, form->Outline().DeniedItem());
}

TEST_F(DocumentModelTest, BackupHoldsTheLastSavedState) {
    QString path = MakeOutline();
    // Does not use Start(), which switches the backup off.
    auto form = StartSecondTime();
    form->Options().DataSafe.BackupOnOpen = true;
    ASSERT_TRUE(form->OpenDocument(path, false));
    QString bak = Path(QStringLiteral("doc.bak"));
    ASSERT_TRUE(QFile::exists(bak));
    QFile a(path), b(bak);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Nothing has been edited since the document was saved, so the backup must equal it byte for
    // byte, even while the form has it open.
    EXPECT_EQ(a.readAll(), b.readAll());
    // No temporary mirror is left next to the document.
    EXPECT_EQ(2, QDir(Path(QString())).entryList({"*.qmf", "*.bak", "~tz*"}, QDir::Files).size());
}

TEST_F(DocumentModelTest, AutoSaveWaitsWhileADialogIsOpen) {
    QString path = MakeOutline();
    auto form = Start();
    ASSERT_TRUE(form->OpenDocument(path, false));
    form->Outline().Tree()->setCurrentItem(Top(*form, 1));
    form->Editor().Editor()->insertPlainText(QStringLiteral("typed"));
    ASSERT_TRUE(form->Session().IsModified());

    // Declared after the form, so it is destroyed first and detaches from its parent before the
    // form goes away.
    QDialog dialog(form.get());
    dialog.setWindowModality(Qt::ApplicationModal);
    // show() returns at once where exec() would block, so the test can call the timer handler
    // while the dialog is up.
    dialog.show();
    ASSERT_EQ(&dialog, QApplication::activeModalWidget());
    // Calls the handler directly instead of waiting for the interval. With a modal dialog active
    // it must return without saving.
    form->Timer_AutoSaveTimer();
    EXPECT_TRUE(form->Session().IsModified());

    dialog.hide();
    // The skipped save is not lost: the next tick after the dialog is gone stores the typed note
    // in 000c and clears the modified state.
    form->Timer_AutoSaveTimer();
    EXPECT_FALSE(form->Session().IsModified());
    EXPECT_TRUE(
        dll_.qbx_path_exists(form->Session().Handle(), "\\Organizer\\data\\000c\\_~_~_notes.rtf"));
}
