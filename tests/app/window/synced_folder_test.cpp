// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A document in a synced folder: replaced by rename (as sync tools do) or
// changed in place by another program while open, a save asks, writes the
// user's version to a conflict copy and leaves the other document byte for
// byte as it is; reload asks about unsaved changes first; a deleted document
// is saved where the user says; activation offers to reload.
#include "app_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

#include "doc_names.h"
#include "set_pwd_dialog.h"

using qmapptest::AppTest;

namespace {

const QString kAlpha = QStringLiteral("\\Organizer\\data\\0a3f\\");
const QString kNote = QStringLiteral("_~_~_notes.rtf");
const QString kConflictQuestion = QStringLiteral(
    "The document was changed outside Quillmark (by another program or a sync tool). Save your "
    "version as a copy beside it, or reload the changed document?");

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class SyncedFolderTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        doc_ = Path(QStringLiteral("notes.qmf"));
        other_ = Path(QStringLiteral("incoming.qmf"));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
        // The other machine's version: other items.
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, other_, {"0c00", "0d00", "0e00"}));
        otherBytes_ = ReadAll(other_);
        form_ = StartSecondTime();
        form_->Options().DataSafe.BackupOnOpen = false;
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
        form_->LocatePath(kAlpha);
        ASSERT_NE(nullptr, form_->Outline().CurrentItem());
        QTextEdit *ed = form_->Editor().Editor();
        ed->moveCursor(QTextCursor::End);
        ed->insertPlainText(QStringLiteral("my change"));
        ASSERT_TRUE(form_->Session().IsModified());
    }

    QStringList ConflictCopies() const {
        QStringList out;
        for (const QString &n : QDir(dir_.path()).entryList({QStringLiteral("notes (conflict*")}))
            out << Path(n);
        return out;
    }
    QByteArray Cat(const QString &doc, const QString &path) const {
        QProcess qbx;
        qbx.start(QStringLiteral(QM_TEST_QBX_TOOL), {QStringLiteral("cat"), doc, path});
        EXPECT_TRUE(qbx.waitForFinished(30000));
        return qbx.readAllStandardOutput();
    }
    int Items() const { return form_->Outline().Tree()->topLevelItemCount(); }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    std::unique_ptr<TMainForm> form_;
    QString doc_, other_;
    QByteArray otherBytes_;
};

// Replaced by rename, or written over in place by another program: the save
// asks, Yes writes the whole document with the change to
// "<name> (conflict <date> <host>).qmf" and the other document stays as it was.
TEST_F(SyncedFolderTest, ChangedOnDiskTheSaveAsksAndWritesAConflictCopy) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by rename");
        if (inPlace) {
            // Another program writes the other version into the same file.
            QProcess cat;
            cat.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("cat \"$0\" > \"$1\""), other_, doc_});
            ASSERT_TRUE(cat.waitForFinished(10000));
            ASSERT_EQ(0, cat.exitCode());
        } else {
            ASSERT_EQ(0, std::rename(QFile::encodeName(other_).constData(),
                                     QFile::encodeName(doc_).constData()));
        }
        ASSERT_EQ(otherBytes_, ReadAll(doc_));
        prompt_->Clear();
        prompt_->AnswerMessage(TMsgResult::Yes); // the copy
        EXPECT_TRUE(form_->SaveDocument());
        EXPECT_EQ(0u, prompt_->Pending());
        const auto asked = prompt_->RecordsOf(TPromptKind::Message);
        ASSERT_EQ(2u, asked.size());
        EXPECT_TRUE(asked[0].Text.startsWith(kConflictQuestion)) << asked[0].Text.toStdString();
        EXPECT_EQ(otherBytes_, ReadAll(doc_));
        const QStringList copies = ConflictCopies();
        ASSERT_EQ(1u, copies.size());
        const QString name = QFileInfo(copies[0]).fileName();
        EXPECT_EQ(QStringLiteral("notes (conflict ") + QDate::currentDate().toString(Qt::ISODate) +
                      u' ' + QSysInfo::machineHostName() + QStringLiteral(").qmf"),
                  name);
        EXPECT_TRUE(asked[1].Text.contains(name)) << asked[1].Text.toStdString();
        // The copy is open now, holding the whole document with the change.
        EXPECT_EQ(copies[0], form_->Session().Path());
        EXPECT_EQ(2, Items());
        EXPECT_FALSE(form_->Session().IsModified());
        ASSERT_TRUE(form_->CloseDocument(false));
        EXPECT_TRUE(Cat(copies[0], kAlpha + kNote).contains("my change"));
        EXPECT_EQ(otherBytes_, ReadAll(doc_));

        // Again for the next case: the first document, changed, open.
        QFile::remove(copies[0]);
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, other_, {"0c00", "0d00", "0e00"}));
        otherBytes_ = ReadAll(other_);
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
        form_->LocatePath(kAlpha);
        form_->Editor().Editor()->insertPlainText(QStringLiteral("my change"));
    }
}

