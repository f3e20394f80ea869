// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Protecting and maintaining the whole document from the window: passwords,
// the lock, copies, the recycle bin, properties, compression and optimizing.
// Every command runs as a user would run it; the container is read back
// through the library, and no typed password may show up anywhere afterwards.
#include "app_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <optional>

#include "get_pwd_dialog.h"
#include "pack_doc_options_dialog.h"
#include "passwd_callback.h"
#include "password_note.h"
#include "set_pwd_dialog.h"

using qmapptest::AppTest;
using qmapptest::FileBytes;
using qmapptest::Holds;
using qmapptest::Readable;

namespace {

// Ends in a backslash on purpose: MakeDoc appends a folder name and one more backslash, so "0001"
// becomes \Organizer\data\0001\, the form the library calls here use for a folder. File paths
// carry no trailing backslash.
const char kRoot[] = "\\Organizer\\data\\";

// Several passes, because work that one pass queues may only be picked up by the next. The count
// is fixed so that a timer that keeps firing, such as the sampler in the optimizing test, cannot
// hold the loop here for good.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Every log line the program writes while a test runs.
QStringList g_log;
// qInstallMessageHandler takes a plain function pointer, so this cannot be a capturing lambda, and
// the list it fills has to live at namespace scope. Nothing is passed on to the previous handler
// while this one is installed.
void CollectLog(QtMsgType, const QMessageLogContext &, const QString &text) {
    g_log << text;
}

} // namespace

class ProtectionTest : public AppTest {
  protected:
    void SetUp() override {
        // The base sets up first. g_log is a global that outlives the fixture, so it is emptied
        // before the handler goes in; otherwise one test would search the lines of another.
        AppTest::SetUp();
        g_log.clear();
        previousHandler_ = qInstallMessageHandler(&CollectLog);
    }
    void TearDown() override {
        // Both counters must end at zero in each test here, so a leftover on either side fails a
        // test even when its own checks passed. Queue exactly the answers a command will use.
        EXPECT_EQ(0, prompt_->Unanswered());
        EXPECT_EQ(0u, prompt_->Pending());
        // The window is destroyed while CollectLog is still installed, so whatever it logs on its
        // way out does not reach the previous handler.
        form_.reset();
        qInstallMessageHandler(previousHandler_);
    }

    // A saved document with top-level items A and B (folders 0001 and 0002);
    // extra adds to it before the save.
    QString MakeDoc(const QString &name, const std::function<void(QBX_DOC)> &extra = {}) {
        // An empty file is enough for the library to open as a new container; the test of a
        // document without an outline relies on the same thing.
        const QString path = Path(name);
        WriteFile(path, QByteArray());
        QBX_DOC doc = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
        EXPECT_NE(nullptr, doc);
        for (const char *f : {"0001", "0002"}) {
            // The last argument 1 creates the folder, which cannot exist yet in an empty
            // container. The tests pass 0 where they only look a folder up.
            QBX_ENTRY e = dll_.qbx_get_folder(doc, (std::string(kRoot) + f + "\\").c_str(), 1);
            EXPECT_NE(nullptr, e);
            // f[3] is the last digit of the name: "0001" gives '1' and the title A, "0002" gives
            // '2' and the title B.
            dll_.qbx_entry_sethint(e, f[3] == '1' ? "A" : "B");
        }
        // Runs on the open handle before the save, so its changes end up in the file. A failed
        // ASSERT inside it leaves only the callback; the document is still saved and closed, and
        // the test goes on.
        if (extra) extra(doc);
        EXPECT_TRUE(dll_.qbx_save(doc));
        EXPECT_TRUE(dll_.qbx_close(doc));
        return path;
    }

    // A failed ASSERT here returns from this helper only, not from the test that called it. The
    // assignment builds the new window before the old one is destroyed, so a test that starts
    // twice should close its document in between.
    void Start(const QString &path) {
        form_ = StartSecondTime({path});
        ASSERT_NE(nullptr, form_->Session().Handle());
        Settle();
    }

    // Keeps the same window, unlike Start, so changed options and the prompt records carry over to
    // the reopened document.
    void Reopen(const QString &path) {
        ASSERT_TRUE(form_->OpenDocument(path, false));
        Settle();
    }

    // The dialogs of a command come up while it runs, so their answers must be queued before this
    // call, in the order in which the command asks.
    void Trigger(const char *id) {
        TriggerEnabled(*form_, id);
        Settle();
    }

    // Selects item A. Selecting can itself ask for something: for a branch with a password this is
    // the moment the prompt appears, so its answer has to be queued first.
    void SelectFirst() {
        QTreeWidgetItem *a = form_->Outline().Tree()->topLevelItem(0);
        ASSERT_NE(nullptr, a);
        form_->Outline().Tree()->setCurrentItem(a);
        Settle();
    }

    // The next set-password dialog: the first field typed (nullopt leaves it
    // as it opened), the second typed, then OK.
    // encrypt: the encryption box clicked with the mouse when it is not so
    // (nullopt leaves it as it opened).
    void AnswerSetPwd(std::optional<QString> first, const QString &again = {},
                      std::optional<bool> encrypt = std::nullopt) {
        prompt_->AnswerDialog([this, first, again, encrypt](QDialog &d) {
            auto *dlg = dynamic_cast<TDlgBox_Set_Pwd *>(&d);
            EXPECT_NE(nullptr, dlg);
            if (!dlg) return int(QDialog::Rejected);
            shownPlaceholder_ = dlg->Edit_Pwd->text().size();
            shownObject_ = dlg->Edit_Object->text();
            shownNote_ = dlg->Label_PasswordNote->text();
            shownEncrypt_ = !dlg->Check_Encrypt ? -1 : dlg->Check_Encrypt->isChecked() ? 1 : 0;
            if (encrypt) {
                EXPECT_NE(nullptr, dlg->Check_Encrypt);
                if (dlg->Check_Encrypt && dlg->Check_Encrypt->isChecked() != *encrypt) {
                    dlg->show();
                    QTest::mouseClick(dlg->Check_Encrypt, Qt::LeftButton, {},
                                      QPoint(8, dlg->Check_Encrypt->height() / 2));
                    EXPECT_EQ(*encrypt, dlg->Check_Encrypt->isChecked());
                }
            }
            if (first) dlg->Edit_Pwd->setText(*first);
            if (!again.isEmpty()) dlg->Edit_PwdAgain->setText(again);
            dlg->accept();
            return dlg->result();
        });
    }

    std::vector<TPromptRecord> Errors() const {
        return prompt_->RecordsOf(TPromptKind::ErrorDialog);
    }

    // No record, message, hint, log line or configuration file carries secret,
    // and the password callback holds nothing once the event loop ran.
    void ExpectSecretNowhere(const QString &secret) {
        // Events must run before the next check: the callback keeps its copy until the event loop
        // turns, so looking at once would find a password that is about to be dropped.
        Settle();
        EXPECT_FALSE(QbxCallbacks::HoldsPassword());
        for (const TPromptRecord &r : prompt_->Records()) {
            // The four error strings are joined into one, so a single search covers them together
            // with the text, caption, object and lines of the record.
            for (const QString &t : {r.Text, r.Caption, r.Object, r.Lines.join(u'\n'),
                                     QString::fromStdString(r.Error.Msg + r.Error.Parameters +
                                                            r.Error.Comments + r.Error.Where)})
                EXPECT_FALSE(t.contains(secret)) << t.toStdString();
        }
        EXPECT_FALSE(form_->HintLine().contains(secret));
        for (const QString &line : g_log)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        // Has the configuration written now, so that the file searched below reflects the options
        // as they stand after the password was used. Opening it is an ASSERT, since an unreadable
        // file would otherwise pass as one without the secret.
        form_->Command(QStringLiteral("Menu_SaveConfig"))->trigger();
        QFile config(ConfigPath());
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        EXPECT_FALSE(config.readAll().contains(secret.toUtf8()));
    }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    std::unique_ptr<TMainForm> form_;
    qsizetype shownPlaceholder_ = -1;
    QString shownObject_, shownNote_;
    int shownEncrypt_ = -2; // -1: no box, else whether it was ticked
    QtMessageHandler previousHandler_ = nullptr;
};

