// TEditorController: the editor pane. It owns the formatting toolbar, the
// rich text editor and the Text menu with its commands, and loads and stores
// the note (or the file an attachment opened in it) of the selected item.
#pragma once

#include <QString>

#include "feature_controller.h"

class QComboBox;
class QMenu;
class QTextEdit;
class QToolBar;
class QToolButton;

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

    // The file of the item the editor shows: the note, or an attachment.
    QString NotesFileName = QStringLiteral("_~_~_notes.rtf");
    // A shortcut's outside file while it is in the editor.
    QString EditorDisplayName;

    // Loads the editor from NotesFileName of the item folder; false when there is none.
    bool LoadEditorFile(const QString &itemPath);
    // Stores the editor's text as NotesFileName of the item folder when it was
    // changed; false when there was nothing to store or storing failed.
    bool SaveItemNote(const QString &itemPath);
    // The text was changed and is not stored yet.
    bool IsModified() const;
    // Forgets the changes (the document is going, or edits are impossible).
    void DropChanges();
    void Clear();
    void SetReadOnly(bool readOnly);
    // The text shown while no document is open.
    void ShowPlaceholder();
    // The editor's hint by the file it shows and whether it can be edited.
    void UpdateEditorHint();
    // Back to the item's note, for the next item.
    void ResetFile();
    // "line : column" of the caret.
    QString CaretText() const;
    void FillFontLists();

  signals:
    void CaretMoved();
    // A file other than the note was stored in itemPath (the attachment list shows it).
    void AttachmentStored(const QString &itemPath);

  private:
    void DeclareCommands();
    void BuildMenu();
    bool Usable() const;
    bool Writable() const;

    QWidget *Panel_EditorArea = nullptr;
    QToolBar *ToolBar_Editor = nullptr;
    QComboBox *CBox_FontName = nullptr;
    QComboBox *CBox_FontSize = nullptr;
    QToolButton *Btn_FontColorTool = nullptr;
    QTextEdit *RxRichEdit1 = nullptr;
    QMenu *PopMenu_Editor = nullptr;
    QMenu *PopMenu_FontColor = nullptr;
};