// The conflict copy of a document whose contents are encrypted (the whole
// document, or the branch being edited) is written encrypted, with a password
// asked for it with the box ticked; the copy then opens with that password and
// holds the change, and nothing of the change is readable in its file.
TEST_F(SyncedFolderTest, AConflictCopyOfEncryptedContentsIsEncrypted) {
    for (const bool wholeDocument : {true, false}) {
        SCOPED_TRACE(wholeDocument ? "encrypted document" : "encrypted branch");
        QBX_DOC d = form_->Session().Handle();
        if (wholeDocument)
            ASSERT_GE(form_->Dll().qbx_encrypt(d, "doc-pw", 1, 8), 0);
        else
            ASSERT_GE(form_->Dll().qbx_folder_encrypt(form_->Dll().qbx_get_folder(d, U8(kAlpha), 0),
                                                      "branch-pw", 1, 8),
                      0);
        form_->Editor().Editor()->insertPlainText(QStringLiteral(" SECRET-CHANGE-2024"));
        ASSERT_EQ(0, std::rename(QFile::encodeName(other_).constData(),
                                 QFile::encodeName(doc_).constData()));
        prompt_->Clear();
        prompt_->AnswerMessage(TMsgResult::Yes); // the copy
        bool ticked = false;
        prompt_->AnswerDialog([&](QDialog &dialog) {
            auto &dlg = dynamic_cast<TDlgBox_Set_Pwd &>(dialog);
            ticked = dlg.Check_Encrypt && dlg.Check_Encrypt->isChecked();
            dlg.Edit_Pwd->setText(QStringLiteral("copy-pw"));
            dlg.Edit_PwdAgain->setText(QStringLiteral("copy-pw"));
            dlg.accept();
            return dlg.result();
        });
        prompt_->AnswerPassword(QStringLiteral("copy-pw")); // the copy opens
        EXPECT_TRUE(form_->SaveDocument());
        EXPECT_EQ(0u, prompt_->Pending());
        EXPECT_TRUE(ticked);
        EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ErrorDialog).empty());
        const QStringList copies = ConflictCopies();
        ASSERT_EQ(1u, copies.size());
        EXPECT_EQ(copies[0], form_->Session().Path());
        EXPECT_EQ(1, form_->Dll().qbx_isencrypted(form_->Session().Handle()));
        EXPECT_FALSE(
            qmapptest::Holds(qmapptest::Readable(ReadAll(copies[0])), "SECRET-CHANGE-2024"));
        EXPECT_FALSE(qmapptest::Holds(qmapptest::Readable(ReadAll(copies[0])), "my change"));
        form_->LocatePath(kAlpha);
        EXPECT_TRUE(form_->Editor().Editor()->toPlainText().contains(
            QStringLiteral("my change SECRET-CHANGE-2024")))
            << form_->Editor().Editor()->toPlainText().toStdString();
        EXPECT_EQ(otherBytes_, ReadAll(doc_));
        ASSERT_TRUE(form_->CloseDocument(false));

        // Again for the next case: the first document, changed, open.
        QFile::remove(copies[0]);
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, other_, {"0c00", "0d00", "0e00"}));
        otherBytes_ = ReadAll(other_);
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
        form_->LocatePath(kAlpha);
        form_->Editor().Editor()->moveCursor(QTextCursor::End);
        form_->Editor().Editor()->insertPlainText(QStringLiteral("my change"));
    }
}

