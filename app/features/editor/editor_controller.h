// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TEditorController: the editor pane. It owns the formatting toolbar, the
// rich text editor and the Text menu with its commands, and loads and stores
// the note (or the file an attachment opened in it) of the selected item.
// The files:
//   editor_controller.cpp  the pane, the command table, loading and storing
//   editor_format.cpp      formatting: toolbar, colour popup, font dialog, clipboard, undo
//   editor_inserts.cpp     inserts, text utilities, outside text files, links
#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextCharFormat>

#include <functional>

#include "editor_text.h"
#include "feature_controller.h"
#include "outline_node.h"

class QComboBox;
class QMenu;
class QTextDocument;
class QTextEdit;
class QToolBar;
class QToolButton;
class TLinkHighlighter;

class TEditorController : public TFeatureController {
    Q_OBJECT
  public:
    explicit TEditorController(TWindowHost &host, QObject *parent = nullptr);

    // The pane: the formatting toolbar over the editor.
    QWidget *BuildPane();
    QWidget *Pane() const { return Panel_EditorArea; }
    QTextEdit *Editor() const { return RxRichEdit1; }
    // The Text menu, also the editor's context menu.
    QMenu *Menu() const { return PopMenu_Editor; }
    QMenu *UrlMenu() const { return PopMenu_URL; }
    QMenu *ColorMenu() const { return PopMenu_FontColor; }

    // The file of the item the editor shows: the note, or an attachment.
    const QString &ShownFileName() const { return NotesFileName; }
    // A shortcut's outside file while it is in the editor; empty otherwise.
    const QString &OutsideFileName() const { return EditorDisplayName; }

    // Loads the editor from the shown file of the item folder; false when there is none.
    bool LoadEditorFile(const QString &itemPath);
    // Shows the file name of the item folder (an attachment) in place of the note.
    bool ShowItemFile(const QString &itemPath, const QString &name);
    // Stores the editor's text as NotesFileName of the item folder when it was
    // changed; false when there was nothing to store or storing failed.
    bool SaveItemNote(const QString &itemPath);
    // The text was changed and is not stored yet.
    bool IsModified() const;
    // The editor's text as SaveItemNote would store it in the document (RTF,
    // or plain text for a plain file or the plain-text option).
    QByteArray StoredBytes() const;
    // The same bytes made in steps on the window's thread, each taking about
    // budgetMs: true with bytes once done; stale set (and false) when the
    // text was changed or replaced since this was asked for.
    using TStepWrite = std::function<bool(int budgetMs, QByteArray &bytes, bool &stale)>;
    TStepWrite StoredBytesInSteps() const;
    // Forgets the changes (the document is going, or edits are impossible).
    void DropChanges();
    void Clear();
    // The editor takes typing exactly when the current item's rule allows it.
    void ApplyEditRule();
    // The text shown while no document is open.
    void ShowPlaceholder();
    // The editor's hint by the file it shows and whether it can be edited.
    void UpdateEditorHint();
    // Back to the item's note, for the next item.
    void ResetFile();
    // "line : column" of the caret.
    QString CaretText() const;
    void FillFontLists();
    // The editor options: wrapping, tabs, returns, background, link detection.
    void ApplyOptions();
    // The commands by their rules, and the font lists by editability.
    void RefreshCommands() override;
    // The link detected in the text at position pos; empty when none.
    QString LinkAt(int pos) const;

    // ---- commands (handler names as the window's menus know them) ----
    void Menu_EditorUndoClick();
    void Menu_EditorRedoClick();
    void Menu_EditorCutClick();
    void Menu_EditorCopyClick();
    void Menu_EditorPasteClick();
    void Menu_EditorPasteEspicalClick();
    void Menu_EditorClearClick();
    void Menu_EditorSelectAllClick();
    void Menu_EditorFontClick();
    void Menu_EditorParagraphClick();
    void Btn_FontColorClick();
    void Btn_FontColorDropdown();
    // A colour of the popup (a Windows colour value) chosen.
    void PopMenu_FontColorClick(int colorRef);
    void Btn_FontBoldClick();
    void Btn_FontItalicClick();
    void Btn_FontUnderlineClick();
    void Btn_FontStrikeOutClick();
    // Raises or lowers the selection (alignment superscript or subscript), or
    // puts it back on the line when it is so already.
    void Btn_FontVerticalClick(QTextCharFormat::VerticalAlignment alignment);
    // tag 0 left, 1 centre, 2 right
    void Btn_AlignmentClick(int tag);
    void CBox_FontNameChange(const QString &name);
    void CBox_FontSizeChange(const QString &text);
    // The toolbar shows the format at the caret.
    void UpdateToolbarState();

