// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// An item's note from the editor to the container and back: formatted text
// typed into the editor is saved, survives closing and reopening, and is
// what the command-line tool finds in the document; the plain-text option
// and a blank note are stored as the user would expect.
#include "app_test_support.h"

#include <QProcess>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include <vector>

using qmapptest::AppTest;

namespace {

const char *const kItem = "0a3f";
const QString kItemPath = QStringLiteral("\\Organizer\\data\\0a3f\\");
const QString kNotePath = kItemPath + QStringLiteral("_~_~_notes.rtf");
const QColor kRed(200, 30, 40);

// One stretch of the typed text with its format; a run with paragraph set
// starts a new paragraph before its text.
struct TRun {
    const char *Text;
    bool Bold, Italic, Red, Paragraph;
};

const TRun kRuns[] = {
    {"Plain start, ", false, false, false, false},
    {"bold run", true, false, false, false},
    {" then ", false, false, false, false},
    {"italic run", false, true, false, false},
    {" and a ", false, false, false, false},
    {"red run", false, false, true, false},
    {".", false, false, false, false},
    {"Second paragraph with ", false, false, false, true},
    {"bold italic", true, true, false, false},
    {" at its end", false, false, false, false},
};

struct ToolResult {
    int Code = -1;
    QByteArray Out, Err;
};

// The qbx command-line tool on a document.
ToolResult Qbx(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(QM_TEST_QBX_TOOL), args);
    ToolResult r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.Err = "the tool did not finish";
        return r;
    }
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// The names the tool lists in the item folder (with -a also those in the bin).
QStringList ListedNames(const QString &doc, bool all) {
    QStringList args{QStringLiteral("ls"), doc, kItemPath.chopped(1)};
    if (all) args << QStringLiteral("-a");
    const ToolResult r = Qbx(args);
    EXPECT_EQ(0, r.Code) << r.Err.toStdString();
    QStringList names;
    for (const QByteArray &line : r.Out.split('\n'))
        if (!line.trimmed().isEmpty()) names << QString::fromUtf8(line.trimmed());
    return names;
}

// The text the runs make, paragraphs separated as the editor's plain text does.
QString ExpectedText() {
    QString text;
    for (const TRun &r : kRuns) {
        if (r.Paragraph) text += u'\n';
        text += QString::fromLatin1(r.Text);
    }
    return text;
}

void TypeRuns(QTextEdit &editor) {
    QTextCursor c = editor.textCursor();
    c.movePosition(QTextCursor::End);
    const QTextCharFormat base = c.charFormat();
    for (const TRun &r : kRuns) {
        if (r.Paragraph) c.insertBlock();
        QTextCharFormat f = base;
        f.setFontWeight(r.Bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(r.Italic);
        if (r.Red) f.setForeground(kRed);
        c.insertText(QString::fromLatin1(r.Text), f);
    }
}

// Replaces the editor's whole text by text, as typing over a selection of everything would.
void ReplaceAll(QTextEdit &editor, const QString &text) {
    QTextCursor c(editor.document());
    c.select(QTextCursor::Document);
    c.insertText(text);
}

// The format of the character at position pos.
QTextCharFormat FormatAt(QTextDocument *doc, int pos) {
    QTextCursor c(doc);
    c.setPosition(pos);
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return c.charFormat();
}

} // namespace

class NoteRoundTripTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        doc_ = Path(QStringLiteral("notes.qmf"));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {kItem}));
        form_ = StartSecondTime();
        form_->Options().DataSafe.BackupOnOpen = false;
    }

    // Opens the document for writing and selects the one item.
    void OpenAndSelect() {
        ASSERT_TRUE(form_->OpenDocument(doc_, false));
        ASSERT_EQ(1, form_->Outline().Tree()->topLevelItemCount());
        form_->LocatePath(kItemPath);
        ASSERT_EQ(form_->Outline().Tree()->topLevelItem(0), form_->Outline().Tree()->currentItem());
        ASSERT_FALSE(form_->Editor().Editor()->isReadOnly());
    }

    // The files of the item folder: every one, and those in the recycle bin.
    int AllFiles() {
        return form_->Dll().qbx_get_filecount(form_->Session().Handle(), U8(kItemPath), -1);
    }
    int RemovedFiles() {
        return form_->Dll().qbx_get_filecount(form_->Session().Handle(), U8(kItemPath), 4);
    }
    bool NoteExists() {
        return form_->Dll().qbx_path_exists(form_->Session().Handle(), U8(kNotePath)) != 0;
    }
    static QByteArray U8(const QString &s) { return s.toUtf8(); }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    QString doc_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(NoteRoundTripTest, FormattedNoteSurvivesSaveCloseAndReopen) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    EXPECT_TRUE(form_->Editor().Editor()->toPlainText().isEmpty());
    TypeRuns(*form_->Editor().Editor());
    ASSERT_EQ(ExpectedText(), form_->Editor().Editor()->toPlainText());
    EXPECT_TRUE(form_->Editor().Editor()->document()->isModified());
    EXPECT_TRUE(form_->Session().IsModified());

    ASSERT_TRUE(form_->SaveDocument());
    EXPECT_FALSE(form_->Editor().Editor()->document()->isModified());
    EXPECT_FALSE(form_->Session().IsModified());
    EXPECT_TRUE(NoteExists());
    ASSERT_TRUE(form_->CloseDocument(false));

    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    QTextDocument *doc = form_->Editor().Editor()->document();
    EXPECT_EQ(ExpectedText(), form_->Editor().Editor()->toPlainText());
    EXPECT_EQ(2, doc->blockCount());
    EXPECT_FALSE(doc->isModified()); // loading is not an edit
    int pos = 0;
    for (const TRun &r : kRuns) {
        if (r.Paragraph) ++pos; // the paragraph separator
        const int length = int(qstrlen(r.Text));
        for (int i = 0; i < length; ++i, ++pos) {
            const QTextCharFormat f = FormatAt(doc, pos);
            SCOPED_TRACE(testing::Message()
                         << "run \"" << r.Text << "\", character " << i << " at " << pos);
            EXPECT_EQ(r.Bold, f.fontWeight() >= QFont::DemiBold) << f.fontWeight();
            EXPECT_EQ(r.Italic, f.fontItalic());
            EXPECT_EQ(r.Red, f.foreground().color() == kRed)
                << f.foreground().color().name().toStdString();
        }
    }
    EXPECT_EQ(doc->characterCount() - 1, pos); // nothing after the last run
    ASSERT_TRUE(form_->CloseDocument(false));

    // The tool reads the same document: the note is there, as rich text.
    EXPECT_TRUE(ListedNames(doc_, false).contains(QStringLiteral("_~_~_notes.rtf")));
    const ToolResult cat = Qbx({QStringLiteral("cat"), doc_, kNotePath});
    ASSERT_EQ(0, cat.Code) << cat.Err.toStdString();
    EXPECT_TRUE(cat.Out.startsWith("{\\rtf1")) << cat.Out.left(40).toStdString();
    EXPECT_TRUE(cat.Out.contains("bold italic")) << cat.Out.toStdString();
}

TEST_F(NoteRoundTripTest, PlainTextOptionStoresTheNoteAsPlainText) {
    form_->Options().editor.PlainText = true;
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    TypeRuns(*form_->Editor().Editor());
    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_TRUE(form_->CloseDocument(false));

    const ToolResult cat = Qbx({QStringLiteral("cat"), doc_, kNotePath});
    ASSERT_EQ(0, cat.Code) << cat.Err.toStdString();
    EXPECT_FALSE(cat.Out.contains("{\\rtf")) << cat.Out.left(40).toStdString();
    EXPECT_EQ(ExpectedText().toUtf8(), cat.Out);

    // Read back it is the same text, without the formats plain text cannot hold.
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    EXPECT_EQ(ExpectedText(), form_->Editor().Editor()->toPlainText());
    EXPECT_LT(FormatAt(form_->Editor().Editor()->document(), 15).fontWeight(), QFont::DemiBold);
}

TEST_F(NoteRoundTripTest, BlankNoteGoesToTheRecycleBinAndNothingNewIsStored) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    TypeRuns(*form_->Editor().Editor());
    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_TRUE(NoteExists());
    ASSERT_EQ(1, AllFiles());
    ASSERT_EQ(0, RemovedFiles());

    // Spaces, tabs and line breaks only.
    ReplaceAll(*form_->Editor().Editor(), QStringLiteral("   \n\t \n "));
    ASSERT_TRUE(form_->Editor().Editor()->document()->isModified());
    ASSERT_TRUE(form_->SaveDocument());
    EXPECT_FALSE(NoteExists());
    EXPECT_EQ(1, AllFiles()); // the old note, now in the bin
    EXPECT_EQ(1, RemovedFiles());
    // Nothing is left unsaved, in the container or in the editor.
    EXPECT_FALSE(form_->Dll().qbx_ismodified(form_->Session().Handle()));
    EXPECT_FALSE(form_->Editor().IsModified());

    // Saving again, unchanged or blank again, stores nothing new.
    for (const QString &again : {QString(), QStringLiteral(" \n")}) {
        SCOPED_TRACE(again.isNull() ? "unchanged" : "blank again");
        if (!again.isNull()) ReplaceAll(*form_->Editor().Editor(), again);
        EXPECT_TRUE(form_->SaveDocument());
        EXPECT_FALSE(NoteExists());
        EXPECT_EQ(1, AllFiles());
        EXPECT_EQ(1, RemovedFiles());
        EXPECT_FALSE(form_->Dll().qbx_ismodified(form_->Session().Handle()));
    }
    ASSERT_TRUE(form_->CloseDocument(false));

    // On disk: the note is only in the bin (under its removed name), and the
    // item opens with an empty editor.
    EXPECT_EQ(QStringList(), ListedNames(doc_, false));
    EXPECT_EQ(QStringList{QStringLiteral("_~_~_notes.rtf.~.1")}, ListedNames(doc_, true));
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    EXPECT_TRUE(form_->Editor().Editor()->toPlainText().isEmpty());
}
