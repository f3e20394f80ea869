// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's inserts (tab, line, timestamp, links, text and picture files),
// its text utilities (" Remove special", UNIX to DOS, Apply as title), the
// outside text files it loads and saves, and opening links.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QUrl>

#include "editor_controller.h"
#include "hint_line.h"
#include "item_files.h"
#include "remove_special_dialog.h"
#include "rtf_text.h"
#include "rtf_writer.h"

namespace {

// Puts outside content into the editor, reworks selected text, exchanges whole texts with files
// and opens links. The inserts ask CanInsert first, and plain text goes in through InsertText as
// one undoable step. File contents are read into a scratch document or image before the editor is
// touched, so a file that cannot be loaded leaves the text as it was. Dialogs for text files start
// from one shared remembered path but keep separate filter choices. A clicked link is held in
// CurrentURL, which the link menu's handlers read; both ways of opening a link with the desktop
// end in OpenLink.
const QString kTextFilter = QStringLiteral("Text file(*.txt;*.rtf)|*.txt;*.rtf|Any file(*.*)|*.*");
// Captions and patterns alternate, parted by "|". FilterIndex counts these pairs from 1, so 2
// means the text files here.
const QString kLinkFilter = QStringLiteral(
    "Any file(*.*)|*.*|Text files(*.txt;*.rtf)|*.txt;*.rtf|Programs(*.exe;*.com;*.bat)|"
    "*.exe;*.com;*.bat");
const QString kPictureFilter =
    QStringLiteral("Picture(*.png;*.jpg;*.jpeg;*.gif;*.bmp)|*.png;*.jpg;*.jpeg;*.gif;*.bmp|"
                   "Any file(*.*)|*.*");

// The folder and name a dialog starts from, by a remembered path.
void StartAt(TFileDialogRequest &r, const QString &remembered) {
    // Only a place that exists: the first run's default (".\\") names none,
    // and would be put into the name field as it is.
    const QFileInfo info(remembered);
    if (remembered.isEmpty() || !info.exists()) return;
    // A remembered folder gives only the starting place and leaves the name field alone. A
    // remembered file gives both: /home/a/list.txt starts in /home/a with list.txt as the name.
    if (info.isDir()) {
        r.Directory = info.absoluteFilePath();
        return;
    }
    r.Directory = info.absolutePath();
    r.FileName = info.fileName();
}

// The selection as the " Remove special" steps read it: paragraphs end in "\r".
QString SelectionText(const QTextCursor &c) {
    // Qt marks a paragraph end in selected text with U+2029, not with a newline. Line breaks
    // within a paragraph come as U+2028 and stay as they are here.
    QString text = c.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\r');
    return text;
}

// A selection that holds more than control characters.
bool SelectionHasText(const QTextCursor &c) {
    return c.hasSelection() && !EditorText::IsBlank(c.selectedText());
}

} // namespace

bool TEditorController::CanInsert() const {
    // The editor pointer is tested before it is used, so the call is also valid before the pane
    // has been built.
    return Editable() && RxRichEdit1 && !RxRichEdit1->isReadOnly();
}

void TEditorController::InsertText(const QString &text) {
    QTextCursor c = RxRichEdit1->textCursor();
    // Inserting over a selection is a removal and an insertion; the edit block joins them, so that
    // one undo brings the old text back. A "\n" in the text starts a new paragraph.
    c.beginEditBlock();
    c.insertText(text);
    c.endEditBlock();
    RxRichEdit1->setTextCursor(c);
}

// ---- inserts ----

void TEditorController::Menu_EditorInsTabClick() {
    if (CanInsert()) InsertText(QStringLiteral("\t"));
}

void TEditorController::Menu_EditorInsDateTimeClick() {
    if (CanInsert()) InsertText(EditorText::DateTimeText(QDateTime::currentDateTime()));
}

void TEditorController::Menu_EditorInsHorizontalLineClick() {
    if (CanInsert()) InsertText(QString(39, u'-'));
}