    void Menu_EditorInsTabClick();
    void Menu_EditorInsDateTimeClick();
    void Menu_EditorInsHorizontalLineClick();
    void Menu_EditorInsFileLinksClick();
    void Menu_EditorInsFolderLinkClick();
    void Menu_EditorInsTextFileClick();
    void Menu_InsObjClick();
    void Menu_EditorRemoveSpecialClick();
    void Menu_EditorUnixToDosClick();
    void Menu_OpenAsURLClick();
    void Menu_CopyToCaptionClick();
    void Menu_SaveToTextFileClick();
    void Menu_LoadTextFileClick();

    // A link in the text was clicked.
    void RxRichEdit1URLClick(const QString &url);
    // Sets the link menu's entries by the current link.
    void PopMenu_URLPopup();
    void Menu_OpenURLInplaceClick();
    void Menu_OpenURLNewWinClick();
    void Menu_CopyURLClick();
    // Opens a link with the desktop; a local program or script only after the
    // user agreed. False when nothing was opened.
    bool OpenLink(const QString &link);

  signals:
    void CaretMoved();
    // A file other than the note was stored in itemPath (the attachment list shows it).
    void AttachmentStored(const QString &itemPath);
    // The user asked for the selected item to be named title.
    void TitleApplied(const QString &title);
    // The editor now shows, or stopped showing, an outside file.
    void OutsideFileShown();
    // The user asked for url in the web browser pane.
    void OpenInplaceRequested(const QString &url);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void DeclareCommands();
    void BuildMenu();
    void BuildUrlMenu();
    bool Usable() const;
    // The shown file of the item is stored as RTF (not for a shortcut's target).
    bool StoresRich() const;
    bool Writable() const;
    // Guard of the inserts: true when the text may change.
    bool CanInsert() const;
    // Replaces the selection by text as one undoable step.
    void InsertText(const QString &text);
    void MergeFormat(const QTextCharFormat &format);
    // Asks once per outside file and open document before writing into it.
    bool ConsentToOutsideWrite(const QString &target);
    void ShowLetterMessage();
    // The focus goes back to the text once the event at hand is done.
    void ReturnToText();
    void SetColorGlyph(int colorRef);
    // A new, empty document for the editor with the editor's settings and the
    // default character format (returned in def), links marked when asked.
    QTextDocument *NewEditorDocument(QTextCharFormat &def);
    // Shows doc in the editor in place of the shown document.
    void ShowDocument(QTextDocument *doc);

    QString NotesFileName = kNoteFileName; // the shown file of the item
    QString EditorDisplayName;             // a shortcut's outside file while it is shown
    QString CurrentURL;                    // the text of the last clicked link

    QWidget *Panel_EditorArea = nullptr;
    QToolBar *ToolBar_Editor = nullptr;
    QComboBox *CBox_FontName = nullptr;
    QComboBox *CBox_FontSize = nullptr;
    QToolButton *Btn_FontColorTool = nullptr;
    QTextEdit *RxRichEdit1 = nullptr;
    QMenu *PopMenu_Editor = nullptr;
    QMenu *PopMenu_FontColor = nullptr;
    QMenu *PopMenu_URL = nullptr;
    // Marks links while URLDetect is on; it belongs to the shown document.
    QPointer<TLinkHighlighter> linkHighlighter_;

    QSet<QString> outsideConsent_;        // outside files the user let us write, this document
    int fontColor_ = 0;                   // last colour of the popup (Windows colour value)
    TRemoveSpecialChoices removeSpecial_; // the dialog's last choices, for the run
    int paragraphPage_ = 0;               // the paragraph dialog's last page, for the run
    int loadFilter_ = 1, saveFilter_ = 1, insertFilter_ = 1, linkFilter_ = 1;
    bool updatingToolbar_ = false; // the lists are being set, not chosen
};
