// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The editor pane driven as a user would: its commands by identity, its
// toolbar, its questions through the scripted prompt service. Outside files a
// document names are written only with consent; links to programs ask first.
#include "app_test_support.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>

#include "paragraph_dialog.h"
#include "remove_special_dialog.h"

using qmapptest::AppTest;

namespace {

const QString kItemPath = QStringLiteral("\\Organizer\\data\\0a3f\\");
const QString kNotePath = kItemPath + QStringLiteral("_~_~_notes.rtf");

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Puts the caret at the end and types text.
void Type(QTextEdit &editor, const QString &text) {
    editor.moveCursor(QTextCursor::End);
    editor.insertPlainText(text);
}

// Selects the first occurrence of text.
void Select(QTextEdit &editor, const QString &text) {
    editor.moveCursor(QTextCursor::Start);
    ASSERT_TRUE(editor.find(text)) << text.toStdString();
}

} // namespace

class EditorPaneTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        doc_ = Path(QStringLiteral("editor.qmf"));
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
        form_ = StartSecondTime();
        form_->Options().DataSafe.BackupOnOpen = false;
    }

    // Makes the item's note a shortcut to outside (application bit 1).
    void MakeNoteShortcut(const QString &outside) {
        const QString link = Path(QStringLiteral("link.url"));
        ASSERT_TRUE(ItemFiles::WriteShortcut(link, outside));
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, d);
        ASSERT_GE(
            dll_.qbx_import_file(d, kNotePath.toUtf8().constData(), link.toUtf8().constData()), 0);
        QBX_ENTRY e = dll_.qbx_get_file(d, kNotePath.toUtf8().constData(), 0);
        ASSERT_NE(nullptr, e);
        ASSERT_TRUE(dll_.qbx_entry_setappattr(e, 1));
        ASSERT_TRUE(dll_.qbx_save(d));
        ASSERT_TRUE(dll_.qbx_close(d));
    }

    // A click on a link with the link menu on: the menu opens and is closed again.
    void ClickLink(const QString &url) {
        form_->Options().editor.URLClickMenu = true;
        form_->Editor().RxRichEdit1URLClick(url);
        form_->Editor().UrlMenu()->hide();
    }
    void OpenAndSelect(bool readOnly = false) {
        ASSERT_TRUE(form_->OpenDocument(doc_, readOnly));
        form_->LocatePath(kItemPath);
        ASSERT_NE(nullptr, form_->Outline().CurrentItem());
    }

    QTextEdit &Ed() { return *form_->Editor().Editor(); }
    void Run(const char *id) { TriggerEnabled(*form_, id); }
    std::vector<TPromptRecord> Messages() const { return prompt_->RecordsOf(TPromptKind::Message); }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    QString doc_;
    std::unique_ptr<TMainForm> form_;
};

// A document's shortcut names an outside file: it is shown for what it is,
// and written only after the user said Yes, once per open document.
TEST_F(EditorPaneTest, OutsideFileOfAShortcutIsWrittenOnlyWithConsent) {
    const QString outside = Path(QStringLiteral("outside notes.txt"));
    WriteFile(outside, "original");
    ASSERT_NO_FATAL_FAILURE(MakeNoteShortcut(outside));
    form_->Options().QbxPathBar.visible = true;
    form_->ApplyOptions(form_->Options());
    form_->ApplyBands();
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());

    EXPECT_EQ(QStringLiteral("original"), Ed().toPlainText());
    EXPECT_TRUE(Ed().statusTip().contains(outside)) << Ed().statusTip().toStdString();
    EXPECT_EQ(outside, W<QLineEdit>(*form_, "Edit_NodePath")->text());

    const QString question =
        QStringLiteral("Save your changes to the outside file '") + outside + QStringLiteral("'?");
    Type(Ed(), QStringLiteral(" typed"));
    prompt_->AnswerMessage(TMsgResult::No);
    EXPECT_FALSE(form_->SaveDocument());
    ASSERT_EQ(1u, Messages().size());
    EXPECT_EQ(question, Messages()[0].Text);
    EXPECT_EQ(TMsgButtons::YesNo, Messages()[0].Buttons);
    EXPECT_EQ(TMsgResult::No, Messages()[0].Default);
    EXPECT_EQ(QByteArray("original"), ReadAll(outside));
    // The text stays, still to be stored.
    EXPECT_EQ(QStringLiteral("original typed"), Ed().toPlainText());
    EXPECT_TRUE(form_->Editor().IsModified());
    // Leaving the item would drop it: the item stays selected instead.
    prompt_->AnswerMessage(TMsgResult::No);
    form_->Outline().Tree()->setCurrentItem(form_->Outline().Tree()->topLevelItem(1));
    EXPECT_EQ(kItemPath, ItemPathOf(form_->Outline().CurrentItem()));
    EXPECT_EQ(2u, Messages().size());
    EXPECT_EQ(QStringLiteral("original typed"), Ed().toPlainText());
    EXPECT_EQ(QByteArray("original"), ReadAll(outside));

    // Yes writes it, and the next save of the same file does not ask again.
    prompt_->Clear();
    prompt_->AnswerMessage(TMsgResult::Yes);
    ASSERT_TRUE(form_->Editor().SaveItemNote(kItemPath));
    EXPECT_EQ(QByteArray("original typed"), ReadAll(outside));
    EXPECT_FALSE(form_->Editor().IsModified());
    Type(Ed(), QStringLiteral(" again"));
    ASSERT_TRUE(form_->Editor().SaveItemNote(kItemPath));
    EXPECT_EQ(QByteArray("original typed again"), ReadAll(outside));
    EXPECT_EQ(1u, Messages().size());

    // Opened again, the document must ask again.
    ASSERT_TRUE(form_->CloseDocument(false));
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    prompt_->Clear();
    Type(Ed(), QStringLiteral("!"));
    prompt_->AnswerMessage(TMsgResult::No);
    EXPECT_FALSE(form_->Editor().SaveItemNote(kItemPath));
    EXPECT_EQ(1u, Messages().size());
    EXPECT_EQ(QByteArray("original typed again"), ReadAll(outside));
    EXPECT_EQ(0u, prompt_->Pending());
    form_->Editor().DropChanges();
}

TEST_F(EditorPaneTest, BlankNoteLeavesNothingModified) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("some text"));
    ASSERT_TRUE(form_->SaveDocument());
    Ed().selectAll();
    Ed().insertPlainText(QStringLiteral(" \n\t "));
    ASSERT_TRUE(form_->SaveDocument());
    EXPECT_FALSE(form_->Editor().IsModified());
    EXPECT_FALSE(form_->Session().IsModified());
    form_->IdleUpdate();
    EXPECT_NE(QStringLiteral("Modified  "),
              W<TStatePanel>(*form_, "Panel_ModifyFlag")->Label_State->text());
    // Closing does not ask about changes any more.
    prompt_->Clear();
    ASSERT_TRUE(form_->CloseDocument(true));
    EXPECT_TRUE(Messages().empty());
}