void TEditorController::Menu_EditorInsFileLinksClick() {
    if (!CanInsert() || !Current().Selected()) return;
    auto &history = Options().PathHistory;
    TFileDialogRequest r;
    r.Title = QStringLiteral("Insert file links");
    r.Filter = kLinkFilter;
    r.FilterIndex = linkFilter_;
    r.MultiSelect = true;
    r.AcceptLabel = QStringLiteral("Link");
    StartAt(r, history.FileLink);
    QStringList files;
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return;
    // The filter and the path are remembered as soon as files are chosen, so they are kept even if
    // the next question is cancelled.
    linkFilter_ = r.FilterIndex;
    history.FileLink = files.first();
    const TMsgResult details =
        Prompt().MessageBox(QStringLiteral("Do you want to retrieve file size & timestamp ?"),
                            TMsgIcon::Question, TMsgButtons::YesNoCancel, TMsgResult::Yes);
    if (details == TMsgResult::Cancel) return;
    QString text;
    for (const QString &file : files) {
        const QFileInfo info(file);
        // Each link ends its own line, so the details or the next link do not run into it. With
        // details, a file takes the link line, a line with time and size in bytes, and an empty
        // line.
        text += EditorText::FileLink(info.absoluteFilePath()) + u'\n';
        if (details == TMsgResult::Yes)
            text += QStringLiteral("Modify Time : ") +
                    EditorText::DateTimeText(info.lastModified()) +
                    QStringLiteral("\tFile Size : ") + QString::number(info.size()) +
                    QStringLiteral("\n\n");
    }
    // The links are collected into one string first, so a single undo removes all of them.
    InsertText(text);
}

void TEditorController::Menu_EditorInsFolderLinkClick() {
    if (!CanInsert()) return;
    auto &history = Options().PathHistory;
    QString folder;
    if (!Prompt().SelectFolder(QStringLiteral("Please select a folder to link"), history.FolderLink,
                               folder) ||
        folder.isEmpty())
        return;
    // Stored only after a folder was really chosen; cancelling keeps the earlier starting place.
    history.FolderLink = folder;
    InsertText(EditorText::FileLink(folder) + u'\n');
}

void TEditorController::Menu_EditorInsTextFileClick() {
    if (!CanInsert()) return;
    auto &history = Options().PathHistory;
    TFileDialogRequest r;
    r.Title = QStringLiteral("Insert text file");
    r.Filter = kTextFilter;
    r.FilterIndex = insertFilter_;
    StartAt(r, history.TxtFile);
    QStringList files;
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return;
    insertFilter_ = r.FilterIndex;
    // Loading and saving text files use this same path, so the next of those dialogs starts at
    // this file.
    history.TxtFile = files.first();
    QFile f(files.first());
    QTextDocument doc;
    // The file is parsed into a document of its own, so on failure the message is the only effect
    // and the selection is still there.
    if (!f.open(QIODevice::ReadOnly) || !TRtfText::Load(f.readAll(), &doc)) {
        Prompt().Message(QStringLiteral("Errors detected in loading text."), TMsgIcon::None);
        return;
    }
    // The file's formatting comes along.
    QTextCursor c = RxRichEdit1->textCursor();
    c.beginEditBlock();
    // Replaces the selection, if there is one, with the loaded content; the edit block makes that
    // a single undo step.
    c.insertFragment(QTextDocumentFragment(&doc));
    c.endEditBlock();
    RxRichEdit1->setTextCursor(c);
}

// There are no embedded objects here: a picture file takes their place.
void TEditorController::Menu_InsObjClick() {
    TWaitCursor wait;
    CheckReadOnly();
    if (!CanInsert()) return;
    TFileDialogRequest r;
    r.Title = QStringLiteral("Insert picture");
    r.Filter = kPictureFilter;
    QStringList files;
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return;
    QImage image;
    // The image is decoded before the cursor is touched. A file that matches the filter but holds
    // no readable picture ends here.
    if (!image.load(files.first())) {
        Prompt().Message(QStringLiteral("Errors detected in loading picture."), TMsgIcon::None);
        return;
    }
    QTextCursor c = RxRichEdit1->textCursor();
    // The document receives the pixels, not a link to the file, so the picture no longer depends
    // on the file staying in place.
    c.insertImage(image);
    RxRichEdit1->setTextCursor(c);
}

// ---- text utilities ----