// The two-field rules of the set-password dialog, one row per way of filling it.
TEST_F(ProtectionTest, SetPasswordDialogFollowsItsTwoFieldRules) {
    // Two kinds of "nothing" are kept apart here. In First, an empty string clears the field while
    // nullopt leaves it alone. In Result, an empty string is a valid outcome, no password, while
    // nullopt means that TakeResult returns false.
    struct Case {
        const char *Name;
        bool PasswordSet;
        std::optional<QString> First; // nullopt: left as it opened
        QString Again;
        bool AgainEnabled, OkEnabled;
        std::optional<QString> Result; // what OK returns; nullopt: nothing
    };
    // Separate buffers: the dialog wipes what its fields hold as it closes.
    auto longText = [] { return QString(TDlgBox_Set_Pwd::MaxLength, u'x'); };
    // The second field opens only once new text stands in the first, and OK needs the two to match
    // or the first to be empty. An untouched placeholder therefore leaves OK off. In the last row
    // 1025 characters are set, QLineEdit cuts them to 1024, and the remaining text equals the
    // second field, so OK is on.
    const Case cases[] = {
        {"placeholder untouched", true, std::nullopt, {}, false, false, std::nullopt},
        {"placeholder cleared", true, QString(), {}, false, true, QString()},
        {"typed once", true, QStringLiteral("abc"), {}, true, false, std::nullopt},
        {"typed twice, different", true, QStringLiteral("abc"), QStringLiteral("abd"), true, false,
         std::nullopt},
        {"typed twice, equal", false, QStringLiteral("abc"), QStringLiteral("abc"), true, true,
         QStringLiteral("abc")},
        {"nothing set, nothing typed", false, std::nullopt, {}, false, true, QString()},
        {"longest", false, longText() + u'y', longText(), true, true, longText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TDlgBox_Set_Pwd dlg(QStringLiteral("object"), c.PasswordSet, QStringLiteral("Caption"));
        EXPECT_EQ(QStringLiteral("Caption"), dlg.windowTitle());
        EXPECT_EQ(QStringLiteral("object"), dlg.Edit_Object->text());
        EXPECT_TRUE(dlg.Edit_Object->isReadOnly());
        for (QLineEdit *e : {dlg.Edit_Pwd, dlg.Edit_PwdAgain}) {
            EXPECT_EQ(QLineEdit::Password, e->echoMode());
            EXPECT_EQ(1024, e->maxLength());
        }
        // The placeholder has 8 characters whether the row then clears it, replaces it or leaves
        // it, so its length says nothing about the password behind it.
        EXPECT_EQ(c.PasswordSet ? 8 : 0, dlg.Edit_Pwd->text().size());
        EXPECT_TRUE(dlg.Label_PasswordNote->text().contains(QStringLiteral("does not encrypt")));
        if (c.First) dlg.Edit_Pwd->setText(*c.First);
        if (!c.Again.isEmpty()) dlg.Edit_PwdAgain->setText(c.Again);
        EXPECT_EQ(c.AgainEnabled, dlg.Edit_PwdAgain->isEnabled());
        EXPECT_EQ(c.OkEnabled, dlg.Btn_OK->isEnabled());
        // Called even in rows where the OK button is disabled. TakeResult must still return false
        // there, so the rule is held by the dialog itself and not only by its button.
        dlg.accept();
        // The fields are wiped as the dialog closes.
        EXPECT_TRUE(dlg.Edit_Pwd->text().isEmpty());
        EXPECT_TRUE(dlg.Edit_PwdAgain->text().isEmpty());
        TSecret result;
        EXPECT_EQ(c.Result.has_value(), dlg.TakeResult(result));
        if (c.Result) {
            // Compared as UTF-8 bytes, the form in which TSecret hands the password out as a C
            // string.
            EXPECT_EQ(c.Result->toUtf8(), QByteArray(result.CStr()));
        }
    }
    // Both fields hold the same text, which OK would accept, so only reject() can be the reason
    // that nothing is returned. Leaving out the third argument also shows the default caption.
    TDlgBox_Set_Pwd cancelled(QStringLiteral("object"), false);
    cancelled.Edit_Pwd->setText(QStringLiteral("abc"));
    cancelled.Edit_PwdAgain->setText(QStringLiteral("abc"));
    cancelled.reject();
    TSecret none;
    EXPECT_FALSE(cancelled.TakeResult(none));
    EXPECT_EQ(QStringLiteral("Password Protection"), cancelled.windowTitle());
}

// The document's and the branch's dialogs say what the object has now and
// offer the encryption box, ticked unless the password only controls access;
// a mouse click on the box changes what OK reports.
TEST_F(ProtectionTest, PasswordDialogsSayWhatTheDocumentOrBranchHas) {
    using TKind = TDlgBox_Set_Pwd::TDocProtection;
    using TWhat = TDlgBox_Set_Pwd::TProtected;
    const struct {
        TWhat What;
        TKind Now;
        QString Note;
        bool Ticked;
    } cases[] = {
        {TWhat::Document, TKind::None, kNoPasswordNote, true},
        {TWhat::Document, TKind::Access, kAccessPasswordNote, false},
        {TWhat::Document, TKind::Encrypted, kEncryptedNote, true},
        {TWhat::Branch, TKind::None, kBranchNoPasswordNote, true},
        {TWhat::Branch, TKind::Access, kBranchAccessPasswordNote, false},
        {TWhat::Branch, TKind::Encrypted, kBranchEncryptedNote, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Note.toStdString());
        for (bool click : {false, true}) {
            TDlgBox_Set_Pwd dlg(QStringLiteral("object"), c.Now != TKind::None);
            dlg.OfferEncryption(c.Now, c.What);
            ASSERT_NE(nullptr, dlg.Check_Encrypt);
            EXPECT_EQ(QStringLiteral("Encrypt the contents with this password"),
                      dlg.Check_Encrypt->text());
            EXPECT_EQ(c.Note + u' ' + kEncryptChoiceNote, dlg.Label_PasswordNote->text());
            EXPECT_EQ(c.Ticked, dlg.Check_Encrypt->isChecked());
            dlg.show();
            if (click)
                QTest::mouseClick(dlg.Check_Encrypt, Qt::LeftButton, {},
                                  QPoint(8, dlg.Check_Encrypt->height() / 2));
            dlg.Edit_Pwd->setText(QStringLiteral("abc"));
            dlg.Edit_PwdAgain->setText(QStringLiteral("abc"));
            QTest::mouseClick(dlg.Btn_OK, Qt::LeftButton);
            TSecret result;
            ASSERT_TRUE(dlg.TakeResult(result));
            EXPECT_EQ(c.Ticked != click, dlg.Encrypt());
        }
    }
    // A branch's note never speaks of the document, nor the document's of a branch.
    for (const QString &n :
         {kBranchNoPasswordNote, kBranchAccessPasswordNote, kBranchEncryptedNote})
        EXPECT_FALSE(n.contains(QStringLiteral("document"))) << n.toStdString();
    for (const QString &n : {kNoPasswordNote, kAccessPasswordNote, kEncryptedNote})
        EXPECT_FALSE(n.contains(QStringLiteral("branch"))) << n.toStdString();
}

// The enter-password dialog (the library's prompts and Unlock) and the
// callback that hands its text to the library for the length of one call.
TEST_F(ProtectionTest, EnteredPasswordsAreMaskedAndHeldOnlyForTheCall) {
    TDlgBox_Get_Pwd defaults(QString(), QString(), QStringLiteral("/a/doc.qmf"));
    EXPECT_EQ(QStringLiteral("Enter Password"), defaults.windowTitle());
    EXPECT_EQ(QStringLiteral("The object is password-protected :"), defaults.Label_Prompt->text());
    EXPECT_EQ(QStringLiteral("/a/doc.qmf"), defaults.Label_ObjectName->text());
    EXPECT_EQ(QLineEdit::Password, defaults.Edit_Password->echoMode());
    // The prompt asks for access and encrypting passwords alike: it never
    // says that the password does not encrypt.
    EXPECT_EQ(kEnterPasswordNote, defaults.Label_PasswordNote->text());
    EXPECT_FALSE(defaults.Label_PasswordNote->text().contains(QStringLiteral("not encrypt")));
    TDlgBox_Get_Pwd unlock(QStringLiteral("Enter your password"),
                           QStringLiteral("Unlock document:"), QStringLiteral("x"));
    EXPECT_EQ(QStringLiteral("Unlock document:"), unlock.Label_Prompt->text());
    unlock.Edit_Password->setText(QString(QStringLiteral("typed")));
    unlock.accept();
    EXPECT_TRUE(unlock.Edit_Password->text().isEmpty()); // wiped as it closed
    EXPECT_EQ(QStringLiteral("typed"), unlock.TakePassword());
    EXPECT_TRUE(unlock.TakePassword().isEmpty()); // handed out once

    Start(MakeDoc(QStringLiteral("doc.qmf")));
    prompt_->AnswerPassword(QStringLiteral("handed"));
    EXPECT_STREQ("handed", QbxCallbacks::GetPasswdCallback("/a/doc.qmf", "", 1));
    EXPECT_TRUE(QbxCallbacks::HoldsPassword());
    Settle(); // the library call that asked has returned
    EXPECT_FALSE(QbxCallbacks::HoldsPassword());
    prompt_->CancelPassword();
    EXPECT_EQ(nullptr, QbxCallbacks::GetPasswdCallback("/a/doc.qmf", "", 1));
    EXPECT_FALSE(QbxCallbacks::HoldsPassword());
}

// Setting the document password, being asked for it on reopening, and
// removing it again by clearing the placeholder.
TEST_F(ProtectionTest, DocumentPasswordIsAskedOnOpeningUntilThePlaceholderIsCleared) {
    const QString path = MakeDoc(QStringLiteral("doc.qmf"));
    Start(path);
    const QString secret = QStringLiteral("Tr0ub4dor&3");
    AnswerSetPwd(secret, secret, false); // a password that only controls access
    Trigger("Menu_DocPasswd");
    EXPECT_EQ(1, shownEncrypt_); // a new password encrypts unless unticked
    EXPECT_NE(0u, dll_.qbx_get_pwdhash(form_->Session().Handle()));
    EXPECT_EQ(0, dll_.qbx_isencrypted(form_->Session().Handle()));
    EXPECT_EQ(QStringLiteral("Document Password"),
              prompt_->RecordsOf(TPromptKind::Dialog).back().Caption);
    EXPECT_EQ(0, shownPlaceholder_);
    Trigger("Menu_SaveDoc");

    prompt_->AnswerPassword(secret);
    Reopen(path);
    auto asked = prompt_->RecordsOf(TPromptKind::Password);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(path, asked[0].Object);

    AnswerSetPwd(QString()); // the placeholder cleared
    Trigger("Menu_DocPasswd");
    EXPECT_EQ(8, shownPlaceholder_);
    EXPECT_EQ(0, shownEncrypt_); // a password of its kind stays so unless ticked
    EXPECT_TRUE(shownNote_.startsWith(kAccessPasswordNote)) << shownNote_.toStdString();
    EXPECT_EQ(0u, dll_.qbx_get_pwdhash(form_->Session().Handle()));
    Trigger("Menu_SaveDoc");
    Reopen(path);
    EXPECT_EQ(1u, prompt_->RecordsOf(TPromptKind::Password).size());
    EXPECT_TRUE(Errors().empty());
    ExpectSecretNowhere(secret);
}

// The document password dialog encrypts the whole document as the user takes
// it: the box ticked for a new password, the question answered, the file
// written anew. A note typed in the window and a title are then nowhere in the
// file; the password is asked at the next open, a new one rewraps the key, and
// clearing it writes the document back in clear. Notes are stored unpacked
// here, so the scan would find them in a plain file.
TEST_F(ProtectionTest, EncryptingFromTheWindowLeavesNoNoteTextInTheFile) {
    const QString path = MakeDoc(QStringLiteral("doc.qmf"), [this](QBX_DOC doc) {
        EXPECT_TRUE(dll_.qbx_set_defpackmethod(doc, QBX_PACK_NONE));
        EXPECT_TRUE(dll_.qbx_entry_sethint(
            dll_.qbx_get_folder(doc, (std::string(kRoot) + "0002\\").c_str(), 0),
            "TITLE-SECRET-0815"));
    });
    const QByteArray note = "NOTE-SECRET-4711", later = "LATER-SECRET-1234",
                     title = "TITLE-SECRET-0815";
    Start(path);
    QTextEdit *editor = form_->Editor().Editor();
    auto type = [&](const QByteArray &text) {
        SelectFirst();
        editor->setFocus();
        Settle();
        ASSERT_EQ(editor, QApplication::focusWidget());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
        Trigger("Menu_SaveDoc");
    };
    ASSERT_NO_FATAL_FAILURE(type(note));
    auto file = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    ASSERT_TRUE(file().contains(note)) << "control: the note is stored in clear";
    ASSERT_TRUE(Holds(file(), title)) << "control";
    // The backup made at the open holds the title in clear.
    const QString bak = Path(QStringLiteral("doc.bak"));
    auto backup = [&] {
        QFile f(bak);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(Holds(backup(), title)) << "control: BackupOnOpen";

    const QString secret = QStringLiteral("c0rrect-h0rse"), next = QStringLiteral("b4ttery-st4ple");
    AnswerSetPwd(secret, secret); // the box as it opens
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_DocPasswd");
    EXPECT_EQ(1, shownEncrypt_);
    EXPECT_TRUE(shownNote_.startsWith(kNoPasswordNote)) << shownNote_.toStdString();
    EXPECT_TRUE(Errors().empty());
    QBX_DOC doc = form_->Session().Handle();
    ASSERT_EQ(1, dll_.qbx_isencrypted(doc));
    EXPECT_FALSE(form_->Session().IsModified());
    EXPECT_FALSE(Holds(file(), note));
    EXPECT_FALSE(Holds(file(), title));
    EXPECT_FALSE(backup().isEmpty());
    EXPECT_FALSE(Holds(backup(), title));
    EXPECT_FALSE(Holds(backup(), note));

    // Typed and saved afterwards: encrypted as well.
    ASSERT_NO_FATAL_FAILURE(type(" " + later));
    EXPECT_FALSE(Holds(file(), later));
    EXPECT_FALSE(Holds(file(), note));

    // The password is asked at the next open; a wrong one opens nothing.
    prompt_->Clear();
    prompt_->AnswerPassword(QStringLiteral("wrong"));
    EXPECT_FALSE(form_->OpenDocument(path, false));
    ASSERT_EQ(1u, Errors().size());
    prompt_->Clear();
    prompt_->AnswerPassword(secret);
    Reopen(path);
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::Password).size());
    SelectFirst();
    EXPECT_TRUE(editor->toPlainText().contains(QString::fromLatin1(note + " " + later)))
        << editor->toPlainText().toStdString();

    // Its copy is its encrypted file, also where the outline would be copied.
    form_->Options().DataSafe.FastMirror = false;
    const QString copy = Path(QStringLiteral("copy.qmf"));
    prompt_->AnswerSaveFile(copy);
    Trigger("Menu_SaveMirror");
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(file(), copied.readAll());

    // A new password: only the key is wrapped anew, no question.
    const qint64 size = QFileInfo(path).size();
    AnswerSetPwd(next, next);
    Trigger("Menu_DocPasswd");
    EXPECT_EQ(8, shownPlaceholder_);
    EXPECT_EQ(1, shownEncrypt_);
    EXPECT_TRUE(shownNote_.startsWith(kEncryptedNote)) << shownNote_.toStdString();
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(size, QFileInfo(path).size());
    prompt_->AnswerPassword(secret);
    EXPECT_FALSE(form_->OpenDocument(path, false));
    prompt_->Clear();
    prompt_->AnswerPassword(next);
    Reopen(path);
    ASSERT_EQ(1, dll_.qbx_isencrypted(form_->Session().Handle()));

    // The password cleared: after the question the document is in clear again.
    AnswerSetPwd(QString());
    prompt_->AnswerMessage(TMsgResult::No);
    Trigger("Menu_DocPasswd");
    EXPECT_EQ(1, dll_.qbx_isencrypted(form_->Session().Handle()));
    AnswerSetPwd(QString());
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_DocPasswd");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(0, dll_.qbx_isencrypted(form_->Session().Handle()));
    EXPECT_EQ(0u, dll_.qbx_get_pwdhash(form_->Session().Handle()));
    EXPECT_TRUE(file().contains(note + " " + later));
    ExpectSecretNowhere(secret);
    ExpectSecretNowhere(next);
}