// A link to a program or script asks first and shows its full path; a link to
// a document opens through the desktop without a question.
TEST_F(EditorPaneTest, LinksToProgramsAskFirst) {
    const QString script = Path(QStringLiteral("run me.sh"));
    WriteFile(script, "#!/bin/sh\necho hi\n");
    const QString text = Path(QStringLiteral("plain.txt"));
    WriteFile(text, "hello");
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), script + QStringLiteral("\n") + text);

    for (TMsgResult answer : {TMsgResult::No, TMsgResult::Yes}) {
        prompt_->Clear();
        opened_.clear();
        Select(Ed(), script);
        prompt_->AnswerMessage(answer);
        ASSERT_NO_FATAL_FAILURE(Run("Menu_OpenAsURL"));
        ASSERT_EQ(1u, Messages().size());
        EXPECT_TRUE(Messages()[0].Text.startsWith(QStringLiteral("Open this program?")));
        EXPECT_TRUE(Messages()[0].Text.contains(script)) << Messages()[0].Text.toStdString();
        EXPECT_EQ(TMsgResult::No, Messages()[0].Default);
        const QList<QUrl> expected =
            answer == TMsgResult::No ? QList<QUrl>{} : QList<QUrl>{QUrl::fromLocalFile(script)};
        EXPECT_EQ(expected, opened_);
    }

    prompt_->Clear();
    opened_.clear();
    Ed().moveCursor(QTextCursor::Start);
    Select(Ed(), text);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_OpenAsURL"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(QList<QUrl>{QUrl::fromLocalFile(text)}, opened_);

    // The link menu's click path goes through the same check.
    prompt_->Clear();
    opened_.clear();
    ClickLink(QStringLiteral("file://") + script);
    prompt_->AnswerMessage(TMsgResult::No);
    form_->Command(QStringLiteral("Menu_OpenURLNewWin"))->trigger();
    EXPECT_EQ(1u, Messages().size());
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(EditorPaneTest, LinkMenuRowsFollowTheLink) {
    const struct {
        const char *Url;
        bool Inplace;
        const char *InplaceCaption, *NewWin, *Copy;
    } rows[] = {
        {"FILE:///home/a", true, "Open UNC in Quillmark", "Open UNC in default program",
         "Copy UNC name to clipboard"},
        {"mailto:me@x.org", false, nullptr, "Write to ...", "Copy address to clipboard"},
        {"http://x.org", true, "Open URL in Quillmark", "Open URL in default web browser",
         "Copy URL to clipboard"},
    };
    for (const auto &r : rows) {
        ClickLink(QString::fromLatin1(r.Url));
        form_->Editor().PopMenu_URLPopup();
        QAction *inplace = form_->Command(QStringLiteral("Menu_OpenURLInplace"));
        EXPECT_EQ(r.Inplace, inplace->isVisible()) << r.Url;
        if (r.Inplace) {
            EXPECT_EQ(QString::fromLatin1(r.InplaceCaption), inplace->text());
        }
        EXPECT_EQ(QString::fromLatin1(r.NewWin),
                  form_->Command(QStringLiteral("Menu_OpenURLNewWin"))->text());
        EXPECT_EQ(QString::fromLatin1(r.Copy),
                  form_->Command(QStringLiteral("Menu_CopyURL"))->text());
    }
    // Copy drops "mailto:" and reads "%20" as a space.
    ClickLink(QStringLiteral("MAILTO:a%20b@x.org"));
    form_->Command(QStringLiteral("Menu_CopyURL"))->trigger();
    EXPECT_EQ(QStringLiteral("a b@x.org"), QApplication::clipboard()->text());
}

TEST_F(EditorPaneTest, LettersTypedWhereNoNoteCanBeSayWhy) {
    auto press = [&] {
        QKeyEvent k(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
        QApplication::sendEvent(&Ed(), &k);
    };
    prompt_->Clear();
    press();
    ASSERT_EQ(1u, Messages().size());
    EXPECT_TRUE(Messages()[0].Text.startsWith(QStringLiteral("To put your text here")));
    EXPECT_EQ(TMsgIcon::Information, Messages()[0].Icon);
    EXPECT_FALSE(Ed().toPlainText().contains(u'q'));

    ASSERT_TRUE(form_->OpenDocument(doc_, false));
    ASSERT_EQ(nullptr, form_->Outline().CurrentItem());
    prompt_->Clear();
    press();
    ASSERT_EQ(1u, Messages().size());
    EXPECT_TRUE(Messages()[0].Text.startsWith(QStringLiteral("Please select an item")));

    // With an item the letter is text.
    form_->LocatePath(kItemPath);
    prompt_->Clear();
    press();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(QStringLiteral("q"), Ed().toPlainText());

    // The Apps key opens the Text menu at the editor's top-left corner.
    QKeyEvent apps(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(&Ed(), &apps);
    QMenu *menu = form_->Editor().Menu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(Ed().mapToGlobal(QPoint(0, 0)), menu->pos());
    menu->hide();
}

// The toolbar formats the selection and follows the caret; the size list
// ignores 8 and reads nonsense as 9.
TEST_F(EditorPaneTest, ToolbarFormatsTheSelectionAndFollowsIt) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("alpha beta"));
    Select(Ed(), QStringLiteral("beta"));
    ASSERT_NO_FATAL_FAILURE(Run("Btn_FontBold"));
    ASSERT_NO_FATAL_FAILURE(Run("Btn_FontUnderline"));
    ASSERT_NO_FATAL_FAILURE(Run("Btn_AlignCenter"));
    auto *size = W<QComboBox>(*form_, "CBox_FontSize");
    form_->Editor().CBox_FontSizeChange(QStringLiteral("14"));
    form_->Editor().CBox_FontSizeChange(QStringLiteral("8"));
    // The popup's "Red".
    QMenu *colors = W<QMenu>(*form_, "PopMenu_FontColor");
    QAction *red = nullptr;
    for (QAction *a : colors->actions())
        if (a->text() == QLatin1String("Red")) red = a;
    ASSERT_NE(nullptr, red);
    red->trigger();
    EXPECT_EQ(255, form_->Command(QStringLiteral("Btn_FontColor"))->data().toInt());

    auto formatAt = [&](int pos) {
        QTextCursor c(Ed().document());
        c.setPosition(pos);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return c.charFormat();
    };
    const QTextCharFormat beta = formatAt(7), alpha = formatAt(1);
    EXPECT_GE(beta.fontWeight(), QFont::DemiBold);
    EXPECT_TRUE(beta.fontUnderline());
    EXPECT_EQ(14, beta.fontPointSize());
    EXPECT_EQ(QColor(255, 0, 0), beta.foreground().color());
    EXPECT_LT(alpha.fontWeight(), QFont::DemiBold);
    EXPECT_NE(QColor(255, 0, 0), alpha.foreground().color());
    EXPECT_EQ(Qt::AlignHCenter,
              Ed().document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask);

    // The toolbar follows the caret in and out of the formatted word.
    Select(Ed(), QStringLiteral("beta"));
    EXPECT_TRUE(form_->Command(QStringLiteral("Btn_FontBold"))->isChecked());
    EXPECT_TRUE(form_->Command(QStringLiteral("Btn_AlignCenter"))->isChecked());
    EXPECT_EQ(QStringLiteral("14"), size->currentText());
    Ed().moveCursor(QTextCursor::Start);
    Ed().moveCursor(QTextCursor::NextCharacter);
    EXPECT_FALSE(form_->Command(QStringLiteral("Btn_FontBold"))->isChecked());

    // An entry that is no number gives 9.
    Select(Ed(), QStringLiteral("alpha"));
    form_->Editor().CBox_FontSizeChange(QStringLiteral("big"));
    EXPECT_EQ(9, formatAt(1).fontPointSize());

    // Ctrl+Alt+B in the editor toggles bold as the button does.
    Select(Ed(), QStringLiteral("alpha"));
    Ed().setFocus();
    QAction *bold = form_->Command(QStringLiteral("Btn_FontBold"));
    EXPECT_EQ((QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+B")),
                                   QKeySequence(QStringLiteral("Ctrl+Alt+B"))}),
              bold->shortcuts());
    bold->trigger();
    EXPECT_GE(formatAt(1).fontWeight(), QFont::DemiBold);

    // Saved and read back, the formats are there.
    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_TRUE(form_->CloseDocument(false));
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    EXPECT_EQ(QStringLiteral("alpha beta"), Ed().toPlainText());
    EXPECT_GE(formatAt(7).fontWeight(), QFont::DemiBold);
    EXPECT_EQ(QColor(255, 0, 0), formatAt(7).foreground().color());
    EXPECT_EQ(14, formatAt(7).fontPointSize());
    ASSERT_TRUE(form_->CloseDocument(false));

    // The command-line tool reads the note as the RTF a word processor reads.
    QProcess qbx;
    qbx.start(QStringLiteral(QM_TEST_QBX_TOOL), {QStringLiteral("cat"), doc_, kNotePath});
    ASSERT_TRUE(qbx.waitForFinished(30000));
    const QByteArray rtf = qbx.readAllStandardOutput();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.left(40).toStdString();
    for (const char *word : {"\\b", "\\ul", "\\fs28", "\\qc", "\\red255\\green0\\blue0", "beta"})
        EXPECT_TRUE(rtf.contains(word)) << word << " in " << rtf.toStdString();
}

