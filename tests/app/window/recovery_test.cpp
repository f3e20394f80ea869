// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery journal: a window killed with SIGKILL after typing (and after
// changing the outline) gives the unsaved changes back at the next start;
// recovery files are private, go with a save or a clean close, and a damaged
// one is reported and skipped.
#include "app_test_support.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

#include "doc_names.h"
#include "recovery_journal.h"

using qmapptest::AppTest;

namespace {

const char *const kChildTest = "RecoveryTest.DISABLED_ChildTypesThenWaitsToBeKilled";
const QString kAlpha = QStringLiteral("\\Organizer\\data\\0a3f\\");
const QString kBeta = QStringLiteral("\\Organizer\\data\\0b00\\");
const QString kNote = QStringLiteral("_~_~_notes.rtf");

void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Waits (running events) until done says so, at most ms.
bool WaitFor(const std::function<bool()> &done, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(50);
    }
    return true;
}

int Mode(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class RecoveryTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // The child runs on the parent's document and state folder.
        child_ = !qEnvironmentVariableIsEmpty("QM_RECOVERY_DOC");
        if (child_) {
            doc_ = qEnvironmentVariable("QM_RECOVERY_DOC");
            return;
        }
        oldState_ = qgetenv("XDG_STATE_HOME");
        state_ = Path(QStringLiteral("state"));
        qputenv("XDG_STATE_HOME", state_.toUtf8());
        doc_ = Path(QStringLiteral("journal.qmf"));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, d);
        ASSERT_TRUE(dll_.qbx_entry_sethint(dll_.qbx_get_folder(d, U8(kAlpha), 0), "Alpha"));
        ASSERT_TRUE(dll_.qbx_entry_sethint(dll_.qbx_get_folder(d, U8(kBeta), 0), "Beta"));
        ASSERT_TRUE(dll_.qbx_save(d));
        ASSERT_TRUE(dll_.qbx_close(d));
    }
    void TearDown() override {
        form_.reset();
        if (!child_) qputenv("XDG_STATE_HOME", oldState_);
    }

    void Start() {
        form_ = StartSecondTime();
        form_->Options().DataSafe.BackupOnOpen = false;
        form_->show();
        form_->activateWindow();
        QApplication::setActiveWindow(form_.get());
    }

    QTreeWidgetItem *Item(const QString &caption) const {
        for (QTreeWidgetItemIterator it(form_->Outline().Tree()); *it; ++it)
            if ((*it)->text(0) == caption) return *it;
        return nullptr;
    }
    QStringList Captions() const {
        QStringList out;
        for (QTreeWidgetItemIterator it(form_->Outline().Tree()); *it; ++it)
            out << (*it)->text(0);
        return out;
    }
    // A click on the item's row, as the user selects it.
    void Click(const QString &caption) {
        QTreeWidget *tree = form_->Outline().Tree();
        QTreeWidgetItem *item = Item(caption);
        ASSERT_NE(nullptr, item) << caption.toStdString();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(item).center());
        Settle();
        ASSERT_EQ(item, tree->currentItem()) << caption.toStdString();
    }
    // Keys typed into the editor, which has the focus.
    void TypeInEditor(const QString &text) {
        QTextEdit *ed = form_->Editor().Editor();
        ed->setFocus();
        Settle();
        ASSERT_EQ(ed, QApplication::focusWidget());
        ed->moveCursor(QTextCursor::End);
        QTest::keyClicks(QApplication::focusWidget(), text);
        ASSERT_TRUE(ed->toPlainText().contains(text));
    }
    // Types a title into the outline's open title editor and presses Enter.
    void TypeTitle(const QString &text) {
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : form_->Outline().Tree()->findChildren<QLineEdit *>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(nullptr, editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        Settle();
    }

    // The recovery files of the document (kept-aside ones too).
    QStringList RecoveryFiles() const {
        const QDir dir(TRecoveryJournal::Folder());
        QStringList out;
        for (const QString &n :
             dir.entryList({TRecoveryJournal::DocKey(doc_) + QStringLiteral(".*")}, QDir::Files))
            out << dir.filePath(n);
        return out;
    }
    QByteArray AllRecoveryBytes() const {
        QByteArray all;
        for (const QString &f : RecoveryFiles()) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly)) all += file.readAll();
        }
        return all;
    }

    QByteArray Cat(const QString &path) const {
        QProcess qbx;
        qbx.start(QStringLiteral(QM_TEST_QBX_TOOL), {QStringLiteral("cat"), doc_, path});
        EXPECT_TRUE(qbx.waitForFinished(30000));
        return qbx.readAllStandardOutput();
    }

    // Runs the child test on the document, waits until it has done its part,
    // three seconds more, and kills it.
    void RunAndKill(const QString &mode) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QM_RECOVERY_DOC"), doc_);
        env.insert(QStringLiteral("QM_RECOVERY_MODE"), mode);
        env.insert(QStringLiteral("XDG_STATE_HOME"), state_);
        env.insert(QStringLiteral("QM_TEST_STATE_GIVEN"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=") + QString::fromLatin1(kChildTest)});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("READY") && t.elapsed() < 60000 &&
               child.state() == QProcess::Running) {
            child.waitForReadyRead(200);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("READY"))
            << out.toStdString() << child.readAllStandardError().toStdString();
        QTest::qWait(3000);
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(QProcess::CrashExit, child.exitStatus());
    }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    std::unique_ptr<TMainForm> form_;
    QString doc_, state_;
    QByteArray oldState_;
    bool child_ = false;
};

