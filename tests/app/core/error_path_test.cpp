// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers' error path: a checked look-up raises the library's error
// record, the command guard shows it once in the library error dialog, and a
// cancelled password prompt ends the command with nothing shown.
#include "app_test_support.h"

#include "app_exception.h"

using qmapptest::AppTest;

namespace {

const QString kOpen = QStringLiteral("\\Organizer\\data\\0001\\");
const QString kProtected = QStringLiteral("\\Organizer\\data\\0002\\");

} // namespace

class ErrorPathTest : public AppTest {
  protected:
    void TearDown() override {
        EXPECT_EQ(0, prompt_->Unanswered());
        EXPECT_EQ(0u, prompt_->Pending());
        EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ExceptionBox).empty());
        form_.reset();
    }

    // A document with the items 0001 and 0002, the second behind the folder
    // password "pw", open in the window.
    void Start() {
        const QString path = Path(QStringLiteral("doc.qmf"));
        MakeDocument(dll_, path, {"0001\\", "0002\\"});
        QBX_DOC doc = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, doc);
        ASSERT_TRUE(dll_.qbx_set_folderpasswd(doc, kProtected.toUtf8().constData(), "pw"));
        ASSERT_TRUE(dll_.qbx_save(doc));
        ASSERT_TRUE(dll_.qbx_close(doc));
        form_ = StartSecondTime({path});
        ASSERT_TRUE(form_->Session().IsOpen());
    }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    std::unique_ptr<TMainForm> form_;
};

TEST_F(ErrorPathTest, CheckedLookUpRaisesTheLibrarysRecordAndNothingForACancel) {
    Start();
    const TDocumentSession &s = form_->Session();
    prompt_->AnswerPassword(QStringLiteral("wrong"));
    try {
        s.FolderOrRaise(kProtected);
        ADD_FAILURE() << "a wrong password raised nothing";
    } catch (const ELibraryError &e) {
        // The record as the library left it, nothing of the program's own.
        const TLibraryError now = form_->Dll().LastError();
        EXPECT_EQ("TFolderEntry.IncorrectPasswd", e.Record().Id);
        EXPECT_EQ("Incorrect folder password !", e.Record().Msg);
        EXPECT_STREQ("Incorrect folder password !", e.what());
        EXPECT_EQ(now.Where, e.Record().Where);
        EXPECT_EQ(now.Parameters, e.Record().Parameters);
        EXPECT_EQ(now.Comments, e.Record().Comments);
        EXPECT_FALSE(e.Record().Where.empty());
    }
    // A cancelled prompt leaves a record without a message.
    prompt_->CancelPassword();
    EXPECT_THROW(s.FolderOrRaise(kProtected), ESilentAbort);
    // So does a path that is not there: the library records nothing for it.
    EXPECT_THROW(s.FolderOrRaise(kOpen + QStringLiteral("0009\\")), ESilentAbort);
    EXPECT_THROW(s.FileOrRaise(kOpen + QStringLiteral("none.txt")), ESilentAbort);
    EXPECT_EQ(2u, prompt_->RecordsOf(TPromptKind::Password).size());

    prompt_->AnswerPassword(QStringLiteral("pw"));
    QBX_ENTRY folder = s.FolderOrRaise(kProtected);
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(folder, form_->Dll().qbx_get_folder(s.Handle(), kProtected.toUtf8().constData(), 0));
    QBX_ENTRY made = s.FileOrRaise(kProtected + QStringLiteral("made.txt"), true);
    EXPECT_EQ(made, form_->Dll().qbx_folder_getfile(folder, "made.txt", 0));
    ASSERT_NE(nullptr, made);
    // Raising shows nothing by itself: that is the guard's.
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::ErrorDialog).empty());
}

TEST_F(ErrorPathTest, TheGuardShowsARaisedRecordOnceAndASilentOneNotAtAll) {
    form_ = StartSecondTime();
    const TLibraryError record{"TFolderEntry.IncorrectPasswd", "Incorrect folder password !",
                               "TFolderEntry::_CheckPasswd()", "FolderPath = x",
                               "The password is case sensitive."};
    bool after = false;
    form_->Guarded([&] {
        RaiseLibraryError(record);
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(1u, prompt_->Records().size());
    const TPromptRecord &shown = prompt_->Records()[0];
    ASSERT_EQ(TPromptKind::ErrorDialog, shown.Kind);
    EXPECT_EQ(record.Id, shown.Error.Id);
    EXPECT_EQ(record.Msg, shown.Error.Msg);
    EXPECT_EQ(record.Where, shown.Error.Where);
    EXPECT_EQ(record.Parameters, shown.Error.Parameters);
    EXPECT_EQ(record.Comments, shown.Error.Comments);

    prompt_->Clear();
    after = false;
    form_->Guarded([&] {
        RaiseLibraryError({});
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_TRUE(prompt_->Records().empty());
}