// Commands that change the text check the document first: on a read-only
// document they say why and change nothing.
TEST_F(EditorPaneTest, ChangingCommandsAreGuarded) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("kept text"));
    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect(true));
    ASSERT_EQ(QStringLiteral("kept text"), Ed().toPlainText());
    Ed().selectAll();
    TEditorController &e = form_->Editor();
    const std::vector<std::pair<const char *, std::function<void()>>> handlers = {
        {"cut", [&] { e.Menu_EditorCutClick(); }},
        {"paste", [&] { e.Menu_EditorPasteClick(); }},
        {"delete", [&] { e.Menu_EditorClearClick(); }},
        {"undo", [&] { e.Menu_EditorUndoClick(); }},
        {"bold", [&] { e.Btn_FontBoldClick(); }},
        {"alignment", [&] { e.Btn_AlignmentClick(2); }},
        {"colour", [&] { e.Btn_FontColorClick(); }},
        {"remove special", [&] { e.Menu_EditorRemoveSpecialClick(); }},
        {"apply as title", [&] { e.Menu_CopyToCaptionClick(); }},
    };
    // What the guard says about this document.
    prompt_->Clear();
    form_->Guarded([&] { form_->Session().CheckReadOnly(); });
    ASSERT_EQ(1u, prompt_->Records().size());
    const QString why = prompt_->Records()[0].Text;
    ASSERT_FALSE(why.isEmpty());
    for (const auto &[name, handler] : handlers) {
        prompt_->Clear();
        form_->Guarded(handler);
        ASSERT_EQ(1u, prompt_->Records().size()) << name;
        EXPECT_EQ(why, prompt_->Records()[0].Text) << name;
        EXPECT_EQ(QStringLiteral("kept text"), Ed().toPlainText()) << name;
        EXPECT_LT(Ed().textCursor().charFormat().fontWeight(), QFont::DemiBold) << name;
    }
    EXPECT_FALSE(e.IsModified());
}

TEST_F(EditorPaneTest, InsertsAndUtilities) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    // Ctrl+T in the editor is a timestamp; Ctrl+Alt+T makes the selection the title.
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+T")),
              form_->Command(QStringLiteral("Menu_EditorInsDateTime"))->shortcuts().value(0));
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+Alt+T")),
              form_->Command(QStringLiteral("Menu_CopyToCaption"))->shortcut());
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsDateTime"));
    const QString stamp = Ed().toPlainText();
    EXPECT_TRUE(stamp.contains(QString::number(QDate::currentDate().year() % 100)))
        << stamp.toStdString();
    Ed().clear();

    Type(Ed(), QStringLiteral("  My Title \n"));
    Select(Ed(), QStringLiteral("  My Title "));
    ASSERT_NO_FATAL_FAILURE(Run("Menu_CopyToCaption"));
    EXPECT_EQ(QStringLiteral("My Title"), form_->Outline().CurrentItem()->text(0));

    // Tab and horizontal line replace the selection, as one undo step each.
    Ed().clear();
    Type(Ed(), QStringLiteral("x"));
    Ed().selectAll();
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsHorizontalLine"));
    EXPECT_EQ(QString(39, u'-'), Ed().toPlainText());
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorUndo"));
    EXPECT_EQ(QStringLiteral("x"), Ed().toPlainText());
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorRedo"));
    EXPECT_EQ(QString(39, u'-'), Ed().toPlainText());
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsTab"));
    EXPECT_EQ(QString(39, u'-') + u'\t', Ed().toPlainText());

    // File links: "file://" and the path with "%20"; No leaves size and time out.
    const QString a = Path(QStringLiteral("My Docs a.txt")), b = Path(QStringLiteral("b.txt"));
    WriteFile(a, "12345");
    WriteFile(b, "1");
    Ed().clear();
    prompt_->Clear();
    prompt_->AnswerOpenFiles({a, b});
    prompt_->AnswerMessage(TMsgResult::No);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsFileLinks"));
    QString expected =
        QStringLiteral("file://") + a + u'\n' + QStringLiteral("file://") + b + u'\n';
    expected.replace(u' ', QStringLiteral("%20"));
    EXPECT_EQ(expected, Ed().toPlainText());
    EXPECT_EQ(QStringLiteral("Insert file links"),
              prompt_->RecordsOf(TPromptKind::OpenFiles).at(0).File.Title);
    EXPECT_EQ(a, form_->Options().PathHistory.FileLink);
    // With Yes each link gets its time and size.
    Ed().clear();
    prompt_->AnswerOpenFiles({a});
    prompt_->AnswerMessage(TMsgResult::Yes);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsFileLinks"));
    EXPECT_TRUE(Ed().toPlainText().contains(QStringLiteral("\tFile Size : 5")));
    EXPECT_TRUE(Ed().toPlainText().contains(QStringLiteral("Modify Time : ")));
    // Cancel inserts nothing.
    Ed().clear();
    prompt_->AnswerOpenFiles({a});
    prompt_->AnswerMessage(TMsgResult::Cancel);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsFileLinks"));
    EXPECT_TRUE(Ed().toPlainText().isEmpty());

    // Remove special with only Extra Returns: a, four returns, b.
    Type(Ed(), QStringLiteral("a\n\n\n\nb"));
    Ed().selectAll();
    prompt_->AnswerDialog([](QDialog &d) {
        auto &r = static_cast<TDlgBox_RemoveSpaceReturn &>(d);
        EXPECT_TRUE(r.CheckBox_LeadingSpaces->isChecked()); // the first run's defaults
        EXPECT_TRUE(r.CheckBox_ExtraReturns->isChecked());
        r.CheckBox_LeadingSpaces->setChecked(false);
        return int(QDialog::Accepted);
    });
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorRemoveSpecial"));
    EXPECT_EQ(QStringLiteral("a\nb"), Ed().toPlainText());
    EXPECT_EQ(0u, prompt_->Pending());
}