// Not a test by itself: the program the crash test kills. It types into
// Alpha's note; in "outline" mode it then renames Beta, adds an item and
// types into the new item's note, and waits to be killed.
TEST_F(RecoveryTest, DISABLED_ChildTypesThenWaitsToBeKilled) {
    if (!child_) GTEST_SKIP() << "run by the crash test";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral("typed before the crash")));
    if (qEnvironmentVariable("QM_RECOVERY_MODE") == QLatin1String("outline")) {
        ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Beta")));
        TriggerEnabled(*form_, "Menu_RenameNode");
        ASSERT_NO_FATAL_FAILURE(TypeTitle(QStringLiteral("Renamed")));
        TriggerEnabled(*form_, "Menu_SiblingBelow");
        Settle();
        ASSERT_NO_FATAL_FAILURE(TypeTitle(QStringLiteral("Added")));
        ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Added")));
        ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral("note of the new item")));
    }
    std::printf("READY\n");
    std::fflush(stdout);
    for (;;)
        QTest::qWait(50);
}

// Killed three seconds after typing, the program leaves the text in the
// journal; the next start asks, Yes restores it as unsaved changes, and a
// save stores it. The same with an item added and another renamed.
TEST_F(RecoveryTest, TypedTextAndOutlineChangesComeBackAfterAKill) {
    for (const QString &mode : {QStringLiteral("note"), QStringLiteral("outline")}) {
        SCOPED_TRACE(mode.toStdString());
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        ASSERT_TRUE(dll_.qbx_entry_sethint(dll_.qbx_get_folder(d, U8(kAlpha), 0), "Alpha"));
        ASSERT_TRUE(dll_.qbx_entry_sethint(dll_.qbx_get_folder(d, U8(kBeta), 0), "Beta"));
        ASSERT_TRUE(dll_.qbx_save(d));
        ASSERT_TRUE(dll_.qbx_close(d));
        // The header names the saved state (new content may be written
        // behind it before a save, never the header).
        const QByteArray saved = [&] {
            QFile f(doc_);
            return f.open(QIODevice::ReadOnly) ? f.read(128) : QByteArray();
        }();

        ASSERT_NO_FATAL_FAILURE(RunAndKill(mode));
        // Nothing was saved; the journal has it, privately.
        {
            QFile f(doc_);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved, f.read(128));
        }
        ASSERT_FALSE(RecoveryFiles().isEmpty());
        EXPECT_EQ(0700, Mode(TRecoveryJournal::Folder()));
        for (const QString &f : RecoveryFiles())
            EXPECT_EQ(0600, Mode(f)) << f.toStdString();
        EXPECT_TRUE(AllRecoveryBytes().contains("typed before the crash"));

        ASSERT_NO_FATAL_FAILURE(Start());
        prompt_->Clear();
        prompt_->AnswerMessage(TMsgResult::Yes);
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
        const auto asked = prompt_->RecordsOf(TPromptKind::Message);
        ASSERT_EQ(1u, asked.size());
        EXPECT_TRUE(asked[0].Text.startsWith(
            QStringLiteral("Quillmark did not close properly. Recover the unsaved changes of ")))
            << asked[0].Text.toStdString();
        EXPECT_TRUE(asked[0].Text.contains(QStringLiteral("\"Alpha\"")))
            << asked[0].Text.toStdString();
        EXPECT_TRUE(form_->Session().IsModified());
        ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
        EXPECT_TRUE(form_->Editor().Editor()->toPlainText().contains(
            QStringLiteral("typed before the crash")));
        QString added;
        if (mode == QLatin1String("outline")) {
            EXPECT_TRUE(asked[0].Text.contains(QStringLiteral("\"Renamed\"")))
                << asked[0].Text.toStdString();
            EXPECT_TRUE(asked[0].Text.contains(QStringLiteral("\"Added\"")))
                << asked[0].Text.toStdString();
            EXPECT_EQ((QStringList{QStringLiteral("Alpha"), QStringLiteral("Renamed"),
                                   QStringLiteral("Added")}),
                      Captions());
            ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Added")));
            EXPECT_EQ(QStringLiteral("note of the new item"),
                      form_->Editor().Editor()->toPlainText());
            added = form_->Current().Path();
        }
        ASSERT_TRUE(form_->SaveDocument());
        EXPECT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }))
            << RecoveryFiles().join(u' ').toStdString();
        ASSERT_TRUE(form_->CloseDocument(false));
        form_.reset();

        EXPECT_TRUE(Cat(kAlpha + kNote).contains("typed before the crash"));
        if (!added.isEmpty()) {
            EXPECT_TRUE(Cat(added + kNote).contains("note of the new item"));
            QBX_DOC check = dll_.qbx_open(doc_.toUtf8().constData(), 1, nullptr);
            ASSERT_NE(nullptr, check);
            EXPECT_STREQ("Renamed", dll_.qbx_get_hint(check, U8(kBeta)));
            EXPECT_STREQ("Added", dll_.qbx_get_hint(check, U8(added)));
            dll_.qbx_close(check);
        }
    }
}