// The branch password dialog offers encryption, ticked for a new password;
// unticked, the password only controls access as before, and the dialog says
// so the next time.
TEST_F(ProtectionTest, BranchPasswordDialogOffersEncryptionAndSaysWhatTheBranchHas) {
    Start(MakeDoc(QStringLiteral("doc.qmf")));
    SelectFirst();
    AnswerSetPwd(QStringLiteral("abc"), QStringLiteral("abc"), false);
    Trigger("Menu_NodePasswd");
    EXPECT_EQ(1, shownEncrypt_);
    EXPECT_TRUE(shownNote_.startsWith(kBranchNoPasswordNote)) << shownNote_.toStdString();
    QBX_DOC doc = form_->Session().Handle();
    QBX_ENTRY a = dll_.qbx_get_folder(doc, "\\Organizer\\data\\0001\\", 0);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(0u, dll_.qbx_folder_getpwdhash(a));
    EXPECT_EQ(0, dll_.qbx_folder_isencrypted(a));
    EXPECT_EQ(0, dll_.qbx_isencrypted(doc));
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Message).empty()); // nothing rewritten
    prompt_->AnswerDialog([this](QDialog &d) {
        auto &dlg = dynamic_cast<TDlgBox_Set_Pwd &>(d);
        shownNote_ = dlg.Label_PasswordNote->text();
        shownEncrypt_ = dlg.Check_Encrypt && dlg.Check_Encrypt->isChecked();
        return int(QDialog::Rejected);
    });
    Trigger("Menu_NodePasswd");
    EXPECT_EQ(0, shownEncrypt_);
    EXPECT_TRUE(shownNote_.startsWith(kBranchAccessPasswordNote)) << shownNote_.toStdString();
    EXPECT_TRUE(Errors().empty());
}