void TEditorController::Menu_EditorRemoveSpecialClick() {
    QTextCursor c = RxRichEdit1->textCursor();
    if (!Current().Selected() || !SelectionHasText(c)) return;
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    TDlgBox_RemoveSpaceReturn dialog(removeSpecial_, Host.Window());
    if (Prompt().ExecDialog(dialog, dialog.objectName()) != QDialog::Accepted) return;
    // The choices are taken over only after OK, so a cancelled dialog does not alter what the next
    // one starts with.
    removeSpecial_ = dialog.Choices();
    // The steps work on "\r" as the paragraph end, and the result needs "\n" to become paragraphs
    // again: "a\rb" goes back as "a\nb", two paragraphs. It returns as plain text, so formatting
    // that varied within the selection is lost.
    QString text = EditorText::RemoveSpecial(SelectionText(c), removeSpecial_);
    InsertText(text.replace(u'\r', u'\n'));
}

// A line break inside a paragraph is the "\n" of a Unix text here; it
// becomes a paragraph end, as "\r\n" is in the editor.
void TEditorController::Menu_EditorUnixToDosClick() {
    QTextCursor c = RxRichEdit1->textCursor();
    if (!Current().Selected() || !SelectionHasText(c)) return;
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    QString text = SelectionText(c);
    // U+2028 is how the editor holds a line break inside a paragraph. As "\n" it can be told apart
    // from the paragraph ends, which SelectionText has made "\r".
    text.replace(QChar::LineSeparator, u'\n');
    text = EditorText::UnixToDos(text);
    // Pairs must shrink to one "\n" before the single "\r" are replaced. The other way round,
    // "a\r\nb" would become "a\n\nb" and gain an empty paragraph.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    InsertText(text.replace(u'\r', u'\n'));
}

void TEditorController::Menu_CopyToCaptionClick() {
    const QTextCursor c = RxRichEdit1->textCursor();
    if (!Current().Selected() || !SelectionHasText(c)) return;
    CheckReadOnly();
    // Paragraph ends become spaces before control characters are stripped, so words from
    // neighbouring paragraphs stay apart: "Shopping" and "list" on two lines give "Shopping list".
    const QString title =
        EditorText::StripControls(c.selectedText().replace(QChar::ParagraphSeparator, u' '));
    // The title is only announced here; naming the item is left to whoever receives the signal. A
    // selection that strips down to nothing keeps the old title.
    if (!title.isEmpty()) emit TitleApplied(title);
}

void TEditorController::Menu_OpenAsURLClick() {
    const QTextCursor c = RxRichEdit1->textCursor();
    // A single character is not tried as a link. The text is only read, so this also works while
    // the editor is read-only.
    if (c.selectedText().size() <= 1 || !SelectionHasText(c)) return;
    const QString link = EditorText::OpenableLink(c.selectedText());
    if (!link.isEmpty()) OpenLink(link);
}

// ---- outside text files ----