// The journal's files: written a moment after typing, private (0700 folder,
// 0600 files), without a password set meanwhile, and gone after a save, after
// No to the save question, and after No to the recovery question at the next
// clean close.
TEST_F(RecoveryTest, RecoveryFilesArePrivateAndGoWithASaveOrACleanClose) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral("first words")));
    // Not at once: the journal waits for a pause.
    EXPECT_TRUE(RecoveryFiles().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return AllRecoveryBytes().contains("first words"); }));
    EXPECT_EQ(0700, Mode(TRecoveryJournal::Folder()));
    for (const QString &f : RecoveryFiles())
        EXPECT_EQ(0600, Mode(f)) << f.toStdString();

    // A password given through the program's binding is never written.
    ASSERT_TRUE(form_->Dll().qbx_set_folderpasswd(form_->Session().Handle(), U8(kBeta),
                                                  "pw-never-on-disk"));
    ASSERT_TRUE(WaitFor([&] { return AllRecoveryBytes().contains("password"); }));
    EXPECT_FALSE(AllRecoveryBytes().contains("pw-never-on-disk"));

    ASSERT_TRUE(form_->SaveDocument());
    EXPECT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));

    // No to the save question: the changes and their files go.
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral(" second")));
    ASSERT_TRUE(WaitFor([&] { return !RecoveryFiles().isEmpty(); }));
    prompt_->AnswerMessage(TMsgResult::No);
    ASSERT_TRUE(form_->CloseDocument(true));
    EXPECT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));

    // Files of a run that died, refused with No: set aside for this start (not
    // asked about again), deleted by the next clean close.
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral(" third")));
    ASSERT_TRUE(WaitFor([&] { return AllRecoveryBytes().contains("third"); }));
    // No write in flight: a file being written is not one the run leaves.
    form_->Journal().Flush();
    const QStringList left = RecoveryFiles();
    const QString aside = Path(QStringLiteral("aside-"));
    for (const QString &f : left)
        ASSERT_TRUE(QFile::copy(f, aside + QFileInfo(f).fileName()));
    prompt_->AnswerMessage(TMsgResult::No);
    ASSERT_TRUE(form_->CloseDocument(true));
    ASSERT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));
    for (const QString &f : left)
        ASSERT_TRUE(QFile::rename(aside + QFileInfo(f).fileName(), f));
    prompt_->Clear();
    prompt_->AnswerMessage(TMsgResult::No);
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::Message).size());
    EXPECT_FALSE(form_->Session().IsModified());
    for (const QString &f : RecoveryFiles())
        EXPECT_TRUE(f.endsWith(QLatin1String(".kept"))) << f.toStdString();
    ASSERT_TRUE(form_->CloseDocument(true));
    EXPECT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));
    // A clean exit leaves nothing.
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral(" fourth")));
    ASSERT_TRUE(WaitFor([&] { return !RecoveryFiles().isEmpty(); }));
    prompt_->AnswerMessage(TMsgResult::No);
    form_->close();
    form_.reset();
    EXPECT_TRUE(RecoveryFiles().isEmpty());

    // Turned off, the journal writes nothing.
    ASSERT_NO_FATAL_FAILURE(Start());
    form_->Options().DataSafe.KeepRecovery = false;
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral(" fifth")));
    QTest::qWait(3000);
    EXPECT_TRUE(RecoveryFiles().isEmpty());
}