// A branch encrypted from its password dialog as the user takes it: a note
// typed into it with keys, a title below it and an attachment (its name and
// body) are then nowhere in the file or its backup, while the note of another
// item reads as before. Reopened, the branch shows without its subitems until
// its password is given on selecting it; a new password rewraps its key, and
// clearing it writes the branch back in clear. Everything is stored unpacked,
// so the scan finds it in a plain file.
TEST_F(ProtectionTest, EncryptingABranchFromTheWindowLeavesNoneOfItInTheFile) {
    const QByteArray note = "BRANCH-NOTE-SECRET-4711", title = "BRANCH-TITLE-SECRET-0815",
                     attachName = "ATTACHNAME-SECRET-2718.txt",
                     attachBody = "ATTACH-BODY-SECRET-3141", later = "LATER-NOTE-SECRET-1234",
                     outside = "OUTSIDE-NOTE-CLEAR-0042";
    const QString body = Path(QStringLiteral("body.txt"));
    WriteFile(body, attachBody);
    const QString path = MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC doc) {
        EXPECT_TRUE(dll_.qbx_set_defpackmethod(doc, QBX_PACK_NONE));
        QBX_ENTRY sub = dll_.qbx_get_folder(doc, "\\Organizer\\data\\0001\\0003\\", 1);
        ASSERT_NE(nullptr, sub);
        EXPECT_TRUE(dll_.qbx_entry_sethint(sub, title.constData()));
        EXPECT_LE(0,
                  dll_.qbx_import_file(doc, ("\\Organizer\\data\\0001\\" + attachName).constData(),
                                       body.toUtf8().constData()));
    });
    Start(path);
    QTreeWidget *tree = form_->Outline().Tree();
    QTextEdit *editor = form_->Editor().Editor();
    auto click = [&](int row) {
        QTreeWidgetItem *item = tree->topLevelItem(row);
        ASSERT_NE(nullptr, item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(item).center());
        Settle();
    };
    // A click on the item's expander.
    auto expand = [&](int row) {
        QTreeWidgetItem *item = tree->topLevelItem(row);
        ASSERT_NE(nullptr, item);
        const QRect r = tree->visualItemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() - tree->indentation() / 2, r.center().y()));
        Settle();
    };
    auto type = [&](int row, const QByteArray &text) {
        ASSERT_NO_FATAL_FAILURE(click(row));
        ASSERT_EQ(tree->topLevelItem(row), tree->currentItem());
        editor->setFocus();
        Settle();
        ASSERT_EQ(editor, QApplication::focusWidget());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
        Trigger("Menu_SaveDoc");
    };
    ASSERT_NO_FATAL_FAILURE(type(0, note));
    ASSERT_NO_FATAL_FAILURE(type(1, outside));
    const QString bak = Path(QStringLiteral("doc.bak"));
    const QByteArray secrets[] = {note, title, attachName, attachBody};
    {
        const QByteArray file = Readable(FileBytes(path));
        for (const QByteArray &secret : secrets)
            ASSERT_TRUE(Holds(file, secret)) << "control: " << secret.toStdString();
        ASSERT_TRUE(Holds(Readable(FileBytes(bak)), title)) << "control: BackupOnOpen";
    }

    const QString secret = QStringLiteral("br4nch-h0rse"), next = QStringLiteral("br4nch-st4ple");
    ASSERT_NO_FATAL_FAILURE(click(0));
    AnswerSetPwd(secret, secret); // the box as it opens
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_NodePasswd");
    EXPECT_EQ(1, shownEncrypt_);
    EXPECT_TRUE(shownNote_.startsWith(kBranchNoPasswordNote)) << shownNote_.toStdString();
    ASSERT_TRUE(Errors().empty()) << Errors()[0].Error.Id;
    const char *kA = "\\Organizer\\data\\0001\\";
    QBX_DOC doc = form_->Session().Handle();
    ASSERT_EQ(1, dll_.qbx_folder_isencrypted(dll_.qbx_get_folder(doc, kA, 0)));
    EXPECT_EQ(0, dll_.qbx_isencrypted(doc));
    EXPECT_FALSE(form_->Session().IsModified());
    auto expectNoSecretIn = [&](const QByteArray &file, const char *what) {
        for (const QByteArray &s : secrets)
            EXPECT_FALSE(Holds(file, s)) << what << ": " << s.toStdString();
    };
    {
        const QByteArray file = Readable(FileBytes(path));
        expectNoSecretIn(file, "file");
        EXPECT_TRUE(file.contains(outside)) << "the note outside reads as before";
        expectNoSecretIn(Readable(FileBytes(bak)), "backup");
    }
    // Typed and saved afterwards: encrypted as well.
    ASSERT_NO_FATAL_FAILURE(type(0, " " + later));
    EXPECT_FALSE(Holds(Readable(FileBytes(path)), later));

    // Reopened: the branch shows, locked, without its subitem; the other
    // item asks nothing.
    prompt_->Clear();
    Reopen(path);
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Password).empty());
    ASSERT_EQ(2, tree->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("A"), tree->topLevelItem(0)->text(0));
    EXPECT_EQ(0, tree->topLevelItem(0)->childCount());
    // Its expander shows, as it may have subitems; the other item's does not.
    EXPECT_EQ(QTreeWidgetItem::ShowIndicator, tree->topLevelItem(0)->childIndicatorPolicy());
    EXPECT_NE(QTreeWidgetItem::ShowIndicator, tree->topLevelItem(1)->childIndicatorPolicy());
    ASSERT_NO_FATAL_FAILURE(click(1));
    EXPECT_TRUE(editor->toPlainText().contains(QString::fromLatin1(outside)));
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Password).empty());
    // A wrong password, on selecting or on expanding it, shows the error and
    // nothing of the branch.
    prompt_->AnswerPassword(QStringLiteral("wrong"));
    ASSERT_NO_FATAL_FAILURE(click(0));
    EXPECT_EQ(1u, prompt_->RecordsOf(TPromptKind::Password).size());
    ASSERT_EQ(1u, Errors().size());
    EXPECT_EQ(tree->topLevelItem(1), tree->currentItem());
    EXPECT_EQ(0, tree->topLevelItem(0)->childCount());
    EXPECT_FALSE(editor->toPlainText().contains(QString::fromLatin1(note)));
    prompt_->AnswerPassword(QStringLiteral("wrong again"));
    ASSERT_NO_FATAL_FAILURE(expand(0));
    EXPECT_EQ(2u, prompt_->RecordsOf(TPromptKind::Password).size());
    ASSERT_EQ(2u, Errors().size());
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(0, tree->topLevelItem(0)->childCount());
    EXPECT_EQ(tree->topLevelItem(1), tree->currentItem());
    // Cancelled: nothing said, nothing shown.
    prompt_->CancelPassword();
    ASSERT_NO_FATAL_FAILURE(expand(0));
    EXPECT_EQ(3u, prompt_->RecordsOf(TPromptKind::Password).size());
    EXPECT_EQ(2u, Errors().size());
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(0, tree->topLevelItem(0)->childCount());
    prompt_->Clear();
    // The right one fills it.
    prompt_->AnswerPassword(secret);
    ASSERT_NO_FATAL_FAILURE(click(0));
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(tree->topLevelItem(0), tree->currentItem());
    EXPECT_TRUE(editor->toPlainText().contains(QString::fromLatin1(note + " " + later)))
        << editor->toPlainText().toStdString();
    ASSERT_EQ(1, tree->topLevelItem(0)->childCount());
    EXPECT_EQ(QString::fromLatin1(title), tree->topLevelItem(0)->child(0)->text(0));

    // A new password: the key is wrapped anew and written with the save.
    prompt_->Clear();
    AnswerSetPwd(next, next);
    Trigger("Menu_NodePasswd");
    EXPECT_EQ(8, shownPlaceholder_);
    EXPECT_EQ(1, shownEncrypt_);
    EXPECT_TRUE(shownNote_.startsWith(kBranchEncryptedNote)) << shownNote_.toStdString();
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Message).empty());
    EXPECT_TRUE(Errors().empty());
    Trigger("Menu_SaveDoc");
    expectNoSecretIn(Readable(FileBytes(path)), "after the rewrap");
    Reopen(path);
    prompt_->AnswerPassword(secret);
    ASSERT_NO_FATAL_FAILURE(click(0));
    ASSERT_EQ(1u, Errors().size());
    prompt_->Clear();
    // The new one, on expanding it: its subitem shows.
    prompt_->AnswerPassword(next);
    ASSERT_NO_FATAL_FAILURE(expand(0));
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    ASSERT_EQ(1, tree->topLevelItem(0)->childCount());
    EXPECT_EQ(QString::fromLatin1(title), tree->topLevelItem(0)->child(0)->text(0));
    ASSERT_NO_FATAL_FAILURE(click(0));
    EXPECT_EQ(1u, prompt_->RecordsOf(TPromptKind::Password).size());
    EXPECT_TRUE(editor->toPlainText().contains(QString::fromLatin1(note)));

    // Cleared: after the question the branch is in clear again, no password.
    AnswerSetPwd(QString());
    prompt_->AnswerMessage(TMsgResult::No);
    Trigger("Menu_NodePasswd");
    EXPECT_EQ(1,
              dll_.qbx_folder_isencrypted(dll_.qbx_get_folder(form_->Session().Handle(), kA, 0)));
    AnswerSetPwd(QString());
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_NodePasswd");
    EXPECT_TRUE(Errors().empty());
    QBX_ENTRY a = dll_.qbx_get_folder(form_->Session().Handle(), kA, 0);
    EXPECT_EQ(0, dll_.qbx_folder_isencrypted(a));
    EXPECT_EQ(0u, dll_.qbx_folder_getpwdhash(a));
    const QByteArray clear = Readable(FileBytes(path));
    for (const QByteArray &s : secrets)
        EXPECT_TRUE(Holds(clear, s)) << s.toStdString();
    ExpectSecretNowhere(secret);
    ExpectSecretNowhere(next);
}

