// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TFindController: finding text in the document. It owns the find commands
// (Find, Find next, Find previous and their toolbar buttons), the find dialog,
// the search pass over the outline and the found list pane with its menu.
// The files:
//   find_controller.cpp  commands, the search messages, the pass, single results
//   find_found_list.cpp  the found list: rows, positions, Go / Previous / Next
//   find_dialog.cpp      TDlgBox_FindText
//   find_text.cpp        search primitives, file bodies, the found node
//   note_search.cpp      note matches without building a document for every note
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "feature_controller.h"
#include "find_options.h"
#include "find_text.h"

class QMenu;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TAutoHintLine;

// What the search needs of the rest of the window.
class TFindHost {
  public:
    virtual ~TFindHost() = default;
    virtual QTreeWidget *OutlineTree() = 0;
    // Selects node in the outline; its note and attachments load.
    virtual void SelectOutlineItem(QTreeWidgetItem *node) = 0;
    // Selects the node of an item folder path; null when there is none.
    virtual QTreeWidgetItem *LocateItem(const QString &itemPath) = 0;
    virtual QTextEdit *NoteEditor() = 0;
    // Whether an attachment name is the note's and stays out of the list.
    virtual bool HiddenNoteFile(const QString &name) = 0;
    virtual void ShowAttachmentView() = 0;
    virtual void SelectAttachments(const QStringList &names) = 0;
    virtual bool FoundListShown() = 0;
    virtual void ShowFoundList(bool show) = 0;
};

class TFindController : public TFeatureController {
    Q_OBJECT
  public:
    // The messages the window sends itself (the user-message base 1024 + n).
    enum : int { MsgFindPrev = 1126, MsgFindNext = 1127, MsgFindText = 1128, MsgShowFound = 1130 };

    TFindController(TWindowHost &host, QObject *parent = nullptr);
    ~TFindController() override;
    // Set by the window before anything is searched.
    void SetFindHost(TFindHost *findHost) { fh_ = findHost; }

    // The found list pane; hideButton is the window's command that hides it.
    QWidget *BuildPane(QAction *hideButton);
    QWidget *Pane() const { return Panel_FoundList; }
    QTreeWidget *FoundList() const { return ListView2; }
    // The document went: the found list empties.
    void Clear();

    // ---- commands ----
    void Menu_FindClick();
    void Menu_FindNextClick();
    void Menu_FindPrevClick();
    void Menu_FoundListGoClick();
    void Menu_SeekPrevFoundClick();
    void Menu_SeekNextFoundClick();
    void Menu_FoundListClearClick();

    // The search messages: message is MsgFindPrev, MsgFindNext or MsgFindText.
    void PostSearch(int message, const TFindOptions &options);
    void SearchMessage(int message, TFindOptions options);
    // Runs one search with options now (what the messages do).
    void Search(const TFindOptions &options);

    // The result of the last search (reset when a search starts).
    const TFoundNode &FoundNode() const { return found_; }
    // The found list's entries, row by row.
    const std::vector<TFoundNode> &FoundEntries() const { return entries_; }
    // (row, word-match index or -1) of every position, and the cursor into them.
    const QList<QPair<int, int>> &Positions() const { return positions_; }
    int PositionCursor() const { return cursor_; }
    // A found entry is being shown (the attachment list shows only its matches).
    bool Navigating() const { return navigating_; }
    // Shows found entry node with its word match wordIndex (-1 none): the item
    // when it is still where it was; null when it is not.
    QTreeWidgetItem *ShowFoundEntry(const TFoundNode &node, int wordIndex);
    // The outline's selection moved to itemPath: a found entry left is no longer shown.
    void OutlineItemChanged(const QString &itemPath);

    // The toolbar hints follow the find text.
    void UpdateHints();

  signals:
    // The attachment list shows only these names (the found ones); none: all.
    void AttachmentFilterChanged(const std::optional<QStringList> &names);

  private:
    enum class TPassEnd { Found, NotFound, Cancelled };
    struct TPass;

    void DeclareCommands();
    TPassEnd RunPass(TPass &pass);
    // Searches node, and the branch below it when that is not loaded yet (in
    // the pass's order); true for a match that ends the pass.
    bool SearchVisit(TPass &pass, QTreeWidgetItem *node, bool down);
    // The items below path through the library, no nodes made (but the way
    // to a match); true for a match that ends the pass.
    bool SearchBelow(TPass &pass, const QString &path, bool down);
    // One item (node null when it has none yet); true when it matched.
    bool SearchItem(TPass &pass, const QString &title, const QString &path, QTreeWidgetItem *node);
    void SearchNote(TPass &pass, QBX_ENTRY folder);
    void SearchFiles(TPass &pass, const QString &path, QBX_ENTRY folder);
    // The note (or a shortcut's outside file) in bytes; false when there is none.
    bool ReadNote(QBX_ENTRY file, QByteArray &bytes);
    void AbortQuestion(TPass &pass, bool force);
    void ShowResult(const TFoundNode &node, int wordIndex);
    void AppendFound(const TFoundNode &node);
    void ShowPosition(int index);

    TFindHost *fh_ = nullptr;
    TFoundNode found_;
    std::vector<TFoundNode> entries_;
    QList<QPair<int, int>> positions_;
    int cursor_ = -1;
    bool navigating_ = false;
    QString shownPath_; // the item of the found entry on show

    QWidget *Panel_FoundList = nullptr;
    QTreeWidget *ListView2 = nullptr;
    QMenu *PopMenu_FoundList = nullptr;
};