TEST_F(EditorPaneTest, TextFilesLoadAndSave) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    const QString rtf = Path(QStringLiteral("in.rtf"));
    WriteFile(rtf, "{\\rtf1\\ansi {\\b Bold} plain}");
    Type(Ed(), QStringLiteral("old"));

    // No to the overwrite question keeps the text.
    prompt_->AnswerOpenFiles({rtf});
    prompt_->AnswerMessage(TMsgResult::No);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_LoadTextFile"));
    EXPECT_EQ(QStringLiteral("old"), Ed().toPlainText());
    prompt_->AnswerOpenFiles({rtf});
    prompt_->AnswerMessage(TMsgResult::Yes);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_LoadTextFile"));
    EXPECT_EQ(QStringLiteral("Bold plain"), Ed().toPlainText());
    EXPECT_TRUE(form_->Editor().IsModified());
    QTextCursor c(Ed().document());
    c.setPosition(1);
    EXPECT_GE(c.charFormat().fontWeight(), QFont::DemiBold);

    // Saved as RTF by the first filter, as plain text by the second after its question.
    const QString txt = Path(QStringLiteral("out.txt")), out = Path(QStringLiteral("out.rtf"));
    prompt_->AnswerSaveFile(out);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_SaveToTextFile"));
    EXPECT_TRUE(ReadAll(out).startsWith("{\\rtf1")) << ReadAll(out).toStdString();
    EXPECT_TRUE(ReadAll(out).contains("Bold"));
    prompt_->Clear();
    prompt_->AnswerSaveFile(txt, 2);
    prompt_->AnswerMessage(TMsgResult::Yes);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_SaveToTextFile"));
    EXPECT_EQ(QByteArray("Bold plain"), ReadAll(txt));
    ASSERT_EQ(1u, Messages().size());
    EXPECT_TRUE(Messages()[0].Text.startsWith(QStringLiteral("This will export pure text")));
    EXPECT_EQ(0u, prompt_->Pending());
}

// The paragraph dialog shows the paragraph at the caret by its page table,
// applies what changed, remembers its page, and the result survives a save.
TEST_F(EditorPaneTest, ParagraphDialogLoadsAndAppliesItsPages) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("one\ntwo"));
    QTextCursor c(Ed().document());
    QTextBlockFormat f;
    f.setLeftMargin(20);
    f.setTextIndent(-10);
    f.setRightMargin(5);
    f.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
    f.setTopMargin(4);
    f.setBottomMargin(6);
    f.setAlignment(Qt::AlignRight);
    c.mergeBlockFormat(f);
    Ed().setTextCursor(c);

    prompt_->AnswerDialog([](QDialog &d) {
        auto &p = static_cast<TDlgBox_Paragraph &>(d);
        EXPECT_EQ(QStringLiteral("Paragraph Attributes"), p.windowTitle());
        EXPECT_EQ(0, p.Page());
        EXPECT_EQ(QStringLiteral(" Indent "), p.GroupBox_Page->title());
        const TParagraphValues v = p.Values();
        EXPECT_EQ(10, v.First);
        EXPECT_EQ(20, v.Left);
        EXPECT_EQ(5, v.Right);
        EXPECT_EQ(0, v.Numbering);
        EXPECT_EQ(2, v.LineRule); // a factor of 2 shows as "Double"
        EXPECT_FALSE(p.Edit_LineValue->isEnabled());
        EXPECT_EQ(4, v.Before);
        EXPECT_EQ(6, v.After);
        EXPECT_EQ(2, v.Alignment);
        p.Edit_FirstIndent->setValue(30);
        p.Edit_LeftIndent->setValue(10);
        p.ComboBox_LineSpacing->setCurrentIndex(4);
        EXPECT_TRUE(p.Edit_LineValue->isEnabled());
        p.Edit_LineValue->setText(QStringLiteral("18"));
        p.ComboBox_Alignment->setCurrentIndex(3);
        p.ListView1->setCurrentRow(3);
        EXPECT_EQ(QStringLiteral(" Paragraph Space "), p.GroupBox_Page->title());
        return int(QDialog::Accepted);
    });
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorParagraph"));

    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        const QTextBlock one = Ed().document()->firstBlock();
        const QTextBlockFormat b = one.blockFormat();
        EXPECT_EQ(10, b.leftMargin());
        EXPECT_EQ(20, b.textIndent());
        EXPECT_EQ(5, b.rightMargin());
        EXPECT_EQ(QTextBlockFormat::FixedHeight, b.lineHeightType());
        EXPECT_EQ(18, b.lineHeight());
        EXPECT_EQ(4, b.topMargin());
        EXPECT_EQ(Qt::AlignJustify, b.alignment() & Qt::AlignHorizontal_Mask);
        EXPECT_EQ(nullptr, one.textList());
    };
    check("applied");

    // The page is remembered; Cancel changes nothing; the up-down rules.
    prompt_->AnswerDialog([](QDialog &d) {
        auto &p = static_cast<TDlgBox_Paragraph &>(d);
        EXPECT_EQ(3, p.Page());
        EXPECT_EQ(4, p.Values().LineRule);
        EXPECT_EQ(18, p.Values().LineValue);
        const struct {
            const char *Text;
            int Delta;
            const char *After;
        } steps[] = {{"abc", 1, "1"}, {"5", -1, "4"}, {"1", -1, "1"}, {"-7", 1, "1"}};
        for (const auto &s : steps) {
            p.Edit_LineValue->setText(QString::fromLatin1(s.Text));
            p.StepLineValue(s.Delta);
            EXPECT_EQ(QString::fromLatin1(s.After), p.Edit_LineValue->text()) << s.Text;
        }
        p.ComboBox_LineSpacing->setCurrentIndex(1);
        p.StepLineValue(1);
        EXPECT_FALSE(p.Edit_LineValue->isEnabled());
        return int(QDialog::Rejected);
    });
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorParagraph"));
    check("cancelled");

    // Numbering on the second paragraph.
    Ed().moveCursor(QTextCursor::End);
    prompt_->AnswerDialog([](QDialog &d) {
        auto &p = static_cast<TDlgBox_Paragraph &>(d);
        EXPECT_EQ(0, p.Values().Numbering);
        p.ComboBox_Bullet->setCurrentIndex(2);
        return int(QDialog::Accepted);
    });
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorParagraph"));
    auto numbered = [&](const char *when) {
        SCOPED_TRACE(when);
        const QTextBlock two = Ed().document()->lastBlock();
        ASSERT_NE(nullptr, two.textList());
        EXPECT_EQ(QTextListFormat::ListDecimal, two.textList()->format().style());
    };
    numbered("applied");
    check("numbered the next");

    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_TRUE(form_->CloseDocument(false));
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    check("reopened");
    numbered("reopened");
    EXPECT_EQ(0u, prompt_->Pending());
}