// Nothing of an encrypted document is written in clear beside it: it is not
// journalled when opened, and the journal stops (its files go) once the open
// document is encrypted.
TEST_F(RecoveryTest, AnEncryptedDocumentIsNotJournalled) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral("typed before")));
    ASSERT_TRUE(form_->Dll().qbx_set_folderpasswd(form_->Session().Handle(), U8(kBeta), "pw"));
    ASSERT_TRUE(WaitFor([&] { return AllRecoveryBytes().contains("typed before"); }));
    ASSERT_GE(form_->Dll().qbx_encrypt(form_->Session().Handle(), "doc key", 1, 8), 0);
    ASSERT_EQ(1, form_->Dll().qbx_isencrypted(form_->Session().Handle()));
    EXPECT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral(" typed after")));
    ASSERT_TRUE(form_->Dll().qbx_entry_sethint(
        form_->Dll().qbx_get_folder(form_->Session().Handle(), U8(kBeta), 0), "Beta renamed"));
    QTest::qWait(3000);
    EXPECT_TRUE(RecoveryFiles().isEmpty());
    prompt_->AnswerMessage(TMsgResult::No);
    ASSERT_TRUE(form_->CloseDocument(true));

    // Opened again with its password: typing writes nothing either.
    prompt_->AnswerPassword(QStringLiteral("doc key"));
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral(" typed later")));
    QTest::qWait(3000);
    EXPECT_TRUE(RecoveryFiles().isEmpty());
    EXPECT_TRUE(form_->Editor().Editor()->toPlainText().contains(QStringLiteral("typed later")));
}

