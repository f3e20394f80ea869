// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Binding the library at run time: loading, the exports, the version check,
// the scoped second document and the password callback's guard.
#include "app_test_support.h"

#include "app_exception.h"
#include "my_exception.h"
#include "passwd_callback.h"

using qmapptest::AppTest;

namespace {

// Gives the what() text of the std::exception the action raises. An action that returns normally
// yields "(nothing raised)", so a missing exception shows up as a plain text mismatch in
// EXPECT_EQ.
std::string RaisedText(const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Answers password requests through a scripted prompt, as the window does.
class PromptHost : public TPasswordHost {
  public:
    // Keeps a reference to the prompt, which must outlive the host, and registers itself as the
    // one host that QbxCallbacks asks.
    explicit PromptHost(TPromptService &prompt) : prompt_(prompt) {
        QbxCallbacks::SetPasswordHost(this);
    }
    // Clears the registration before the object goes, so that a later request cannot reach a
    // destroyed host.
    ~PromptHost() override { QbxCallbacks::SetPasswordHost(nullptr); }
    void BringToFront() override { ++fronted; }
    bool AskPassword(const QString &object, QString &password) override {
        return prompt_.AskPassword(QStringLiteral("Enter your password"), QString(), object,
                                   password);
    }
    // Counts the requests that brought the window forward. The nested-request test expects 2 for
    // three requests, as the refused one never gets here.
    int fronted = 0;

  private:
    TPromptService &prompt_;
};

} // namespace

TEST(QbxBinding, TheBuiltLibraryResolvesEveryExport) {
    TQBX_DllWrapper dll(QM_TEST_LIBQBX);
    EXPECT_TRUE(dll.MissingExports().empty());
    EXPECT_GE(dll._get_version(), kRequiredQbxVersion);
    EXPECT_NO_THROW(dll.CheckVersion());
    // Pins the names at positions 0 and 80 of the table; a name inserted or dropped between them
    // shifts the second.
    EXPECT_STREQ("_get_version", TQBX_DllWrapper::ExportNames[0]);
    EXPECT_STREQ("qbx_file_getpacklevel", TQBX_DllWrapper::ExportNames[80]);
    // The resolved entry is the library's own export.
    EXPECT_EQ(dll.GetProcAddress("qbx_open"), reinterpret_cast<void *>(dll.qbx_open));
    EXPECT_EQ(nullptr, dll.GetProcAddress("qbx_no_such_export"));
}

TEST(QbxBinding, AMissingLibraryGivesTheLoadingFailure) {
    EXPECT_EQ("Fails to load '/nonexistent/libqbx.so'",
              RaisedText([] { TQBX_DllWrapper dll("/nonexistent/libqbx.so"); }));
    EXPECT_EQ("Fails to load 'libqbx-not-installed.so'",
              RaisedText([] { TQBX_DllWrapper dll("libqbx-not-installed.so"); }));
    // RaisedText() sees any std::exception, so the exact type is checked apart from the text.
    EXPECT_THROW(TQBX_DllWrapper("/nonexistent/libqbx.so"), EAppException);
}

// Constructing the wrapper on an old library succeeds; the refusal comes from CheckVersion().
TEST(QbxBinding, AnOldLibraryFailsTheVersionCheck) {
    TQBX_DllWrapper dll(QM_TEST_OLDQBX);
    ASSERT_NE(nullptr, dll._get_version);
    EXPECT_EQ(0x20001, dll._get_version());
    EXPECT_EQ("A later version of 'libqbx.so' required.", RaisedText([&] { dll.CheckVersion(); }));
}

TEST(QbxBinding, ALibraryWithoutItsExportsIsRefusedBeforeAnyCall) {
    TQBX_DllWrapper dll(QM_TEST_BAREQBX);
    EXPECT_EQ(0x20002, dll._get_version());
    std::vector<std::string> missing = dll.MissingExports();
    EXPECT_EQ(size_t(TQBX_DllWrapper::ExportCount - 1), missing.size()); // all but _get_version
    // Entry 0 of the name table, _get_version, resolves in this library, so the list of missing
    // names starts with another one.
    EXPECT_EQ("_get_copyright", missing.front());
    EXPECT_EQ(std::string("Fails to load '") + QM_TEST_BAREQBX + "'",
              RaisedText([&] { dll.CheckVersion(); }));
    // Reading the error record of such a library must not call a null entry.
    EXPECT_TRUE(dll.LastError().Msg.empty());
}

class DocWrapperTest : public AppTest {};

TEST_F(DocWrapperTest, AFailedOpenRaisesTheRecordWithThePath) {
    TQBX_DllWrapper dll(QM_TEST_LIBQBX);
    // The folder does not exist, so the path cannot be opened, nor a file created there.
    const std::string path = Path("no/such/folder/doc.qmf").toStdString();
    try {
        TQBX_DocWrapper doc(path.c_str(), true, &dll);
        // Without this line an open that raises nothing would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "opened a missing document";
    } catch (const EMyLocaleException &e) {
        EXPECT_STREQ("", e.Id());
        EXPECT_EQ("Can't load the Quillmark document '" + path + "'", e.Message());
        EXPECT_STREQ("TQBX_DocWrapper::TQBX_DocWrapper()", e.Where());
        EXPECT_STREQ("", e.Parameters());
        EXPECT_STREQ("", e.Comments());
    }
    try {
        TQBX_DocWrapper doc("", true, &dll);
        ADD_FAILURE() << "opened an empty path";
    } catch (const EMyLocaleException &e) {
        // An empty path leaves the quoted part out of the message altogether.
        EXPECT_STREQ("Can't load the Quillmark document", e.Message());
    }
}

TEST_F(DocWrapperTest, TheHandleIsClosedWhenTheWrapperEnds) {
    TQBX_DllWrapper dll(QM_TEST_LIBQBX);
    const QString path = Path("second.qmf");
    MakeDocument(dll, path, {"a"});
    // Holds the UTF-8 bytes for the whole test, since the opens below are given a pointer into
    // them.
    const QByteArray p = path.toUtf8();
    {
        TQBX_DocWrapper doc(p.constData(), false, &dll);
        ASSERT_NE(nullptr, doc.Handle());
        EXPECT_TRUE(dll.qbx_path_exists(doc.Handle(), "\\Organizer\\data\\a\\"));
        // A writable document is not shared: a second writer is refused while it is open.
        EXPECT_EQ(nullptr, dll.qbx_open(p.constData(), 0, nullptr));
    }
    // The same call gave null inside the block. That it succeeds here shows the wrapper's
    // destructor closed the handle and released the document.
    QBX_DOC again = dll.qbx_open(p.constData(), 0, nullptr);
    EXPECT_NE(nullptr, again) << dll.LastError().Msg;
    if (again) dll.qbx_close(again);
}

TEST(PasswordCallback, ANestedRequestIsRefusedAndTheGuardIsReleased) {
    auto prompt = std::make_shared<TScriptedPromptService>();
    PromptHost host(*prompt);
    // Starts as a non-null text, so the null checked below proves that the nested request was
    // really made and refused.
    const char *inner = "not asked";
    // The answer runs while the outer request is still waiting, which makes the request inside it
    // a nested one.
    prompt->AnswerPasswordWith([&](const TPromptRecord &) -> std::optional<QString> {
        inner = QbxCallbacks::GetPasswdCallback("other.qmf", "", 1);
        return QStringLiteral("outer secret");
    });
    const char *outer = QbxCallbacks::GetPasswdCallback("doc.qmf", "", 1);
    EXPECT_EQ(nullptr, inner);
    ASSERT_NE(nullptr, outer);
    EXPECT_STREQ("outer secret", outer);
    // Only the outer request reached the user.
    ASSERT_EQ(1u, prompt->RecordsOf(TPromptKind::Password).size());
    EXPECT_EQ(QStringLiteral("doc.qmf"), prompt->Records()[0].Object);
    EXPECT_EQ(QStringLiteral("Enter your password"), prompt->Records()[0].Caption);
    EXPECT_EQ(QString(), prompt->Records()[0].Text);

    // The guard is down again: the next request is asked, and a cancel gives null.
    prompt->CancelPassword();
    // This request, for a folder path with 0 as the last argument, is shown to the user as "new
    // item" instead of its path.
    EXPECT_EQ(nullptr, QbxCallbacks::GetPasswdCallback("\\Organizer\\data\\x\\", "", 0));
    ASSERT_EQ(2u, prompt->RecordsOf(TPromptKind::Password).size());
    EXPECT_EQ(QStringLiteral("new item"), prompt->RecordsOf(TPromptKind::Password)[1].Object);
    EXPECT_EQ(2, host.fronted);
    EXPECT_EQ(0, prompt->Unanswered());
}

TEST(PasswordCallback, WithoutAWindowEveryRequestIsCancelled) {
    // The host is shared by the whole process, so it is cleared here instead of relying on what
    // earlier tests left.
    QbxCallbacks::SetPasswordHost(nullptr);
    EXPECT_EQ(nullptr, QbxCallbacks::GetPasswdCallback("doc.qmf", "", 1));
}