// The inserts that read outside files, the font dialog, paste special and a
// clicked link.
TEST_F(EditorPaneTest, FileInsertsFontDialogPasteSpecialAndLinkClicks) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    const QString folder = Path(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    prompt_->AnswerFolder(folder);
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsFolderLink"));
    EXPECT_EQ(QStringLiteral("file://") + QString(folder).replace(u' ', QStringLiteral("%20")) +
                  u'\n',
              Ed().toPlainText());
    EXPECT_EQ(folder, form_->Options().PathHistory.FolderLink);

    // A text file keeps its formatting.
    Ed().clear();
    const QString rtf = Path(QStringLiteral("part.rtf"));
    WriteFile(rtf, "{\\rtf1\\ansi {\\i Slanted} text}");
    prompt_->AnswerOpenFiles({rtf});
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsTextFile"));
    EXPECT_EQ(QStringLiteral("Slanted text"), Ed().toPlainText());
    QTextCursor at(Ed().document());
    at.setPosition(2);
    EXPECT_TRUE(at.charFormat().fontItalic());
    EXPECT_EQ(rtf, form_->Options().PathHistory.TxtFile);

    // A picture file stands in for an embedded object; a file that is none is refused.
    const QString png = Path(QStringLiteral("dot.png")), bad = Path(QStringLiteral("bad.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    WriteFile(bad, "not a picture");
    Ed().clear();
    prompt_->Clear();
    prompt_->AnswerOpenFiles({bad});
    ASSERT_NO_FATAL_FAILURE(Run("Menu_InsObj"));
    ASSERT_EQ(1u, Messages().size());
    EXPECT_TRUE(Ed().toPlainText().isEmpty());
    prompt_->AnswerOpenFiles({png});
    ASSERT_NO_FATAL_FAILURE(Run("Menu_InsObj"));
    EXPECT_EQ(QString(QChar::ObjectReplacementCharacter), Ed().toPlainText());

    // The font dialog starts from the selection and applies what it changed.
    Ed().clear();
    Type(Ed(), QStringLiteral("font"));
    Ed().selectAll();
    QFont chosen = Ed().currentCharFormat().font();
    chosen.setPointSize(20);
    chosen.setItalic(true);
    chosen.setStrikeOut(true);
    prompt_->AnswerDialog([&](QDialog &d) {
        static_cast<QFontDialog &>(d).setCurrentFont(chosen);
        return int(QDialog::Accepted);
    });
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorFont"));
    at.setPosition(1);
    EXPECT_EQ(20, at.charFormat().fontPointSize());
    EXPECT_TRUE(at.charFormat().fontItalic());
    EXPECT_TRUE(at.charFormat().fontStrikeOut());
    EXPECT_LT(at.charFormat().fontWeight(), QFont::DemiBold);

    // Paste special offers the clipboard's formats; the chosen one is pasted.
    auto *data = new QMimeData;
    data->setHtml(QStringLiteral("<b>Heavy</b>"));
    data->setText(QStringLiteral("Heavy"));
    QApplication::clipboard()->setMimeData(data);
    for (const char *format : {"Plain text", "HTML"}) {
        Ed().clear();
        QStringList offered;
        prompt_->AnswerDialog([&](QDialog &d) {
            auto *list = d.findChild<QListWidget *>(QStringLiteral("ListBox_Formats"));
            for (int i = 0; i < list->count(); ++i)
                offered << list->item(i)->text();
            list->setCurrentRow(int(offered.indexOf(QString::fromLatin1(format))));
            return int(QDialog::Accepted);
        });
        ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorPasteEspical"));
        EXPECT_EQ((QStringList{"HTML", "Plain text"}), offered);
        EXPECT_EQ(QStringLiteral("Heavy"), Ed().toPlainText()) << format;
        at.setPosition(1);
        EXPECT_EQ(format[0] == 'H', at.charFormat().fontWeight() >= QFont::DemiBold) << format;
    }

    // Links are found in the text; a click opens one directly without the menu.
    Ed().clear();
    Type(Ed(), QStringLiteral("see http://example.org/x, then"));
    EXPECT_EQ(QStringLiteral("http://example.org/x"), form_->Editor().LinkAt(8));
    EXPECT_EQ(QString(), form_->Editor().LinkAt(1));
    form_->Options().editor.URLClickMenu = false;
    opened_.clear();
    form_->Editor().RxRichEdit1URLClick(form_->Editor().LinkAt(8));
    EXPECT_EQ(QList<QUrl>{QUrl(QStringLiteral("http://example.org/x"))}, opened_);
    form_->Options().editor.URLDetect = false;
    EXPECT_EQ(QString(), form_->Editor().LinkAt(8));
    EXPECT_EQ(0u, prompt_->Pending());
}

// A shortcut may name a file far too big for a note: it is refused with the
// load error instead of being read.
TEST_F(EditorPaneTest, OutsideFileTooBigToHoldIsNotRead) {
    const QString huge = Path(QStringLiteral("huge.txt"));
    WriteFile(huge, "start");
    ASSERT_TRUE(QFile::resize(huge, 65LL * 1024 * 1024)); // sparse: no disk needed
    ASSERT_NO_FATAL_FAILURE(MakeNoteShortcut(huge));
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    ASSERT_EQ(1u, Messages().size());
    EXPECT_EQ(QStringLiteral("Error detected while loading RTF text."), Messages()[0].Text);
    EXPECT_TRUE(Ed().toPlainText().isEmpty());
    EXPECT_FALSE(form_->Editor().IsModified());
}

// The editor options reach the control when options are applied, and the
// default character format is set on every load.
TEST_F(EditorPaneTest, OptionsApplyToTheEditorAndItsDefaultFormat) {
    auto &ed = form_->Options().editor;
    ed.WordWrap = false;
    ed.WantTabs = true;
    ed.bkColor = 0x00ffff; // yellow as a Windows colour value
    ed.DefFontSize = 15;
    ed.DefFontBold = true;
    ed.DefFontUnderline = true;
    ed.DefFontColor = 0xff0000; // blue
    form_->ApplyOptions(form_->Options());
    EXPECT_EQ(QTextEdit::NoWrap, Ed().lineWrapMode());
    EXPECT_FALSE(Ed().tabChangesFocus());
    EXPECT_EQ(QColor(255, 255, 0), Ed().palette().color(QPalette::Base));
    EXPECT_EQ(QColor(255, 255, 0),
              W<QComboBox>(*form_, "CBox_FontSize")->palette().color(QPalette::Base));

    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("typed"));
    QTextCursor c(Ed().document());
    c.setPosition(2);
    const QTextCharFormat f = c.charFormat();
    EXPECT_EQ(15, f.font().pointSize());
    EXPECT_GE(f.font().weight(), QFont::DemiBold);
    EXPECT_TRUE(f.font().underline());
    EXPECT_FALSE(f.font().italic());
    EXPECT_EQ(QColor(0, 0, 255), f.foreground().color());

    // Pictures stand in for embedded objects and follow their option.
    QAction *object = form_->Command(QStringLiteral("Menu_InsObj"));
    form_->IdleUpdate();
    EXPECT_TRUE(object->isEnabled());
    ed.AllowObjects = false;
    form_->IdleUpdate();
    EXPECT_FALSE(object->isEnabled());

    ed.WordWrap = true;
    ed.WantTabs = false;
    form_->ApplyOptions(form_->Options());
    EXPECT_EQ(QTextEdit::WidgetWidth, Ed().lineWrapMode());
    EXPECT_TRUE(Ed().tabChangesFocus());
}

// The main toolbar's Delete clears the editor's selection while the editor
// has the focus.
TEST_F(EditorPaneTest, ToolbarDeleteClearsTheEditorSelection) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("keep drop"));
    form_->activateWindow();
    QApplication::setActiveWindow(form_.get());
    Ed().setFocus();
    ASSERT_EQ(&Ed(), QApplication::focusWidget());
    form_->IdleUpdate();
    EXPECT_FALSE(form_->Command(QStringLiteral("Btn_Delete"))->isEnabled()); // nothing selected
    Select(Ed(), QStringLiteral(" drop"));
    ASSERT_NO_FATAL_FAILURE(Run("Btn_Delete"));
    EXPECT_EQ(QStringLiteral("keep"), Ed().toPlainText());
    EXPECT_TRUE(prompt_->Records().empty());
}