// Encrypting a branch rewrites the document, which the library does only with
// every encrypted branch readable: a locked one elsewhere is asked for first,
// before the question; a wrong password shows the error and converts nothing.
TEST_F(ProtectionTest, EncryptingABranchAsksForTheOtherLockedBranchesFirst) {
    Start(MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC doc) {
        ASSERT_LE(0,
                  dll_.qbx_folder_encrypt(dll_.qbx_get_folder(doc, "\\Organizer\\data\\0002\\", 0),
                                          "other-pw", 1, 8));
    }));
    QBX_DOC doc = form_->Session().Handle();
    ASSERT_EQ(2, dll_.qbx_get_encryptstate(doc, "\\Organizer\\data\\0002\\"));
    SelectFirst();
    AnswerSetPwd(QStringLiteral("a-pw"), QStringLiteral("a-pw"));
    prompt_->AnswerPassword(QStringLiteral("wrong"));
    Trigger("Menu_NodePasswd");
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::Password).size());
    EXPECT_EQ(QStringLiteral("B"), prompt_->RecordsOf(TPromptKind::Password)[0].Object);
    ASSERT_EQ(1u, Errors().size());
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Message).empty()); // no question yet
    EXPECT_EQ(0, dll_.qbx_get_encryptstate(doc, "\\Organizer\\data\\0001\\"));

    prompt_->Clear();
    AnswerSetPwd(QStringLiteral("a-pw"), QStringLiteral("a-pw"));
    prompt_->AnswerPassword(QStringLiteral("other-pw"));
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_NodePasswd");
    EXPECT_TRUE(Errors().empty()) << Errors()[0].Error.Id;
    EXPECT_EQ(1, dll_.qbx_get_encryptstate(doc, "\\Organizer\\data\\0001\\"));
    EXPECT_EQ(1, dll_.qbx_get_encryptstate(doc, "\\Organizer\\data\\0002\\"));
    ExpectSecretNowhere(QStringLiteral("a-pw"));
    ExpectSecretNowhere(QStringLiteral("other-pw"));
}

// A new document made from an encrypted branch ("Export branch", and "Save a
// copy" where the outline is copied) does not get the branch's contents in
// clear unasked: its password is asked with the encryption box ticked, and
// the new document is encrypted with it. Unticked, a clear question comes
// first; No stops the copy before anything of the branch is written.
TEST_F(ProtectionTest, CopiesOfAnEncryptedBranchAreEncryptedOrAskedFor) {
    const QByteArray note = "COPIED-NOTE-SECRET-5555";
    const QString body = Path(QStringLiteral("note.txt"));
    WriteFile(body, note);
    const QString path = MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC doc) {
        EXPECT_TRUE(dll_.qbx_set_defpackmethod(doc, QBX_PACK_NONE));
        ASSERT_LE(0, dll_.qbx_import_file(doc, "\\Organizer\\data\\0001\\_~_~_notes.rtf",
                                          body.toUtf8().constData()));
        ASSERT_LE(0,
                  dll_.qbx_folder_encrypt(dll_.qbx_get_folder(doc, "\\Organizer\\data\\0001\\", 0),
                                          "branch-pw", 1, 8));
    });
    ASSERT_FALSE(Holds(Readable(FileBytes(path)), note));
    // The outline takes the focus and enters its first item, the branch.
    prompt_->AnswerPassword(QStringLiteral("branch-pw"));
    Start(path);
    SelectFirst();
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::Password).size());
    ASSERT_TRUE(Errors().empty());

    const QString exported = Path(QStringLiteral("exported.qmf"));
    prompt_->AnswerSaveFile(exported);
    AnswerSetPwd(QStringLiteral("export-pw"), QStringLiteral("export-pw")); // the box as it opens
    Trigger("Menu_ExportTreeBranch");
    EXPECT_EQ(1, shownEncrypt_);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Message).empty());
    EXPECT_FALSE(Holds(Readable(FileBytes(exported)), note));

    // Unticked: the question; No stops before the branch's contents.
    const QString refused = Path(QStringLiteral("refused.qmf"));
    prompt_->AnswerSaveFile(refused);
    AnswerSetPwd(std::nullopt, {}, false);
    prompt_->AnswerMessage(TMsgResult::No);
    Trigger("Menu_ExportTreeBranch");
    auto messages = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(2u, messages.size());
    EXPECT_TRUE(messages[0].Text.contains(QStringLiteral("in clear")))
        << messages[0].Text.toStdString();
    EXPECT_TRUE(messages[1].Text.contains(QStringLiteral("Stopped by the user")))
        << messages[1].Text.toStdString();
    EXPECT_FALSE(Holds(Readable(FileBytes(refused)), note));
    // Yes writes it in clear, as asked.
    const QString clear = Path(QStringLiteral("clear.qmf"));
    prompt_->AnswerSaveFile(clear);
    AnswerSetPwd(std::nullopt, {}, false);
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_ExportTreeBranch");
    {
        // Readable without any password.
        QBX_DOC c = dll_.qbx_open(clear.toUtf8().constData(), 1, nullptr);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(0, dll_.qbx_isencrypted(c));
        const QString back = Path(QStringLiteral("back.txt"));
        EXPECT_EQ(note.size(), dll_.qbx_export_file(c, "\\Organizer\\data\\0001\\_~_~_notes.rtf",
                                                    back.toUtf8().constData()));
        EXPECT_TRUE(dll_.qbx_close(c));
        EXPECT_EQ(note, FileBytes(back));
    }

    // "Save a copy" copying the outline asks the same.
    form_->Options().DataSafe.FastMirror = false;
    const QString copy = Path(QStringLiteral("copy.qmf"));
    prompt_->AnswerSaveFile(copy);
    AnswerSetPwd(QStringLiteral("copy-pw"), QStringLiteral("copy-pw"));
    Trigger("Menu_SaveMirror");
    EXPECT_EQ(1, shownEncrypt_);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Holds(Readable(FileBytes(copy)), note));

    // Both encrypted documents open with their passwords and hold the note.
    for (const auto &[file, pw] : {std::pair{exported, QStringLiteral("export-pw")},
                                   std::pair{copy, QStringLiteral("copy-pw")}}) {
        SCOPED_TRACE(file.toStdString());
        prompt_->Clear();
        prompt_->AnswerPassword(pw);
        Reopen(file);
        ASSERT_EQ(1, dll_.qbx_isencrypted(form_->Session().Handle()));
        SelectFirst();
        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(form_->Editor().Editor()->toPlainText().contains(QString::fromLatin1(note)));
    }
    ExpectSecretNowhere(QStringLiteral("export-pw"));
    ExpectSecretNowhere(QStringLiteral("copy-pw"));
}

// Lock, a wrong and a right unlock password, each state surviving save and reopen.
TEST_F(ProtectionTest, LockAndUnlockSurviveSavingAndReopening) {
    const QString path = MakeDoc(QStringLiteral("doc.qmf"));
    Start(path);
    SelectFirst();
    EXPECT_FALSE(form_->Editor().Editor()->isReadOnly());
    const QString secret = QStringLiteral("l0ck-me-up");
    AnswerSetPwd(secret, secret);
    Trigger("Menu_LockFile");
    EXPECT_EQ(QStringLiteral("Locking Document"),
              prompt_->RecordsOf(TPromptKind::Dialog).back().Caption);
    EXPECT_TRUE(form_->Session().IsLocked());
    EXPECT_TRUE(form_->Editor().Editor()->isReadOnly());
    // The editor's hint says the note is viewed, as for a read-only document.
    const QString viewing = QStringLiteral("The default text file you're viewing");
    const QString editing = QStringLiteral("The default text file you're editing");
    EXPECT_EQ(viewing, form_->Editor().Editor()->statusTip());
    form_->IdleUpdate();
    EXPECT_FALSE(form_->Command(QStringLiteral("Menu_LockFile"))->isEnabled());

    // The lock was saved with it: nothing to ask on closing.
    Reopen(path);
    ASSERT_TRUE(form_->Session().IsLocked());
    SelectFirst();
    EXPECT_TRUE(form_->Editor().Editor()->isReadOnly());
    EXPECT_EQ(viewing, form_->Editor().Editor()->statusTip());

    prompt_->AnswerPassword(QStringLiteral("not-the-one"));
    Trigger("Menu_UnlockFile");
    auto asked = prompt_->RecordsOf(TPromptKind::Password);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(QStringLiteral("Enter your password"), asked[0].Caption);
    EXPECT_EQ(QStringLiteral("Unlock document:"), asked[0].Text);
    EXPECT_EQ(path, asked[0].Object);
    ASSERT_EQ(1u, Errors().size());
    EXPECT_EQ("TStructStorage.IncorrectUnlockPasswd", Errors()[0].Error.Id);
    EXPECT_TRUE(form_->Session().IsLocked());

    prompt_->AnswerPassword(secret);
    Trigger("Menu_UnlockFile");
    EXPECT_FALSE(form_->Session().IsLocked());
    EXPECT_FALSE(form_->Editor().Editor()->isReadOnly());
    EXPECT_EQ(editing, form_->Editor().Editor()->statusTip());
    EXPECT_EQ(1u, Errors().size());
    Trigger("Menu_SaveDoc");
    Reopen(path);
    EXPECT_FALSE(form_->Session().IsLocked());
    ExpectSecretNowhere(secret);
    ExpectSecretNowhere(QStringLiteral("not-the-one"));
}