// In a plain document holding an encrypted branch, nothing below the branch
// goes to the journal: neither the text typed into its note nor an item made
// below it, its title and note, nor the note stored when the selection moves
// on. Text typed outside the branch is journalled and recovered as before.
// Beta is encrypted before it is typed into, and also after (what the journal
// held of it then goes with the conversion's save).
TEST_F(RecoveryTest, NothingBelowAnEncryptedBranchIsJournalled) {
    const QByteArray secrets[] = {"BRANCHNOTE-4711", "SUBTITLE-0815", "SUBNOTE-1234",
                                  "EARLYNOTE-5678"};
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    QBX_DOC d = form_->Session().Handle();
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Beta")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QString::fromLatin1(secrets[3])));
    ASSERT_TRUE(WaitFor([&] { return AllRecoveryBytes().contains(secrets[3]); }))
        << "control: a plain branch's note is journalled";
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_GE(form_->Dll().qbx_folder_encrypt(form_->Dll().qbx_get_folder(d, U8(kBeta), 0),
                                              "branch key", 1, 8),
              0);
    ASSERT_EQ(1, form_->Dll().qbx_folder_isencrypted(form_->Dll().qbx_get_folder(d, U8(kBeta), 0)));
    EXPECT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));

    // Each note typed below the branch stays in the editor past the journal's
    // pause, so that a journal that wrote it would have.
    auto pause = [&](const QByteArray &typed) {
        QTest::qWait(form_->Journal().DelayMs + 500);
        form_->Journal().Flush();
        EXPECT_FALSE(AllRecoveryBytes().contains(typed)) << typed.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Beta")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral(" ") + QString::fromLatin1(secrets[0])));
    pause(secrets[0]);
    TriggerEnabled(*form_, "Menu_NewSub");
    Settle();
    ASSERT_NO_FATAL_FAILURE(TypeTitle(QString::fromLatin1(secrets[1])));
    ASSERT_NO_FATAL_FAILURE(Click(QString::fromLatin1(secrets[1])));
    // The subitem's folder name is encrypted in the file too.
    const QByteArray sub = U8(form_->Current().Path());
    ASSERT_TRUE(sub.startsWith(U8(kBeta)) && sub.size() > U8(kBeta).size()) << sub.toStdString();
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QString::fromLatin1(secrets[2])));
    pause(secrets[2]);
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral("typed outside")));
    ASSERT_TRUE(WaitFor([&] { return AllRecoveryBytes().contains("typed outside"); }));
    // Whatever else was due is written by now.
    QTest::qWait(2500);
    form_->Journal().Flush();
    const QByteArray all = AllRecoveryBytes();
    for (const QByteArray &secret : secrets) {
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(all.contains(secret.toPercentEncoding())) << secret.toStdString();
    }
    // No path below the branch: neither the subitem's nor the branch's note.
    EXPECT_FALSE(all.contains(sub.chopped(1).toPercentEncoding())) << sub.toStdString();
    EXPECT_FALSE(all.contains((U8(kBeta) + U8(kNote)).toPercentEncoding()));

    // The program dies here: its files are kept, the document is not saved.
    const QStringList left = RecoveryFiles();
    const QString aside = Path(QStringLiteral("aside-"));
    for (const QString &f : left)
        ASSERT_TRUE(QFile::copy(f, aside + QFileInfo(f).fileName()));
    prompt_->AnswerMessage(TMsgResult::No);
    ASSERT_TRUE(form_->CloseDocument(true));
    ASSERT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));
    for (const QString &f : left)
        ASSERT_TRUE(QFile::rename(aside + QFileInfo(f).fileName(), f));

    prompt_->Clear();
    prompt_->AnswerMessage(TMsgResult::Yes);
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    const auto asked = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(1u, asked.size()) << asked.back().Text.toStdString();
    EXPECT_TRUE(asked[0].Text.contains(QStringLiteral("\"Alpha\""))) << asked[0].Text.toStdString();
    EXPECT_TRUE(form_->Session().IsModified());
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    EXPECT_TRUE(form_->Editor().Editor()->toPlainText().contains(QStringLiteral("typed outside")));
    // The branch is as it was saved by its encryption.
    prompt_->AnswerPassword(QStringLiteral("branch key"));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Beta")));
    EXPECT_EQ(QString::fromLatin1(secrets[3]), form_->Editor().Editor()->toPlainText());
    EXPECT_EQ(2, form_->Outline().Tree()->topLevelItemCount());
    EXPECT_EQ(nullptr, Item(QString::fromLatin1(secrets[1])));
    // A new password of the branch is a gap in the log, never its text.
    ASSERT_TRUE(form_->Dll().qbx_folder_set_encryptpasswd(
        form_->Dll().qbx_get_folder(form_->Session().Handle(), U8(kBeta), 0), "new-branch-key", 1,
        8));
    ASSERT_TRUE(WaitFor([&] { return AllRecoveryBytes().contains("password"); }));
    EXPECT_FALSE(AllRecoveryBytes().contains("new-branch-key"));
    ASSERT_TRUE(form_->CloseDocument(false));
}

// A damaged recovery file is named in a message and skipped; the document
// opens, nothing is asked and nothing restored. A read-only open looks at none.
TEST_F(RecoveryTest, DamagedRecoveryFilesAreReportedAndSkipped) {
    ASSERT_TRUE(QDir().mkpath(TRecoveryJournal::Folder()));
    const QString key = TRecoveryJournal::DocKey(doc_);
    const QDir dir(TRecoveryJournal::Folder());
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray("\x00\x01not a recovery file", 21)},
        {"cut short", "QuillmarkRecovery 1\nkind: note\nlength: 500\nsum: 00\n\nshort"},
        {"bad sum",
         "QuillmarkRecovery 1\nkind: ops\nbase: none\nlength: 9\nsum: 1234\n\nfolder \\x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(key + QStringLiteral(".damaged.note"));
        WriteFile(file, c.bytes);
        ASSERT_NO_FATAL_FAILURE(Start());
        // Opened read-only, the files are not even looked at.
        prompt_->Clear();
        ASSERT_TRUE(form_->OpenDocument(doc_, true));
        EXPECT_TRUE(prompt_->Records().empty());
        ASSERT_TRUE(form_->CloseDocument(false));
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
        const auto shown = prompt_->RecordsOf(TPromptKind::Message);
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(TMsgIcon::Warning, shown[0].Icon);
        EXPECT_TRUE(shown[0].Text.contains(key + QStringLiteral(".damaged.note")))
            << shown[0].Text.toStdString();
        EXPECT_FALSE(form_->Session().IsModified());
        EXPECT_EQ(2, form_->Outline().Tree()->topLevelItemCount());
        ASSERT_TRUE(form_->CloseDocument(true));
        form_.reset();
        EXPECT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));
    }
}