// Link detection turned on while a note is shown marks its links and keeps
// what the user has: the text, the selection and the unsaved state. Marks are
// of the display only: the stored note never gets them.
TEST_F(EditorPaneTest, LinkDetectionFollowsTheOptionOnTheShownNote) {
    auto &ed = form_->Options().editor;
    ed.URLDetect = false;
    form_->ApplyOptions(form_->Options());
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("see www.example.org today"));
    Select(Ed(), QStringLiteral("today"));
    const auto linkMarked = [this] {
        const QTextBlock b = Ed().document()->firstBlock();
        for (const QTextLayout::FormatRange &r : b.layout()->formats())
            if (r.start == 4 && r.length == 15 && r.format.fontUnderline()) return true;
        return false;
    };
    EXPECT_FALSE(linkMarked());

    ed.URLDetect = true;
    form_->ApplyOptions(form_->Options());
    EXPECT_TRUE(linkMarked());
    EXPECT_EQ(QStringLiteral("see www.example.org today"), Ed().toPlainText());
    EXPECT_EQ(QStringLiteral("today"), Ed().textCursor().selectedText());
    EXPECT_TRUE(Ed().document()->isModified());

    ed.URLDetect = false;
    form_->ApplyOptions(form_->Options());
    EXPECT_FALSE(linkMarked());
    EXPECT_EQ(QStringLiteral("today"), Ed().textCursor().selectedText());
}

// The colour popup's entries show their colour in a framed swatch before the
// name, one text line high.
TEST_F(EditorPaneTest, ColourPopupDrawsASwatchPerEntry) {
    QMenu *colors = W<QMenu>(*form_, "PopMenu_FontColor");
    ASSERT_NE(nullptr, colors);
    ASSERT_EQ(15, colors->actions().size());
    colors->popup(QPoint(0, 0));
    QApplication::processEvents();
    const QImage shot = colors->grab().toImage();
    const QFontMetrics fm(colors->font());
    for (QAction *a : colors->actions()) {
        const QRect r = colors->actionGeometry(a);
        EXPECT_EQ(fm.height() + 2, r.height()) << a->text().toStdString();
        const int colorRef = a->data().toInt();
        const QColor want(colorRef & 0xff, (colorRef >> 8) & 0xff, (colorRef >> 16) & 0xff);
        const int y = r.top() + r.height() / 2;
        EXPECT_EQ(want, shot.pixelColor(r.left() + 16, y)) << a->text().toStdString();
        EXPECT_EQ(QColor(Qt::black), shot.pixelColor(r.left() + 8, y)) << a->text().toStdString();
    }
    colors->close();
}

// An attachment shown in the editor is written back in its own kind: RTF for
// a name ending in ".rtf" in any case, plain text for anything else.
TEST_F(EditorPaneTest, AttachmentsInTheEditorKeepTheirKind) {
    const QString body = Path(QStringLiteral("body.txt"));
    WriteFile(body, "old");
    {
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, d);
        for (const char *name : {"x.RTF", "x.txt"})
            ASSERT_GE(dll_.qbx_import_file(d,
                                           (kItemPath + QLatin1String(name)).toUtf8().constData(),
                                           body.toUtf8().constData()),
                      0);
        ASSERT_TRUE(dll_.qbx_save(d));
        ASSERT_TRUE(dll_.qbx_close(d));
    }
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    struct Case {
        const char *Name;
        bool Rtf;
    } cases[] = {{"x.RTF", true}, {"x.txt", false}};
    for (const Case &c : cases) {
        ASSERT_TRUE(form_->Editor().ShowItemFile(kItemPath, QString::fromLatin1(c.Name))) << c.Name;
        EXPECT_EQ(QStringLiteral("old"), Ed().toPlainText()) << c.Name;
        Ed().selectAll();
        Ed().insertPlainText(QStringLiteral("new text"));
        ASSERT_TRUE(form_->Editor().SaveItemNote(kItemPath)) << c.Name;
    }
    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_TRUE(form_->CloseDocument(false));
    for (const Case &c : cases) {
        QProcess qbx;
        qbx.start(QStringLiteral(QM_TEST_QBX_TOOL),
                  {QStringLiteral("cat"), doc_, kItemPath + QLatin1String(c.Name)});
        ASSERT_TRUE(qbx.waitForFinished(30000));
        const QByteArray stored = qbx.readAllStandardOutput();
        if (c.Rtf) {
            EXPECT_TRUE(stored.startsWith("{\\rtf1")) << stored.toStdString();
            EXPECT_TRUE(stored.contains("new text")) << stored.toStdString();
        } else {
            EXPECT_EQ(QByteArray("new text"), stored);
        }
    }
}

// A default font this machine lacks leaves no blank font box: it names the
// family drawn in its place.
TEST_F(EditorPaneTest, FontBoxNamesTheFamilyDrawnForAMissingOne) {
    form_->Options().editor.DefFontName = QStringLiteral("No Such Family Anywhere");
    form_->ApplyOptions(form_->Options());
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("text"));
    auto *box = W<QComboBox>(*form_, "CBox_FontName");
    ASSERT_GT(box->count(), 0);
    EXPECT_GE(box->currentIndex(), 0);
    EXPECT_EQ(QFontInfo(Ed().currentCharFormat().font()).family().toLower(),
              box->currentText().toLower());
}

// ---- keys, the font lists and the font dialog, as a user meets them ----

class EditorKeysTest : public EditorPaneTest {
  protected:
    // The window shown and active, as keys reach it only then.
    void ShowActive() {
        form_->show();
        form_->activateWindow();
        QApplication::setActiveWindow(form_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }
    // A key pressed in whatever has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(nullptr, focus);
        QTest::keyClick(focus, key, mods);
        QCoreApplication::processEvents();
    }
    QTextCharFormat FormatAt(int pos) {
        QTextCursor c(Ed().document());
        c.setPosition(pos);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return c.charFormat();
    }
    QComboBox *Box(const char *name) { return W<QComboBox>(*form_, name); }
};

// The keys every editor has, beside the Ctrl+Alt ones, and the menus show them.
TEST_F(EditorKeysTest, EditorKeysToggleStylesAndRedo) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    Type(Ed(), QStringLiteral("alpha beta"));
    Ed().setFocus();
    ASSERT_EQ(&Ed(), QApplication::focusWidget());
    struct Case {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        bool (QTextCharFormat::*Style)() const;
    };
    auto bold = [](const QTextCharFormat &f) { return f.fontWeight() >= QFont::DemiBold; };
    const Case cases[] = {
        {Qt::Key_B, Qt::ControlModifier, nullptr},
        {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, nullptr},
        {Qt::Key_I, Qt::ControlModifier, &QTextCharFormat::fontItalic},
        {Qt::Key_I, Qt::ControlModifier | Qt::AltModifier, &QTextCharFormat::fontItalic},
        {Qt::Key_U, Qt::ControlModifier, &QTextCharFormat::fontUnderline},
        {Qt::Key_U, Qt::ControlModifier | Qt::AltModifier, &QTextCharFormat::fontUnderline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.Key | c.Mods).toString().toStdString());
        auto on = [&](int pos) {
            const QTextCharFormat f = FormatAt(pos);
            return c.Style ? (f.*c.Style)() : bold(f);
        };
        ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("beta")));
        ASSERT_FALSE(on(7));
        ASSERT_NO_FATAL_FAILURE(Key(c.Key, c.Mods));
        EXPECT_TRUE(on(7));
        EXPECT_FALSE(on(1)); // only the selection
        EXPECT_EQ(QStringLiteral("alpha beta"), Ed().toPlainText());
        ASSERT_NO_FATAL_FAILURE(Key(c.Key, c.Mods));
        EXPECT_FALSE(on(7));
    }
    // Ctrl+Z undoes the last change, Ctrl+Y does it again.
    ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("beta")));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_B, Qt::ControlModifier));
    ASSERT_TRUE(bold(FormatAt(7)));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_FALSE(bold(FormatAt(7)));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_TRUE(bold(FormatAt(7)));

    // The menu entries carry their keys.
    const struct {
        const char *Id, *Key;
    } shown[] = {{"Menu_EditorUndo", "Ctrl+Z"},      {"Menu_EditorRedo", "Ctrl+Y"},
                 {"Menu_EditorCut", "Ctrl+X"},       {"Menu_EditorCopy", "Ctrl+C"},
                 {"Menu_EditorPaste", "Ctrl+V"},     {"Menu_EditorClear", "Del"},
                 {"Menu_EditorSelectAll", "Ctrl+A"}, {"Btn_FontBold", "Ctrl+B"},
                 {"Btn_FontItalic", "Ctrl+I"},       {"Btn_FontUnderline", "Ctrl+U"}};
    QMenu *text = form_->Editor().Menu();
    for (const auto &s : shown) {
        QAction *a = form_->Command(QString::fromLatin1(s.Id));
        ASSERT_NE(nullptr, a) << s.Id;
        EXPECT_EQ(QKeySequence(QString::fromLatin1(s.Key)), a->shortcut()) << s.Id;
        EXPECT_TRUE(text->actions().contains(a)) << s.Id;
    }
}