// Locking a modified document asks to save first; an empty password is refused.
TEST_F(ProtectionTest, LockingSavesFirstAndRefusesAnEmptyPassword) {
    Start(MakeDoc(QStringLiteral("doc.qmf")));
    SelectFirst();
    // A new item makes the document modified, the condition under which locking has to ask about
    // saving.
    Trigger("Menu_NewSub");
    ASSERT_TRUE(form_->Session().IsModified());

    // No ends the whole command: the password dialog never opens and the change stays unsaved.
    prompt_->AnswerMessage(TMsgResult::No);
    Trigger("Menu_LockFile");
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Dialog).empty());
    EXPECT_TRUE(form_->Session().IsModified());

    prompt_->AnswerMessage(TMsgResult::Yes);
    // With no password set, empty fields leave OK enabled, as the "nothing set, nothing typed" row
    // shows. The refusal can therefore only come after the dialog, as the single error counted
    // below.
    AnswerSetPwd(std::nullopt); // OK on the empty fields
    Trigger("Menu_LockFile");
    auto questions = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(2u, questions.size());
    EXPECT_TRUE(questions[1].Text.startsWith(
        QStringLiteral("This will add password to lock the document as readonly.")));
    // The save comes before the password is checked, so it stands although the lock was then
    // refused.
    EXPECT_FALSE(form_->Session().IsModified());
    ASSERT_EQ(1u, Errors().size());
    EXPECT_FALSE(form_->Session().IsLocked());
}

TEST_F(ProtectionTest, BranchPasswordIsAskedAgainAfterReopening) {
    const QString path = MakeDoc(QStringLiteral("doc.qmf"));
    Start(path);
    SelectFirst();
    // The branch is named by its folder name where the outline shows those.
    form_->Options().TreeView.ShowQbxPath = true;
    prompt_->AnswerDialog([this](QDialog &d) {
        shownObject_ = dynamic_cast<TDlgBox_Set_Pwd &>(d).Edit_Object->text();
        return int(QDialog::Rejected);
    });
    Trigger("Menu_NodePasswd");
    EXPECT_EQ(QStringLiteral("0001"), shownObject_);
    form_->Options().TreeView.ShowQbxPath = false;

    const QString secret = QStringLiteral("branch-secret");
    AnswerSetPwd(secret, secret, false); // a password that only controls access
    Trigger("Menu_NodePasswd");
    EXPECT_EQ(QStringLiteral("A"), shownObject_);
    EXPECT_EQ(0, shownPlaceholder_);
    const auto dialogs = prompt_->RecordsOf(TPromptKind::Dialog);
    ASSERT_EQ(2u, dialogs.size());
    EXPECT_EQ(QStringLiteral("Branch Password"), dialogs[1].Caption);
    QBX_ENTRY a = dll_.qbx_get_folder(form_->Session().Handle(), "\\Organizer\\data\\0001\\", 0);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(0u, dll_.qbx_folder_getpwdhash(a));
    Trigger("Menu_SaveDoc");

    Reopen(path);
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Password).empty());
    prompt_->AnswerPassword(secret);
    SelectFirst();
    auto asked = prompt_->RecordsOf(TPromptKind::Password);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(QStringLiteral("A"), asked[0].Object);
    EXPECT_TRUE(Errors().empty());
    ExpectSecretNowhere(secret);
}

// The library refuses the branch password of a read-only folder: its error
// shows once, after the dialog, and nothing is set. An item whose folder went
// behind the tree's back asks nothing and shows nothing.
TEST_F(ProtectionTest, BranchPasswordShowsARefusalOnceAndStopsSilentlyForAVanishedFolder) {
    Start(MakeDoc(QStringLiteral("doc.qmf"), [this](QBX_DOC doc) {
        QBX_ENTRY a = dll_.qbx_get_folder(doc, "\\Organizer\\data\\0001\\", 0);
        ASSERT_NE(nullptr, a);
        ASSERT_TRUE(dll_.qbx_entry_setattr(a, QBX_ATTR_READONLY));
    }));
    SelectFirst();
    AnswerSetPwd(QStringLiteral("abc"), QStringLiteral("abc"), false);
    Trigger("Menu_NodePasswd");
    ASSERT_EQ(2u, prompt_->Records().size());
    EXPECT_EQ(TPromptKind::Dialog, prompt_->Records()[0].Kind);
    ASSERT_EQ(1u, Errors().size());
    EXPECT_EQ("_TEntryBase.ReadOnlyQBXFile", Errors()[0].Error.Id);
    EXPECT_EQ("Can not modify readonly qbx-file!", Errors()[0].Error.Msg);
    QBX_DOC doc = form_->Session().Handle();
    QBX_ENTRY a = dll_.qbx_get_folder(doc, "\\Organizer\\data\\0001\\", 0);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, dll_.qbx_folder_getpwdhash(a));

    prompt_->Clear();
    form_->Outline().Tree()->setCurrentItem(form_->Outline().Tree()->topLevelItem(1));
    Settle();
    ASSERT_TRUE(dll_.qbx_rename(doc, "\\Organizer\\data\\0002", "0009"));
    Trigger("Menu_NodePasswd");
    EXPECT_TRUE(prompt_->Records().empty());
    QBX_ENTRY moved = dll_.qbx_get_folder(doc, "\\Organizer\\data\\0009\\", 0);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(0u, dll_.qbx_folder_getpwdhash(moved));
}

// The recycle bin holds a folder, 0002, and a file, gone.txt in 0001. Emptying it must remove both
// from the container and from the two lists on display, and leave 0001 and kept.txt alone.
TEST_F(ProtectionTest, EmptyingTheRecycleBinPurgesWithPurgeOnSaveOff) {
    const QString body = Path(QStringLiteral("body.txt"));
    WriteFile(body, "body");
    Start(MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC doc) {
        // Marking only flags an entry. It stays in the container, which is why the undelete view
        // below still lists two folders and two files.
        ASSERT_TRUE(dll_.qbx_mark_removed(doc, "\\Organizer\\data\\0002\\"));
        for (const char *f :
             {"\\Organizer\\data\\0001\\kept.txt", "\\Organizer\\data\\0001\\gone.txt"})
            ASSERT_LE(0, dll_.qbx_import_file(doc, f, body.toUtf8().constData()));
        ASSERT_TRUE(dll_.qbx_mark_removed(doc, "\\Organizer\\data\\0001\\gone.txt"));
    }));
    // A precondition: with this option on, a save could have purged the entries, and the command
    // would prove nothing.
    ASSERT_FALSE(form_->Options().DataSafe.PurgeOnSave);
    Trigger("Menu_AdvancedUndelete");
    ASSERT_EQ(2, form_->Outline().Tree()->topLevelItemCount());
    SelectFirst();
    form_->ShowAttachments(true);
    QTreeWidget *attachments = form_->Attachments().List();
    ASSERT_EQ(2, attachments->topLevelItemCount());

    // Cancel leaves both folders in place; the same command is then run again with Yes.
    prompt_->AnswerMessage(TMsgResult::Cancel);
    Trigger("Menu_EmptyRecycleBin");
    EXPECT_EQ(2, form_->Outline().Tree()->topLevelItemCount());
    auto question = prompt_->RecordsOf(TPromptKind::Message).at(0);
    EXPECT_TRUE(question.Text.contains(QStringLiteral("undelete them later,  please click")));
    EXPECT_EQ(TMsgResult::No, question.Default);

    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_EmptyRecycleBin");
    ASSERT_EQ(1, form_->Outline().Tree()->topLevelItemCount());
    // In this view the item is labelled with its folder name 0001 and not with its title A.
    EXPECT_EQ(QStringLiteral("0001"), form_->Outline().Tree()->topLevelItem(0)->text(0));
    // Counts in the container itself, because a tree that merely hid the folder would pass the
    // check above.
    EXPECT_EQ(1, dll_.qbx_get_foldercount(form_->Session().Handle(), kRoot, -1));
    ASSERT_EQ(1, attachments->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("kept.txt"), attachments->topLevelItem(0)->text(0));
    // The purge has already been written out, so the document needs no further save.
    EXPECT_FALSE(form_->Session().IsModified());
    EXPECT_TRUE(Errors().empty());
}

