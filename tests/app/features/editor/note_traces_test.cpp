// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A note goes from the container to the editor and back in memory: selecting
// an item and saving its note put no file in the temporary folder, and a note
// that declares more than the editor holds is refused before it is read.
#include "app_test_support.h"

#include <QTextEdit>
#include <QTreeWidget>

#include <sys/inotify.h>
#include <unistd.h>

using qmapptest::AppTest;

namespace {

const QString kSmall = QStringLiteral("\\Organizer\\data\\0a3f\\");
const QString kHuge = QStringLiteral("\\Organizer\\data\\0b00\\");
const QString kNote = QStringLiteral("_~_~_notes.rtf");

// Names made in a folder (created or moved in) while it is watched, even
// those removed again at once.
class TFolderWatch {
  public:
    explicit TFolderWatch(const QString &dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~TFolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool Valid() const { return fd_ >= 0; }
    QStringList Made() {
        alignas(inotify_event) char buf[65536];
        for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                if (e->len) made_ << QString::fromUtf8(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        return made_;
    }

  private:
    int fd_ = -1;
    QStringList made_;
};

} // namespace

class NoteTracesTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        doc_ = Path(QStringLiteral("notes.qmf"));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, d);
        const QString small = Path(QStringLiteral("small.rtf"));
        WriteFile(small, "{\\rtf1\\ansi stored words}");
        ASSERT_GE(dll_.qbx_import_file(d, (kSmall + kNote).toUtf8(), small.toUtf8()), 0);
        // 65 MiB of zeros: packed, a few dozen kilobytes of the document.
        const QString huge = Path(QStringLiteral("huge.rtf"));
        {
            QFile f(huge);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(65LL * 1024 * 1024 + 1));
        }
        ASSERT_GE(dll_.qbx_import_file(d, (kHuge + kNote).toUtf8(), huge.toUtf8()), 0)
            << dll_.LastError().Msg;
        ASSERT_TRUE(dll_.qbx_save(d));
        ASSERT_TRUE(dll_.qbx_close(d));
        QFile::remove(huge);
        ASSERT_LT(QFileInfo(doc_).size(), 1024 * 1024);

        form_ = StartSecondTime();
        form_->Options().DataSafe.BackupOnOpen = false;
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
        ASSERT_EQ(2, form_->Outline().Tree()->topLevelItemCount());
        // From here on the window's temporary folder is one of the test's own.
        temp_ = Path(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(temp_));
        oldTemp_ = qgetenv("TMPDIR");
        hadTemp_ = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp_));
        ASSERT_EQ(QDir(temp_).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    }
    void TearDown() override {
        form_.reset();
        if (hadTemp_)
            qputenv("TMPDIR", oldTemp_);
        else
            qunsetenv("TMPDIR");
    }

    // Selects the outline's row as a click would.
    void Select(int row) {
        QTreeWidget *tree = form_->Outline().Tree();
        tree->setCurrentItem(tree->topLevelItem(row));
        QCoreApplication::processEvents();
    }
    QStringList LeftInTemp() const {
        return QDir(temp_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    std::vector<TPromptRecord> Messages() const { return prompt_->RecordsOf(TPromptKind::Message); }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    QString doc_, temp_;
    QByteArray oldTemp_;
    bool hadTemp_ = false;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(NoteTracesTest, LoadingAndSavingANoteNamesNoFileInTheTemporaryFolder) {
    TFolderWatch watch(temp_);
    ASSERT_TRUE(watch.Valid());
    Select(0);
    QTextEdit *editor = form_->Editor().Editor();
    ASSERT_EQ(QStringLiteral("stored words"), editor->toPlainText());
    editor->setFocus();
    QTextCursor c = editor->textCursor();
    c.movePosition(QTextCursor::End);
    editor->setTextCursor(c);
    editor->insertPlainText(QStringLiteral(" and typed ones"));
    ASSERT_TRUE(editor->document()->isModified());
    TriggerEnabled(*form_, "Menu_SaveDoc");
    EXPECT_FALSE(editor->document()->isModified());
    Select(1);
    Select(0);
    EXPECT_EQ(QStringLiteral("stored words and typed ones"), editor->toPlainText());
    EXPECT_EQ(QStringList(), watch.Made());
    EXPECT_EQ(QStringList(), LeftInTemp());
}

TEST_F(NoteTracesTest, NoteDeclaringMoreThanTheEditorHoldsIsRefusedUnread) {
    TFolderWatch watch(temp_);
    ASSERT_TRUE(watch.Valid());
    Select(1);
    const auto messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(QStringLiteral("Error detected while loading RTF text."), messages.back().Text);
    EXPECT_TRUE(form_->Editor().Editor()->toPlainText().isEmpty());
    EXPECT_EQ(QStringList(), watch.Made());
    EXPECT_EQ(QStringList(), LeftInTemp());
}

// Exporting the outline as text reads each note in memory: no copy of a note
// is named in the temporary folder, and the note that unpacks to more than a
// note may hold is refused without being written anywhere.
TEST_F(NoteTracesTest, TextExportReadsNotesWithoutNamingACopy) {
    const QString out = Path(QStringLiteral("outline.txt"));
    TFolderWatch watch(temp_);
    ASSERT_TRUE(watch.Valid());
    form_->Outline().Tree()->setCurrentItem(nullptr);
    prompt_->AnswerSaveFile(out, 2);
    TriggerEnabled(*form_, "Menu_ExportToText");
    ASSERT_TRUE(QFileInfo::exists(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("stored words"));
    EXPECT_EQ(QStringList(), watch.Made());
    EXPECT_EQ(QStringList(), LeftInTemp());
}