// Strikethrough, superscript and subscript from the Text menu's entries and
// the toolbar's buttons, kept through saving and reopening.
TEST_F(EditorKeysTest, StrikeoutAndScriptsFromTheMenuAndTheToolbar) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    Type(Ed(), QStringLiteral("H2O x2 gone"));
    QMenu *text = form_->Editor().Menu();
    auto *bar = W<QToolBar>(*form_, "ToolBar_Editor");
    for (const char *id : {"Btn_FontStrikeOut", "Btn_FontSuperscript", "Btn_FontSubscript"}) {
        QAction *a = form_->Command(QString::fromLatin1(id));
        ASSERT_NE(nullptr, a) << id;
        EXPECT_TRUE(text->actions().contains(a)) << id;
        EXPECT_NE(nullptr, bar->widgetForAction(a)) << id;
        EXPECT_FALSE(a->icon().isNull()) << id;
    }
    // A button clicked with the mouse.
    auto click = [&](const char *id) {
        QWidget *button = bar->widgetForAction(form_->Command(QString::fromLatin1(id)));
        ASSERT_NE(nullptr, button);
        form_->IdleUpdate();
        QTest::mouseClick(button, Qt::LeftButton);
    };
    ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("2O")));
    Ed().setTextCursor([&] {
        QTextCursor c(Ed().document());
        c.setPosition(1);
        c.setPosition(2, QTextCursor::KeepAnchor);
        return c;
    }());
    ASSERT_NO_FATAL_FAILURE(click("Btn_FontSubscript"));
    ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("2 ")));
    QTextCursor sup = Ed().textCursor();
    sup.setPosition(sup.selectionStart());
    sup.setPosition(sup.position() + 1, QTextCursor::KeepAnchor);
    Ed().setTextCursor(sup);
    ASSERT_NO_FATAL_FAILURE(click("Btn_FontSuperscript"));
    EXPECT_TRUE(form_->Command(QStringLiteral("Btn_FontSuperscript"))->isChecked());
    ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("gone")));
    ASSERT_NO_FATAL_FAILURE(Run("Btn_FontStrikeOut"));
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(QTextCharFormat::AlignSubScript, FormatAt(1).verticalAlignment());
        EXPECT_EQ(QTextCharFormat::AlignNormal, FormatAt(2).verticalAlignment());
        EXPECT_EQ(QTextCharFormat::AlignSuperScript, FormatAt(5).verticalAlignment());
        EXPECT_TRUE(FormatAt(8).fontStrikeOut());
        EXPECT_FALSE(FormatAt(5).fontStrikeOut());
    };
    check("applied");
    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_TRUE(form_->CloseDocument(false));
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    check("reopened");
}

// The keys that drop the toolbar's popups down act wherever the focus is.
TEST_F(EditorKeysTest, CtrlAltKeysDropTheToolbarPopupsDownFromAnywhere) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    QComboBox *names = Box("CBox_FontName");
    QComboBox *sizes = Box("CBox_FontSize");
    QMenu *colors = W<QMenu>(*form_, "PopMenu_FontColor");
    const struct {
        Qt::Key Key;
        std::function<QWidget *()> Popup;
    } cases[] = {{Qt::Key_C, [&] { return static_cast<QWidget *>(colors); }},
                 {Qt::Key_N, [&] { return names->view()->window(); }},
                 {Qt::Key_S, [&] { return sizes->view()->window(); }}};
    for (QWidget *from :
         {static_cast<QWidget *>(form_->Outline().Tree()), static_cast<QWidget *>(&Ed())}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(QKeySequence(c.Key).toString().toStdString());
            from->setFocus();
            ASSERT_EQ(from, QApplication::focusWidget());
            form_->IdleUpdate();
            ASSERT_NO_FATAL_FAILURE(Key(c.Key, Qt::ControlModifier | Qt::AltModifier));
            QWidget *popup = c.Popup();
            EXPECT_TRUE(popup->isVisible());
            colors->hide();
            names->hidePopup();
            sizes->hidePopup();
            QCoreApplication::processEvents();
        }
    }
}

// A family chosen with the mouse gives the keys back to the text; a typed
// size applies whether the list holds it or not.
TEST_F(EditorKeysTest, FontListsApplyWhatWasChosenOrTypedAndGiveTheKeysBack) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    Type(Ed(), QStringLiteral("alpha beta"));
    ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("alpha")));
    Ed().setFocus();
    form_->IdleUpdate();

    QComboBox *names = Box("CBox_FontName");
    QTest::mouseClick(names, Qt::LeftButton);
    QAbstractItemView *view = names->view();
    ASSERT_TRUE(view->window()->isVisible());
    const int row = names->findText(QStringLiteral("DejaVu Serif"));
    ASSERT_GE(row, 0);
    view->scrollTo(view->model()->index(row, 0));
    // A release right after the popup opened counts as the opening click's.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringLiteral("DejaVu Serif"), FormatAt(1).fontFamilies().toStringList().value(0));
    EXPECT_EQ(&Ed(), QApplication::focusWidget());
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_End));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_S));
    EXPECT_EQ(QStringLiteral("alpha betas"), Ed().toPlainText());
    EXPECT_EQ(QStringLiteral("DejaVu Serif"), FormatAt(1).fontFamilies().toStringList().value(0));

    // Sizes typed into the size box and Enter, on "alpha": 20 and 24 as typed,
    // text that is no number gives 9; one step to undo each.
    QComboBox *sizes = Box("CBox_FontSize");
    const struct {
        const char *Typed;
        int Size;
    } typed[] = {{"20", 20}, {"24", 24}, {"abc", 9}, {"13", 13}};
    for (const auto &t : typed) {
        SCOPED_TRACE(t.Typed);
        ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("alpha")));
        const int steps = Ed().document()->availableUndoSteps();
        const qreal beside = FormatAt(7).fontPointSize();
        form_->IdleUpdate();
        QLineEdit *edit = sizes->lineEdit();
        ASSERT_NE(nullptr, edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_EQ(sizes, QApplication::focusWidget());
        edit->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(t.Typed));
        ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Return));
        QCoreApplication::processEvents();
        EXPECT_EQ(t.Size, FormatAt(1).fontPointSize());
        EXPECT_EQ(t.Size, FormatAt(4).fontPointSize());
        EXPECT_EQ(beside, FormatAt(7).fontPointSize()); // only the selection
        EXPECT_EQ(steps + 1, Ed().document()->availableUndoSteps());
        EXPECT_EQ(QString::number(t.Size), sizes->currentText());
        EXPECT_EQ(&Ed(), QApplication::focusWidget());
    }
}