// A locked encrypted branch in the recycle bin is deleted with its contents
// only once it is entered: emptying the bin asks its password first; a wrong
// one shows the error and empties nothing, the right one empties it all.
TEST_F(ProtectionTest, EmptyingTheRecycleBinAsksForTheLockedBranchesInIt) {
    Start(MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC doc) {
        // A deleted encrypted branch, and one below a deleted item.
        ASSERT_NE(nullptr, dll_.qbx_get_folder(doc, "\\Organizer\\data\\0002\\0003\\", 1));
        for (const char *f : {"\\Organizer\\data\\0001\\", "\\Organizer\\data\\0002\\0003\\"})
            ASSERT_LE(0, dll_.qbx_folder_encrypt(dll_.qbx_get_folder(doc, f, 0), "bin-pw", 1, 8));
        ASSERT_TRUE(dll_.qbx_mark_removed(doc, "\\Organizer\\data\\0001\\"));
        ASSERT_TRUE(dll_.qbx_mark_removed(doc, "\\Organizer\\data\\0002\\"));
        ASSERT_NE(nullptr, dll_.qbx_get_folder(doc, "\\Organizer\\data\\0004\\", 1));
    }));
    QBX_DOC doc = form_->Session().Handle();
    // Deleted items keep their place under a name of the bin.
    ASSERT_EQ(2, dll_.qbx_get_encryptstate(doc, "\\Organizer\\data\\0001.~.1\\"));
    ASSERT_EQ(2, dll_.qbx_get_encryptstate(doc, "\\Organizer\\data\\0002.~.1\\0003\\"));
    prompt_->AnswerMessage(TMsgResult::Yes);
    prompt_->AnswerPassword(QStringLiteral("wrong"));
    Trigger("Menu_EmptyRecycleBin");
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::Password).size());
    ASSERT_EQ(1u, Errors().size());
    EXPECT_EQ("TFolderEntry.IncorrectPasswd", Errors()[0].Error.Id);
    EXPECT_EQ(3, dll_.qbx_get_foldercount(doc, kRoot, -1)); // nothing emptied

    prompt_->Clear();
    prompt_->AnswerMessage(TMsgResult::Yes);
    prompt_->AnswerPassword(QStringLiteral("bin-pw"));
    prompt_->AnswerPassword(QStringLiteral("bin-pw"));
    Trigger("Menu_EmptyRecycleBin");
    EXPECT_EQ(2u, prompt_->RecordsOf(TPromptKind::Password).size());
    EXPECT_TRUE(Errors().empty()) << Errors()[0].Error.Id;
    EXPECT_EQ(1, dll_.qbx_get_foldercount(doc, kRoot, -1));
    EXPECT_EQ(-1, dll_.qbx_get_encryptstate(doc, "\\Organizer\\data\\0001.~.1\\"));
    EXPECT_FALSE(form_->Session().IsModified());
}

TEST_F(ProtectionTest, PropertiesShowTheStatisticsAndTheProtection) {
    Start(MakeDoc(QStringLiteral("doc.qmf")));
    QBX_DOC doc = form_->Session().Handle();
    Trigger("Menu_DocProperty");
    auto shown = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(TMsgIcon::Information, shown[0].Icon);
    EXPECT_EQ(QStringLiteral("BlockCount\t= %1\nTotalSize\t= %2\nFragmentSize\t= %3\n"
                             "StreamSize\t= %4\nOutlineItems\t= 2\nProtected\t= no\n"
                             "Encrypted\t= no\nLocked\t= no\nPacking\t= %5")
                  .arg(dll_.qbx_get_blockcount(doc))
                  .arg(dll_.qbx_get_totalsize(doc))
                  .arg(dll_.qbx_get_fragmentsize(doc))
                  .arg(QFileInfo(form_->Session().Path()).size())
                  .arg(QString::fromUtf8(dll_._get_packname(dll_.qbx_get_defpackmethod(doc))) +
                       (dll_.qbx_get_defpackmethod(doc) == QBX_PACK_NONE
                            ? QString()
                            : QStringLiteral(", level %1").arg(dll_.qbx_get_defpacklevel(doc)))),
              shown[0].Text);
    // The box shows the lines as two columns, so every value lines up
    // whatever the length of its label.
    const QString table = MessageTableHtml(shown[0].Text);
    EXPECT_EQ(9, table.count(QStringLiteral("<tr>")));
    EXPECT_TRUE(table.contains(QStringLiteral(">FragmentSize</td><td>= ")));
    EXPECT_TRUE(MessageTableHtml(QStringLiteral("Plain message.")).isEmpty());
    EXPECT_TRUE(MessageTableHtml(QStringLiteral("a\t= 1\nno tab")).isEmpty());
}

// The compression dialog: which method it selects, and what OK stores.
TEST_F(ProtectionTest, CompressionDialogSelectsOnlyTheMethodItOffers) {
    struct Case {
        const char *Name;
        int Method, Level;
        int Selected; // the method list's selected index
        bool TurnOff; // the user unticks compression
        int NewLevel; // the level the user picks, -1: none
        int StoredMethod, StoredLevel;
    };
    // The list offers ZLIB alone. The library's own method is therefore not found, the index is
    // -1, and OK stores no packing while level 6 stays. In the last row compression is off but
    // ZLIB is preselected, so ticking the box stores ZLIB with the level 3 already there.
    const Case cases[] = {
        {"library's own method", QBX_PACK_LZ_QUORVID, 6, -1, false, -1, QBX_PACK_NONE, 6},
        {"zlib, new level", QBX_PACK_ZLIB, 6, 0, false, 2, QBX_PACK_ZLIB, 2},
        {"zlib turned off", QBX_PACK_ZLIB, 6, 0, true, -1, QBX_PACK_NONE, 6},
        {"off", QBX_PACK_NONE, 3, 0, false, -1, QBX_PACK_ZLIB, 3},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A name of its own for each row, doc0 to doc3, so no row starts from the file of another.
        const QString path = MakeDoc(QStringLiteral("doc%1.qmf").arg(n++), [&](QBX_DOC doc) {
            dll_.qbx_set_defpackmethod(doc, c.Method);
            dll_.qbx_set_defpacklevel(doc, c.Level);
        });
        Start(path);
        // Capturing by reference works here because the callback runs inside the Trigger below,
        // while c is still the current row.
        prompt_->AnswerDialog([&](QDialog &d) {
            auto *dlg = dynamic_cast<TDlgBox_PackDocOptions *>(&d);
            EXPECT_NE(nullptr, dlg);
            if (!dlg) return int(QDialog::Rejected);
            EXPECT_EQ(QStringLiteral("Compression Options"), dlg->windowTitle());
            EXPECT_EQ(1, dlg->ComboBox_PackDocMethod->count());
            EXPECT_EQ(QStringLiteral("ZLIB"), dlg->ComboBox_PackDocMethod->itemText(0));
            EXPECT_EQ(c.Selected, dlg->ComboBox_PackDocMethod->currentIndex());
            // The index in the level list is the level itself, which is why a level can also be
            // picked by setting the index.
            EXPECT_EQ(c.Level, dlg->ComboBox_PackDocLevel->currentIndex());
            EXPECT_EQ(c.Method != QBX_PACK_NONE, dlg->CheckBox_PackDocEnabled->isChecked());
            EXPECT_EQ(c.Method != QBX_PACK_NONE, dlg->ComboBox_PackDocMethod->isEnabled());
            // The user turns compression on where it was off.
            if (c.Method == QBX_PACK_NONE || c.TurnOff) dlg->CheckBox_PackDocEnabled->click();
            EXPECT_EQ(dlg->CheckBox_PackDocEnabled->isChecked(),
                      dlg->ComboBox_PackDocLevel->isEnabled());
            if (c.NewLevel >= 0) dlg->ComboBox_PackDocLevel->setCurrentIndex(c.NewLevel);
            return int(QDialog::Accepted);
        });
        Trigger("Menu_DocPackOptions");
        EXPECT_EQ(c.StoredMethod, dll_.qbx_get_defpackmethod(form_->Session().Handle()));
        EXPECT_EQ(c.StoredLevel, dll_.qbx_get_defpacklevel(form_->Session().Handle()));
        EXPECT_TRUE(Errors().empty());
        // Closes the document before the next row, since Start creates its new window while this
        // one still exists.
        form_->CloseDocument(false);
    }
}