// No reloads the changed document, but only after the unsaved changes were
// agreed to go; refusing that keeps everything as it is.
TEST_F(SyncedFolderTest, ReloadAsksAboutTheUnsavedChangesFirst) {
    ASSERT_EQ(
        0, std::rename(QFile::encodeName(other_).constData(), QFile::encodeName(doc_).constData()));
    prompt_->AnswerMessage(TMsgResult::No); // reload
    prompt_->AnswerMessage(TMsgResult::No); // but keep my changes
    EXPECT_FALSE(form_->SaveDocument());
    EXPECT_TRUE(form_->Session().IsModified());
    EXPECT_EQ(2, Items());
    EXPECT_TRUE(ConflictCopies().isEmpty());
    EXPECT_EQ(otherBytes_, ReadAll(doc_));

    prompt_->Clear();
    prompt_->AnswerMessage(TMsgResult::No);  // reload
    prompt_->AnswerMessage(TMsgResult::Yes); // and let the changes go
    EXPECT_FALSE(form_->SaveDocument());
    const auto asked = prompt_->RecordsOf(TPromptKind::Message);
    ASSERT_EQ(2u, asked.size());
    EXPECT_TRUE(asked[1].Text.contains(QStringLiteral("unsaved changes")));
    EXPECT_EQ(3, Items()); // the other version
    EXPECT_FALSE(form_->Session().IsModified());
    EXPECT_EQ(otherBytes_, ReadAll(doc_));
    EXPECT_TRUE(ConflictCopies().isEmpty());
}

// Deleted while open: the save asks where, and the whole document goes there.
TEST_F(SyncedFolderTest, ADeletedDocumentIsSavedWhereTheUserSays) {
    ASSERT_TRUE(QFile::remove(doc_));
    const QString target = Path(QStringLiteral("kept.qmf"));
    prompt_->AnswerSaveFile(target);
    EXPECT_TRUE(form_->SaveDocument());
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::SaveFile).size());
    EXPECT_FALSE(QFileInfo::exists(doc_));
    EXPECT_EQ(target, form_->Session().Path());
    EXPECT_EQ(2, Items());
    ASSERT_TRUE(form_->CloseDocument(false));
    EXPECT_TRUE(Cat(target, kAlpha + kNote).contains("my change"));
}

// Saved and then changed by another program: activating the window offers
// to reload it, once per change; a document the program saved itself is not
// taken for a changed one.
TEST_F(SyncedFolderTest, ActivationOffersToReloadAnUnchangedDocument) {
    ASSERT_TRUE(form_->SaveDocument());
    QEvent activate(QEvent::ActivationChange);
    form_->show();
    form_->activateWindow();
    QApplication::setActiveWindow(form_.get());
    prompt_->Clear();
    QCoreApplication::sendEvent(form_.get(), &activate);
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompt_->Records().empty());

    ASSERT_EQ(
        0, std::rename(QFile::encodeName(other_).constData(), QFile::encodeName(doc_).constData()));
    prompt_->AnswerMessage(TMsgResult::No);
    QCoreApplication::sendEvent(form_.get(), &activate);
    QCoreApplication::processEvents();
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::Message).size());
    EXPECT_TRUE(prompt_->Records()[0].Text.contains(QStringLiteral("Reload")));
    EXPECT_EQ(2, Items());
    // Declined: not asked again for the same change.
    QCoreApplication::sendEvent(form_.get(), &activate);
    QCoreApplication::processEvents();
    EXPECT_EQ(1u, prompt_->Records().size());
    // And the save still refuses to write over it.
    prompt_->AnswerMessage(TMsgResult::Cancel);
    EXPECT_FALSE(form_->SaveDocument());
    EXPECT_EQ(otherBytes_, ReadAll(doc_));
}

// Locking and optimizing write the file at once: on a file changed on disk
// they ask the same question first and, cancelled, write nothing.
TEST_F(SyncedFolderTest, LockAndOptimizeCheckTheFileFirst) {
    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_EQ(
        0, std::rename(QFile::encodeName(other_).constData(), QFile::encodeName(doc_).constData()));
    for (const char *command : {"Menu_LockFile", "Menu_OptimizeForSize"}) {
        SCOPED_TRACE(command);
        prompt_->Clear();
        if (QLatin1String(command) == QLatin1String("Menu_OptimizeForSize"))
            prompt_->AnswerMessage(TMsgResult::Yes); // optimize: continue
        prompt_->AnswerMessage(TMsgResult::Cancel);  // the changed file: neither
        TriggerEnabled(*form_, command);
        const auto asked = prompt_->RecordsOf(TPromptKind::Message);
        ASSERT_FALSE(asked.empty());
        EXPECT_TRUE(asked.back().Text.startsWith(kConflictQuestion))
            << asked.back().Text.toStdString();
        EXPECT_EQ(0u, prompt_->Pending());
        EXPECT_EQ(asked.size(), prompt_->Records().size()); // no password was asked
        EXPECT_EQ(otherBytes_, ReadAll(doc_));
        EXPECT_FALSE(form_->Session().IsLocked());
    }
}