// With the caret at the start of a loaded note the size box shows the size
// of the text there, not the default.
TEST_F(EditorKeysTest, SizeBoxShowsTheSizeAtTheCaretOfALoadedNote) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("ten points"));
    Ed().selectAll();
    form_->Editor().CBox_FontSizeChange(QStringLiteral("10"));
    ASSERT_TRUE(form_->SaveDocument());
    ASSERT_TRUE(form_->CloseDocument(false));
    ASSERT_NE(10, form_->Options().editor.DefFontSize);
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    EXPECT_EQ(0, Ed().textCursor().position());
    EXPECT_EQ(QStringLiteral("10"), Box("CBox_FontSize")->currentText());
    EXPECT_EQ(10, Ed().currentCharFormat().fontPointSize());
}

// The font dialog accepted as it opened changes nothing, for fonts whose
// plain style it does not list; one attribute ticked changes only that one,
// and one undo takes it back.
TEST_F(EditorKeysTest, FontDialogChangesOnlyWhatTheUserChanged) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    for (const char *family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
        SCOPED_TRACE(family);
        Ed().clear();
        Type(Ed(), QStringLiteral("plain text, some bold"));
        Ed().selectAll();
        QTextCharFormat base;
        base.setFontFamilies({QString::fromLatin1(family)});
        base.setFontPointSize(10);
        Ed().mergeCurrentCharFormat(base);
        ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("bold")));
        QTextCharFormat heavy;
        heavy.setFontWeight(QFont::Bold);
        Ed().mergeCurrentCharFormat(heavy);
        auto formats = [&] {
            std::vector<QTextCharFormat> all;
            for (int i = 0; i < Ed().document()->characterCount() - 1; ++i)
                all.push_back(FormatAt(i));
            return all;
        };
        const std::vector<QTextCharFormat> before = formats();
        const int steps = Ed().document()->availableUndoSteps();

        // Unchanged, for the plain part and for the whole text.
        for (bool all : {false, true}) {
            if (all)
                Ed().selectAll();
            else
                ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("plain")));
            bool slanted = true;
            prompt_->AnswerDialog([&](QDialog &d) {
                // Shown as the user sees it, then accepted unchanged.
                d.show();
                QCoreApplication::processEvents();
                slanted = static_cast<QFontDialog &>(d).currentFont().italic();
                d.hide();
                return int(QDialog::Accepted);
            });
            ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorFont"));
            EXPECT_FALSE(slanted) << "the dialog shows an upright style";
            EXPECT_TRUE(before == formats()) << "all " << all;
            EXPECT_EQ(steps, Ed().document()->availableUndoSteps());
        }

        // Strikeout ticked: struck through, nothing else changed, one undo back.
        Ed().selectAll();
        prompt_->AnswerDialog([](QDialog &d) {
            for (QCheckBox *box : d.findChildren<QCheckBox *>())
                if (box->text().remove(u'&') == QLatin1String("Strikeout")) box->click();
            return int(QDialog::Accepted);
        });
        ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorFont"));
        const std::vector<QTextCharFormat> after = formats();
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_TRUE(after[i].fontStrikeOut()) << i;
            QTextCharFormat back = after[i];
            back.clearProperty(QTextFormat::FontStrikeOut);
            QTextCharFormat was = before[i];
            was.clearProperty(QTextFormat::FontStrikeOut);
            EXPECT_TRUE(was == back) << i;
        }
        Ed().undo(); // one step back to where it was
        EXPECT_TRUE(before == formats());
    }
    EXPECT_EQ(0u, prompt_->Pending());
}

// Changing the numbering of one paragraph of a list changes that one only.
TEST_F(EditorKeysTest, NumberingStyleChangesOnlyTheSelectedParagraphs) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    Type(Ed(), QStringLiteral("one\ntwo\nthree\nfour"));
    Ed().selectAll();
    QTextListFormat decimal;
    decimal.setStyle(QTextListFormat::ListDecimal);
    Ed().textCursor().createList(decimal);
    auto styles = [&] {
        QList<int> out;
        for (QTextBlock b = Ed().document()->firstBlock(); b.isValid(); b = b.next())
            out << (b.textList() ? int(b.textList()->format().style()) : 0);
        return out;
    };
    const int d = QTextListFormat::ListDecimal, r = QTextListFormat::ListUpperRoman;
    ASSERT_EQ((QList<int>{d, d, d, d}), styles());
    auto choose = [&](int entry) {
        prompt_->AnswerDialog([entry](QDialog &dialog) {
            static_cast<TDlgBox_Paragraph &>(dialog).ComboBox_Bullet->setCurrentIndex(entry);
            return int(QDialog::Accepted);
        });
        ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorParagraph"));
    };
    ASSERT_NO_FATAL_FAILURE(Select(Ed(), QStringLiteral("two")));
    ASSERT_NO_FATAL_FAILURE(choose(6)); // "Upper case roman"
    EXPECT_EQ((QList<int>{d, r, d, d}), styles());
    // Two paragraphs selected, then none of them numbered.
    QTextCursor c(Ed().document()->findBlockByNumber(2));
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    Ed().setTextCursor(c);
    ASSERT_NO_FATAL_FAILURE(choose(0));
    EXPECT_EQ((QList<int>{d, r, 0, 0}), styles());
    // A paragraph alone in its list restyles that list.
    Ed().moveCursor(QTextCursor::Start);
    ASSERT_NO_FATAL_FAILURE(choose(6));
    EXPECT_EQ((QList<int>{r, r, 0, 0}), styles());
}

// Insert > File link opens on an empty name with its button saying "Link",
// in the real file dialog too.
TEST_F(EditorKeysTest, FileLinkDialogStartsEmptyWithALinkButton) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect());
    ASSERT_FALSE(QFileInfo::exists(form_->Options().PathHistory.FileLink)); // the first run's
    prompt_->AnswerOpenFiles({});                                           // cancelled
    ASSERT_NO_FATAL_FAILURE(Run("Menu_EditorInsFileLinks"));
    const auto asked = prompt_->RecordsOf(TPromptKind::OpenFiles);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(QStringLiteral("Insert file links"), asked[0].File.Title);
    EXPECT_EQ(QString(), asked[0].File.FileName);
    EXPECT_EQ(QStringLiteral("Link"), asked[0].File.AcceptLabel);

    // The Qt service puts the label on the dialog's button and no name in its field.
    TQtPromptService qt;
    TFileDialogRequest r = asked[0].File;
    QString button, name;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        if (auto *box = dialog->findChild<QDialogButtonBox *>())
            if (QPushButton *ok = box->button(QDialogButtonBox::Open)) button = ok->text();
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name = edit->text();
        dialog->reject();
    });
    QStringList files;
    EXPECT_FALSE(qt.OpenFiles(r, files));
    ASSERT_TRUE(seen);
    EXPECT_EQ(QStringLiteral("Link"), button);
    EXPECT_EQ(QString(), name);
}