// Recovery files written for a saved state that is no longer on disk (the
// document was saved elsewhere since) are not replayed onto the new one:
// nothing is asked, nothing changes, and the next clean close removes them.
TEST_F(RecoveryTest, FilesOfAnEarlierSavedStateAreNotOffered) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_NO_FATAL_FAILURE(Click(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(TypeInEditor(QStringLiteral("for the old state")));
    ASSERT_TRUE(WaitFor([&] { return AllRecoveryBytes().contains("for the old state"); }));
    // No write in flight: a file being written is not one the run leaves.
    form_->Journal().Flush();
    const QStringList left = RecoveryFiles();
    const QString aside = Path(QStringLiteral("aside-"));
    for (const QString &f : left)
        ASSERT_TRUE(QFile::copy(f, aside + QFileInfo(f).fileName()));
    prompt_->AnswerMessage(TMsgResult::No);
    ASSERT_TRUE(form_->CloseDocument(true));
    ASSERT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));
    // Another program saves the document meanwhile.
    QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, dll_.qbx_get_folder(d, "\\Organizer\\data\\0c00\\", 1));
    ASSERT_TRUE(dll_.qbx_save(d));
    ASSERT_TRUE(dll_.qbx_close(d));
    for (const QString &f : left)
        ASSERT_TRUE(QFile::rename(aside + QFileInfo(f).fileName(), f));

    prompt_->Clear();
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    EXPECT_TRUE(prompt_->Records().empty());
    EXPECT_FALSE(form_->Session().IsModified());
    EXPECT_EQ(3, form_->Outline().Tree()->topLevelItemCount());
    for (const QString &f : RecoveryFiles())
        EXPECT_TRUE(f.endsWith(QLatin1String(".kept"))) << f.toStdString();
    ASSERT_TRUE(form_->CloseDocument(true));
    EXPECT_TRUE(WaitFor([&] { return RecoveryFiles().isEmpty(); }));
}

// A recovery log that reads well but asks for what cannot be done (unknown
// calls, missing items, bad numbers) restores what it can and names the rest.
TEST_F(RecoveryTest, AnImpossibleLogIsReplayedAsFarAsItGoesAndNamesTheRest) {
    ASSERT_TRUE(QDir().mkpath(TRecoveryJournal::Folder()));
    const QByteArray ops = "folder %5COrganizer%5Cdata%5C0c00%5C\n"
                           "sethint %5COrganizer%5Cdata%5C0c00%5C Third\n"
                           "explode %5Cnowhere\n"
                           "moveto %5Cmissing%5Citem%5C 12\n"
                           "settime %5COrganizer%5Cdata%5C0c00%5C 1 not,a,time\n"
                           "setextra %5COrganizer%5Cdata%5C0c00%5C 99999 -1\n"
                           "missing %5COrganizer%5Cdata%5C0c00%5Cfile.bin\n"
                           "password %5COrganizer%5Cdata%5C0b00%5C";
    QByteArray file = "QuillmarkRecovery 1\nkind: ops\nbase: " + TDocFileState::Of(doc_).Encode() +
                      "\ntime: 1\nlength: " + QByteArray::number(ops.size()) + "\nsum: " +
                      QCryptographicHash::hash(ops, QCryptographicHash::Sha256).toHex() + "\n\n" +
                      ops;
    WriteFile(QDir(TRecoveryJournal::Folder())
                  .filePath(TRecoveryJournal::DocKey(doc_) + QStringLiteral(".ops")),
              file);
    ASSERT_NO_FATAL_FAILURE(Start());
    prompt_->AnswerMessage(TMsgResult::Yes);
    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    const auto shown = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(2u, shown.size());
    EXPECT_TRUE(shown[0].Text.contains(QStringLiteral("\"Third\""))) << shown[0].Text.toStdString();
    const QString failed = shown[1].Text;
    for (const char *named : {"explode", "moveto \\missing", "file.bin", "a password set on"})
        EXPECT_TRUE(failed.contains(QString::fromLatin1(named))) << named << failed.toStdString();
    EXPECT_EQ(
        (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Third")}),
        Captions());
    EXPECT_TRUE(form_->Session().IsModified());
    ASSERT_TRUE(form_->CloseDocument(false));
}