// A copy with the fast mirror is the file itself; without it the outline is
// copied item by item into a new document, which must have an outline to copy.
TEST_F(ProtectionTest, SavingACopyMirrorsOrCopiesTheOutline) {
    const QString source = Path(QStringLiteral("note.txt"));
    WriteFile(source, "a note body");
    const QString path = MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC doc) {
        ASSERT_LE(0, dll_.qbx_import_file(doc, "\\Organizer\\data\\0001\\_~_~_notes.rtf",
                                          source.toUtf8().constData()));
        // Gives B a password so that the item-by-item copy has to ask for it. The fast mirror
        // never enters the folders and asks nothing.
        ASSERT_TRUE(dll_.qbx_set_folderpasswd(doc, "\\Organizer\\data\\0002\\", "folder-pw"));
    });
    Start(path);

    const QString mirror = Path(QStringLiteral("mirror.qmf"));
    prompt_->AnswerSaveFile(mirror);
    Trigger("Menu_SaveMirror");
    const auto asked = prompt_->RecordsOf(TPromptKind::SaveFile);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(QStringLiteral("Save a copy"), asked[0].File.Title);
    EXPECT_EQ(QStringLiteral("quillmark_0"), asked[0].File.FileName);
    QFile a(path), b(mirror);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Compares the whole files byte for byte, which a copy rebuilt from the outline need not pass.
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(mirror, form_->Options().PathHistory.AppFile);

    // A copy over the open document is refused: it would empty it first.
    prompt_->AnswerSaveFile(path);
    Trigger("Menu_SaveMirror");
    EXPECT_EQ(QStringLiteral("A copy cannot replace the open document '") + path + u'\'',
              prompt_->RecordsOf(TPromptKind::Message).back().Text);
    // Opens the document once more to show that the refused copy left the file intact.
    EXPECT_TRUE(form_->OpenDocument(path, false));

    form_->Options().DataSafe.FastMirror = false;
    // A copy that stops half way (the branch's password not given) leaves no file.
    const QString half = Path(QStringLiteral("half.qmf"));
    prompt_->AnswerSaveFile(half);
    prompt_->CancelPassword();
    Trigger("Menu_SaveMirror");
    EXPECT_FALSE(QFileInfo::exists(half));
    // A password prompt that was cancelled stops the copy without being reported as an error.
    EXPECT_TRUE(Errors().empty());

    const QString copy = Path(QStringLiteral("copy.qmf"));
    prompt_->AnswerSaveFile(copy);
    prompt_->AnswerPassword(QStringLiteral("folder-pw")); // entering B to copy it
    Trigger("Menu_SaveMirror");
    // The number in the proposed name grows with each request, even one that was refused or
    // cancelled: 0 for the mirror, 1 for the copy over the open document, 2 for the half copy, 3
    // here.
    EXPECT_EQ(QStringLiteral("quillmark_3"),
              prompt_->RecordsOf(TPromptKind::SaveFile).back().File.FileName);
    QBX_DOC c = dll_.qbx_open(copy.toUtf8().constData(), 1, nullptr);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(QByteArray("A"), QByteArray(dll_.qbx_get_hint(c, "\\Organizer\\data\\0001\\")));
    EXPECT_EQ(QByteArray("B"), QByteArray(dll_.qbx_get_hint(c, "\\Organizer\\data\\0002\\")));
    QBX_ENTRY bFolder = dll_.qbx_get_folder(c, "\\Organizer\\data\\0002\\", 0);
    ASSERT_NE(nullptr, bFolder);
    EXPECT_EQ(0u, dll_.qbx_folder_getpwdhash(bFolder)); // folder passwords stay behind
    const QString back = Path(QStringLiteral("back.txt"));
    // "a note body" is 11 bytes long, so the attachment came over in full and can be exported from
    // the copy.
    EXPECT_EQ(11, dll_.qbx_export_file(c, "\\Organizer\\data\\0001\\_~_~_notes.rtf",
                                       back.toUtf8().constData()));
    EXPECT_TRUE(dll_.qbx_close(c));
    EXPECT_TRUE(Errors().empty());

    // A document without an outline: nothing written and nothing said.
    const QString bare = Path(QStringLiteral("bare.qmf"));
    WriteFile(bare, QByteArray());
    QBX_DOC d = dll_.qbx_open(bare.toUtf8().constData(), 0, nullptr);
    ASSERT_TRUE(d && dll_.qbx_save(d) && dll_.qbx_close(d));
    Reopen(bare);
    // The refusal further up is already among the messages, so silence is checked against this
    // count and not against zero.
    const size_t messages = prompt_->RecordsOf(TPromptKind::Message).size();
    const QString none = Path(QStringLiteral("none.qmf"));
    prompt_->AnswerSaveFile(none);
    Trigger("Menu_SaveMirror");
    EXPECT_FALSE(QFileInfo::exists(none));
    EXPECT_EQ(messages, prompt_->RecordsOf(TPromptKind::Message).size());
    EXPECT_TRUE(Errors().empty());
}

// Optimizing asks first, saying whether a backup is made, shows its progress
// while the window goes on handling events, and leaves a document that opens.
TEST_F(ProtectionTest, OptimizingAsksBacksUpShowsProgressAndKeepsTheDocument) {
    const QString body = Path(QStringLiteral("body.bin"));
    // Six files of 20000 bytes each give blocks large enough for the gaps left by deletion to show
    // in the file size.
    WriteFile(body, QByteArray(20000, 'x'));
    const QString path = MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC doc) {
        // Packing is turned off because a run of equal bytes would shrink to almost nothing and
        // leave hardly any gap to reclaim.
        dll_.qbx_set_defpackmethod(doc, QBX_PACK_NONE);
        for (int i = 0; i < 6; ++i) {
            const std::string file = "\\Organizer\\data\\0001\\f" + std::to_string(i);
            ASSERT_LE(0, dll_.qbx_import_file(doc, file.c_str(), body.toUtf8().constData()));
        }
        // Saved before deleting, so the six files already have their places in the container.
        // Removing f0, f2 and f4 then leaves gaps between f1, f3 and f5.
        ASSERT_TRUE(dll_.qbx_save(doc));
        for (int i = 0; i < 6; i += 2) {
            const std::string file = "\\Organizer\\data\\0001\\f" + std::to_string(i);
            ASSERT_TRUE(dll_.qbx_mark_removed(doc, file.c_str()));
        }
        // Marking alone keeps the data; the purge is what frees it and produces the fragments
        // checked below.
        ASSERT_TRUE(dll_.qbx_purge(doc, 1));
    });
    Start(path);
    QBX_DOC doc = form_->Session().Handle();
    ASSERT_GT(dll_.qbx_get_fragmentsize(doc), 0);

    // The backup is refused (its name is taken by a folder): nothing is optimized.
    const QString bak = Path(QStringLiteral("doc.bak"));
    QFile::remove(bak); // the backup made on opening
    // The subfolder keeps doc.bak from being an empty directory, which could simply be removed to
    // make way for the backup.
    ASSERT_TRUE(QDir().mkpath(bak + QStringLiteral("/keep")));
    const qint64 before = QFileInfo(path).size();
    // One answer for two messages: it goes to the question, and the second record is the notice
    // that the backup failed.
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_OptimizeForSize");
    auto messages = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(QStringLiteral("This will optimize file size, after backuping the document.\n\n"
                             "The backup keeps what was deleted, the recycle bin included, "
                             "until you delete it.\n\nDo you want to continue ?"),
              messages[0].Text);
    EXPECT_EQ(TMsgResult::No, messages[0].Default);
    EXPECT_TRUE(messages[1].Text.startsWith(QStringLiteral("Fails to rename the backup file")));
    EXPECT_EQ(before, QFileInfo(path).size());
    EXPECT_GT(dll_.qbx_get_fragmentsize(doc), 0);
    // Clears the blocking folder and the ~tz* files in the test directory, so that the check for a
    // missing backup further down starts from a clean state.
    QDir(bak).removeRecursively();
    for (const QString &f : QDir(dir_.path()).entryList({QStringLiteral("~tz*")}))
        QFile::remove(dir_.filePath(f));

    // Without a backup the question says so. What is not saved yet is saved first.
    form_->Options().DataSafe.BackupOnOptimize = false;
    SelectFirst();
    // An unsaved item, so that the run also has to save. The folder count at the end shows that
    // the item reached the file.
    Trigger("Menu_NewSub");
    ASSERT_TRUE(form_->Session().IsModified());
    QStringList progress;
    QTimer sampler;
    // With an interval of 0 the timer fires whenever events are handled, so it can only take
    // samples during the run if optimizing lets the loop turn. Repeated texts are stored once.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (progress.isEmpty() || progress.back() != form_->HintLine())
            progress << form_->HintLine();
    });
    sampler.start(0);
    prompt_->AnswerMessage(TMsgResult::Yes);
    Trigger("Menu_OptimizeForSize");
    sampler.stop();
    messages = prompt_->RecordsOf(TPromptKind::Message);
    // Two messages from the failed attempt and one question now.
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ(QStringLiteral("This will optimize file size, and ** No backup ** !!!\n\n"
                             "Do you want to continue ?"),
              messages[2].Text);
    EXPECT_FALSE(QFileInfo::exists(bak));
    // One matching sample is enough, since it depends on timing which of the progress texts the
    // timer catches.
    EXPECT_TRUE(progress
                    .filter(QRegularExpression(QStringLiteral(
                        "^\\s*Optimizing block\\[ \\d+ / \\d+ / \\d+ \\] \\.\\.\\.$")))
                    .size() > 0)
        << progress.join(u'|').toStdString();
    // Smaller than before although an item was added, so the space of the deleted files was really
    // given back.
    EXPECT_LT(QFileInfo(path).size(), before);
    EXPECT_FALSE(form_->Session().IsModified());
    EXPECT_TRUE(Errors().empty());

    form_->CloseDocument(false);
    QBX_DOC again = dll_.qbx_open(path.toUtf8().constData(), 1, nullptr);
    ASSERT_NE(nullptr, again);
    const QString out = Path(QStringLiteral("out.bin"));
    // f5 is one of the three files kept, and its full 20000 bytes must still be readable after
    // blocks were moved.
    EXPECT_EQ(20000,
              dll_.qbx_export_file(again, "\\Organizer\\data\\0001\\f5", out.toUtf8().constData()));
    // The single subfolder of A is the item added just before optimizing.
    EXPECT_EQ(1, dll_.qbx_get_foldercount(again, "\\Organizer\\data\\0001\\", -1));
    EXPECT_TRUE(dll_.qbx_close(again));
}