void TEditorController::Menu_LoadTextFileClick() {
    if (!CanInsert()) return;
    auto &history = Options().PathHistory;
    TFileDialogRequest r;
    r.Title = QStringLiteral("Load text");
    r.Filter = kTextFilter;
    r.FilterIndex = loadFilter_;
    StartAt(r, history.TxtFile);
    QStringList files;
    if (!Prompt().OpenFiles(r, files) || files.isEmpty()) return;
    loadFilter_ = r.FilterIndex;
    history.TxtFile = files.first();
    // The question comes up only when there is text to lose, and its default answer is No.
    if (!RxRichEdit1->document()->isEmpty() &&
        Prompt().MessageBox(
            QStringLiteral("This file will overwrite all text in the editor!\n\nAre you sure?"),
            TMsgIcon::Question, TMsgButtons::YesNo, TMsgResult::No) != TMsgResult::Yes)
        return;
    QFile f(files.first());
    QTextDocument loaded;
    // Loading is finished before the replacement starts, so a failure here keeps the existing text
    // even though the user agreed to overwrite it.
    if (!f.open(QIODevice::ReadOnly) || !TRtfText::Load(f.readAll(), &loaded)) {
        Prompt().Message(QStringLiteral("Errors detected in loading text."), TMsgIcon::None);
        return;
    }
    // One undoable step that replaces everything.
    QTextCursor c(RxRichEdit1->document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertFragment(QTextDocumentFragment(&loaded));
    c.endEditBlock();
    // Set outright, so that the replaced text counts as changed and not yet stored.
    RxRichEdit1->document()->setModified(true);
}

void TEditorController::Menu_SaveToTextFileClick() {
    // An open document is enough; exporting only reads the editor and is allowed when the text
    // cannot be edited.
    if (!Doc()) return;
    auto &history = Options().PathHistory;
    TFileDialogRequest r;
    r.Title = QStringLiteral("Save text");
    r.Filter = QStringLiteral(
        "Rich text file(*.rtf)|*.rtf|Plain text file(*.txt)|*.txt|Any file(*.*)|*.*");
    r.FilterIndex = saveFilter_;
    r.DefaultExt = QStringLiteral("rtf");
    r.OverwritePrompt = true;
    StartAt(r, history.TxtFile);
    QString file;
    if (!Prompt().SaveFile(r, file) || file.isEmpty()) return;
    saveFilter_ = r.FilterIndex;
    history.TxtFile = file;
    QByteArray bytes;
    // The chosen filter decides the format, not the ending of the name: 2 is the plain text pair,
    // and the other two write RTF. A name ending in .txt under the first filter therefore still
    // receives RTF.
    if (r.FilterIndex == 2) {
        if (!Prompt().AskYes(QStringLiteral("This will export pure text in the editor without any "
                                            "formats.\n\nAre you sure?")))
            return;
        bytes = RxRichEdit1->toPlainText().toUtf8();
    } else {
        bytes = TRtfWriter::Write(*RxRichEdit1->document());
    }
    // The document's modified flag is not touched here, since a copy outside does not store the
    // item's own note.
    if (!ItemFiles::WriteWhole(file, bytes))
        Prompt().Message(QStringLiteral("Errors detected while saving text."), TMsgIcon::None);
}

// ---- links ----

void TEditorController::BuildUrlMenu() {
    // The ids given here are the ones PopMenu_URLPopup looks up with Cmd, so a renamed id must
    // change in both places.
    TCommandTable &t = commands_;
    t.Add("Menu_OpenURLInplace", "Open URL in Quillmark", {}, {}, {},
          [this] { Menu_OpenURLInplaceClick(); });
    t.Add("Menu_OpenURLNewWin", "Open URL in default web browser", {}, {}, {},
          [this] { Menu_OpenURLNewWinClick(); });
    t.Add("Menu_CopyURL", "Copy URL to clipboard", {}, {}, {}, [this] { Menu_CopyURLClick(); });
    // The handler is empty because choosing an entry closes the menu by itself.
    t.Add("Menu_CancelURL", "Cancel", {}, {}, {}, [] {});
    PopMenu_URL = new QMenu(Host.Window());
    PopMenu_URL->setObjectName(QStringLiteral("PopMenu_URL"));
    for (const char *id :
         {"Menu_OpenURLInplace", "Menu_OpenURLNewWin", "Menu_CopyURL", "Menu_CancelURL"})
        PopMenu_URL->addAction(t.Action(id));
    // The captions given above are only a start; they are set anew each time the menu is about to
    // show, to suit the link clicked last.
    connect(PopMenu_URL, &QMenu::aboutToShow, this, [this] { PopMenu_URLPopup(); });
}

void TEditorController::PopMenu_URLPopup() {
    struct Row {
        bool Inplace;
        const char *InplaceCaption, *InplaceHint, *NewWin, *NewWinHint, *Copy, *CopyHint;
    };
    static const Row kFile{true,
                           "Open UNC in Quillmark",
                           "Try opening UNC in Quillmark",
                           "Open UNC in default program",
                           "Send UNC name to default program",
                           "Copy UNC name to clipboard",
                           "Copy UNC name to clipboard"};
    // For a mail address the first entry is hidden, so its two texts stay empty and are not used.
    static const Row kMail{false,
                           "",
                           "",
                           "Write to ...",
                           "Send E-mail ...",
                           "Copy address to clipboard",
                           "Copy E-mail address to clipboard"};
    static const Row kOther{true,
                            "Open URL in Quillmark",
                            "Navigate URL with embedded web browser",
                            "Open URL in default web browser",
                            "Navigate URL with default web browser",
                            "Copy URL to clipboard",
                            "Copy URL address to clipboard"};
    const EditorText::TLinkKind kind = EditorText::LinkKind(CurrentURL);
    const Row &row = kind == EditorText::TLinkKind::File   ? kFile
                     : kind == EditorText::TLinkKind::Mail ? kMail
                                                           : kOther;
    auto set = [](QAction *a, const char *caption, const char *hint) {
        a->setText(QString::fromLatin1(caption));
        a->setStatusTip(QString::fromLatin1(hint));
    };
    QAction *inplace = Cmd(QStringLiteral("Menu_OpenURLInplace"));
    inplace->setVisible(row.Inplace);
    // A hidden entry keeps its former caption. That does no harm, because a row that shows it
    // again also sets its text.
    if (row.Inplace) set(inplace, row.InplaceCaption, row.InplaceHint);
    set(Cmd(QStringLiteral("Menu_OpenURLNewWin")), row.NewWin, row.NewWinHint);
    set(Cmd(QStringLiteral("Menu_CopyURL")), row.Copy, row.CopyHint);
}

void TEditorController::RxRichEdit1URLClick(const QString &url) {
    // Stored before either branch, because the handlers take the link from this field. popup()
    // returns before the user has chosen, so the parameter would not last long enough.
    CurrentURL = url;
    if (Options().editor.URLClickMenu) {
        PopMenu_URL->popup(QCursor::pos());
        return;
    }
    // With the menu switched off, a click opens the link directly, by the same handler as the menu
    // entry.
    Guarded([this] { Menu_OpenURLNewWinClick(); });
}

void TEditorController::Menu_OpenURLInplaceClick() {
    QString url = CurrentURL;
    // Works on a copy, so CurrentURL keeps the link as clicked. Only "%20" is turned back into a
    // space; other escapes stay, so "a%20b%41" becomes "a b%41".
    url.replace(QStringLiteral("%20"), QStringLiteral(" "));
    emit OpenInplaceRequested(url);
}

void TEditorController::Menu_OpenURLNewWinClick() {
    QString url = CurrentURL;
    url.replace(QStringLiteral("%20"), QStringLiteral(" "));
    OpenLink(url);
}

void TEditorController::Menu_CopyURLClick() {
    QString url = CurrentURL;
    url.replace(QStringLiteral("%20"), QStringLiteral(" "));
    // Seven is the length of "mailto:". The prefix is matched in either case, and the clipboard
    // receives the bare address.
    if (url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) url.remove(0, 7);
    QApplication::clipboard()->setText(url);
}

bool TEditorController::OpenLink(const QString &link) {
    // A document may not be the user's own: a program it names starts only
    // when the user says so.
    const QString program = EditorText::LocalProgramOf(link);
    if (!program.isEmpty() &&
        Prompt().MessageBox(QStringLiteral("Open this program?\n\n'") + program +
                                QStringLiteral("'\n\nA link in the text starts it."),
                            TMsgIcon::Warning, TMsgButtons::YesNo,
                            TMsgResult::No) != TMsgResult::Yes)
        return false;
    const QString local = EditorText::LocalPathOf(link);
    // A local path goes through fromLocalFile, which takes characters such as "#" and "?" as part
    // of the name; parsed as a URL they would start a fragment or a query. Other links are parsed
    // tolerantly.
    const QUrl url = local.isEmpty() ? QUrl(link, QUrl::TolerantMode) : QUrl::fromLocalFile(local);
    // An empty link also stops here, since an empty QUrl is not valid.
    if (!url.isValid()) return false;
    return Host.OpenUrl(url);
}

QString TEditorController::LinkAt(int pos) const {
    if (!Options().editor.URLDetect) return QString();
    // Only the paragraph around pos is searched, so a link cannot run across a paragraph end. A
    // position outside the document gives an invalid block and an empty result.
    const QTextBlock block = RxRichEdit1->document()->findBlock(pos);
    if (!block.isValid()) return QString();
    // FindLinks counts from the start of the paragraph, while pos counts from the start of the
    // document. With a paragraph at 100, position 112 is offset 12; a link with Start 8 and Length
    // 10 covers offsets 8 to 17 and is found, but offset 18 is already past it.
    const int offset = pos - block.position();
    const QString text = block.text();
    for (const EditorText::TTextLink &l : EditorText::FindLinks(text))
        if (offset >= l.Start && offset < l.Start + l.Length) return text.mid(l.Start, l.Length);
    return QString();
}
