// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_controller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app_exception.h"
#include "app_icons.h"
#include "doc_names.h"
#include "find_dialog.h"
#include "hint_line.h"
#include "item_files.h"
#include "note_search.h"
#include "outline_node.h"
#include "rtf_text.h"
#include "title_bar.h"

namespace {

// Ends a pass quietly: the user aborted, or the document went meanwhile.
struct TSearchEnd {};

// The largest note or file read whole to search it as a note.
constexpr qint64 kMaxNoteSize = 64LL * 1024 * 1024;
// How often the pass shows its progress and lets the window's events run.
constexpr qint64 kProgressMs = 40;

// The outline's nodes in display order: pre-order, collapsed branches
// included. A branch not loaded yet is left out; the pass searches it through
// the library (SearchVisit).
QTreeWidgetItem *NextInOrder(QTreeWidgetItem *node) {
    if (node->childCount() > 0) return node->child(0);
    for (QTreeWidgetItem *n = node; n; n = n->parent()) {
        if (QTreeWidgetItem *s = NextSibling(n)) return s;
    }
    return nullptr;
}

QTreeWidgetItem *LastDescendant(QTreeWidgetItem *node) {
    while (node && node->childCount() > 0)
        node = node->child(node->childCount() - 1);
    return node;
}

QTreeWidgetItem *PrevInOrder(QTreeWidgetItem *node) {
    if (QTreeWidgetItem *s = PrevSibling(node)) return LastDescendant(s);
    return node->parent();
}

QTreeWidgetItem *FirstItem(QTreeWidget *tree) {
    return tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
}

QTreeWidgetItem *LastItem(QTreeWidget *tree) {
    const int n = tree->topLevelItemCount();
    return n > 0 ? LastDescendant(tree->topLevelItem(n - 1)) : nullptr;
}

// One piece of a note read from the library into memory.
uint8_t AppendPiece(const void *data, int32_t size, intptr_t user) {
    reinterpret_cast<QByteArray *>(user)->append(static_cast<const char *>(data), size);
    return 1;
}

// One piece of an attachment through the body search; stops once found.
uint8_t ScanPiece(const void *data, int32_t size, intptr_t user) {
    return !reinterpret_cast<FindText::TBodyScan *>(user)->Feed(static_cast<const char *>(data),
                                                                size);
}

// The node of an item folder path, its branch loaded on the way; null when
// the outline has none.
QTreeWidgetItem *NodeOfPath(QTreeWidget *tree, const QString &path) {
    if (!path.startsWith(kOutlineRoot)) return nullptr;
    const QStringList names = path.mid(kOutlineRoot.size()).split(u'\\', Qt::SkipEmptyParts);
    QTreeWidgetItem *found = nullptr;
    for (const QString &name : names) {
        FillChildren(found);
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem *match = nullptr;
        for (int k = 0; k < count && !match; ++k) {
            QTreeWidgetItem *n = found ? found->child(k) : tree->topLevelItem(k);
            if (const TNodeData *d = NodeDataOf(n); d && d->Name == name) match = n;
        }
        if (!match) return nullptr;
        found = match;
    }
    return found;
}

QByteArray ReadFileBytes(const QString &path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || f.size() > kMaxNoteSize || !f.open(QIODevice::ReadOnly))
        return {};
    // At its size: no buffer of the largest size, and no endless read of a
    // device a shortcut may name.
    return f.read(f.size());
}

} // namespace

struct TFindController::TPass {
    TFindOptions Options;
    QString Text;
    bool CaseSens = false;
    bool Collect = false;
    bool Down = true;
    bool Sub = false;
    std::unique_ptr<TAutoHintLine> Hint;
    std::optional<FindText::TFileBodySearch> Body;
    std::optional<NoteSearch::TProbe> Probe; // whether a note may hold the text
    QByteArray NoteBytes;                    // the note being searched
    QElapsedTimer Progress;                  // since the progress was last shown
    quint32 Scope() const { return Options.ScopeFlags; }
};

TFindController::TFindController(TWindowHost &host, QObject *parent)
    : TFeatureController(host, parent) {
    DeclareCommands();
    // Before the panes load: leaving a found entry lifts the attachment filter.
    connect(&Current(), &TCurrentItem::Changed, this, &TFindController::OutlineItemChanged);
}

TFindController::~TFindController() = default;

// One row per command: id, caption, key, hint, the rule that enables it and the handler.
void TFindController::DeclareCommands() {
    auto canFind = [this] { return Doc() && !Host.OutlineEmpty(); };
    auto found = [this] { return ListView2 && ListView2->topLevelItemCount() > 0; };
    TCommandTable &t = commands_;
    t.Add("Menu_Find", "&Find ...", QKeySequence("Ctrl+F"), "Find|Find text in the document",
          canFind, [this] { Menu_FindClick(); });
    // An empty find text opens the dialog, so these need no text.
    t.Add("Menu_FindNext", "Find next", QKeySequence("F3"), "Find Next", canFind,
          [this] { Menu_FindNextClick(); });
    t.Add("Menu_FindPrev", "Find previous", QKeySequence("Ctrl+F3"), "Find Previous", canFind,
          [this] { Menu_FindPrevClick(); });
    t.Add(
        "Menu_FoundListGo", "Go", {}, {},
        [this] { return ListView2 && !ListView2->selectedItems().isEmpty(); },
        [this] { Menu_FoundListGoClick(); });
    t.Add("Menu_SeekPrevFound", "Previous match", QKeySequence("Alt+Up"), {}, found,
          [this] { Menu_SeekPrevFoundClick(); });
    t.Add("Menu_SeekNextFound", "Next match", QKeySequence("Alt+Down"), {}, found,
          [this] { Menu_SeekNextFoundClick(); });
    t.Add("Menu_FoundListClear", "Clear all", {}, {}, found,
          [this] { Menu_FoundListClearClick(); });

    // The main toolbar's buttons and the found list's title bar.
    t.AddButton("Menu_FindPrev", AppIcons::ToolIcon("findprev"), "Find Previous", "Find Previous",
                {});
    t.AddButton("Menu_Find", AppIcons::ToolIcon("find"), "Find", "Find|Find text", {});
    t.AddButton("Menu_FindNext", AppIcons::ToolIcon("findnext"), "Find Next", "Find Next", {});
    t.AddButton("Menu_SeekPrevFound", AppIcons::ToolIcon("up"), "Previous match", "Previous match",
                {});
    t.AddButton("Menu_SeekNextFound", AppIcons::ToolIcon("down"), "Next match", "Next match", {});
}

void TFindController::UpdateHints() {
    const QString &text = Options().FindOptions.FindText;
    const QString prev = text.isEmpty() ? QStringLiteral("Find Previous")
                                        : QStringLiteral("Find Previous '") + text + u'\'';
    const QString next =
        text.isEmpty() ? QStringLiteral("Find Next") : QStringLiteral("Find Next '") + text + u'\'';
    for (QAction *a : {commands_.Button("Menu_FindPrev"), Cmd("Menu_FindPrev")}) {
        a->setToolTip(prev);
        a->setStatusTip(prev);
    }
    for (QAction *a : {commands_.Button("Menu_FindNext"), Cmd("Menu_FindNext")}) {
        a->setToolTip(next);
        a->setStatusTip(next);
    }
}

// ---- the commands ----

void TFindController::Menu_FindClick() {
    if (!Doc()) return;
    TFindOptions copy = Options().FindOptions;
    TDlgBox_FindText dialog(copy, Host.Window());
    connect(&dialog, &TDlgBox_FindText::FindPrevRequested, this,
            [this](const TFindOptions &o) { PostSearch(MsgFindPrev, o); });
    connect(&dialog, &TDlgBox_FindText::FindNextRequested, this,
            [this](const TFindOptions &o) { PostSearch(MsgFindNext, o); });
    if (Prompt().ExecDialog(dialog, QStringLiteral("TDlgBox_FindText")) != QDialog::Accepted)
        return;
    Options().FindOptions = copy;
    UpdateHints();
    // Nothing to look for: the dialog asked for nothing.
    if (!copy.FindText.isEmpty()) PostSearch(MsgFindText, copy);
}

void TFindController::Menu_FindNextClick() {
    if (!Doc()) return;
    TFindOptions &o = Options().FindOptions;
    o.Direction = TFindOptions::DirDown;
    if (o.FindText.isEmpty()) {
        Menu_FindClick();
        return;
    }
    PostSearch(MsgFindNext, o);
}

void TFindController::Menu_FindPrevClick() {
    if (!Doc()) return;
    TFindOptions &o = Options().FindOptions;
    o.Direction = TFindOptions::DirUp;
    if (o.FindText.isEmpty()) {
        Menu_FindClick();
        return;
    }
    PostSearch(MsgFindPrev, o);
}

// ---- the search messages ----

void TFindController::PostSearch(int message, const TFindOptions &options) {
    QMetaObject::invokeMethod(
        this, [this, message, options] { SearchMessage(message, options); }, Qt::QueuedConnection);
}

void TFindController::SearchMessage(int message, TFindOptions options) {
    if (!Doc() || !fh_) return;
    if (message == MsgFindNext) options.Direction = TFindOptions::DirDown;
    if (message == MsgFindPrev) options.Direction = TFindOptions::DirUp;
    Guarded([&] { Search(options); });
}

void TFindController::Search(const TFindOptions &options) {
    if (options.FindText.isEmpty()) return;
    TPass pass;
    pass.Options = options;
    pass.Text = options.FindText;
    pass.CaseSens = options.OptionFlags & TFindOptions::CaseSens;
    pass.Collect = options.OptionFlags & TFindOptions::FoundList;
    pass.Down = options.Direction != TFindOptions::DirUp;
    // Sub items are searched downwards only.
    pass.Sub = pass.Down && (options.ScopeFlags & TFindOptions::InSubNodes);
    if (pass.Collect) fh_->ShowFoundList(true);

    TPassEnd end = TPassEnd::Cancelled;
    try {
        end = RunPass(pass);
    } catch (const TSearchEnd &) {
        end = TPassEnd::Cancelled; // the user's Yes, or the document went
    }
    if (pass.Collect) return;
    if (end == TPassEnd::Found) {
        ShowResult(found_, found_.WordMatches.isEmpty() ? -1 : 0);
    } else if (end == TPassEnd::NotFound) {
        Prompt().Message(QStringLiteral("Search '") + pass.Text + QStringLiteral("' not found."),
                         TMsgIcon::Information);
    }
}

TFindController::TPassEnd TFindController::RunPass(TPass &pass) {
    QTreeWidget *tree = fh_->OutlineTree();
    if (tree->topLevelItemCount() == 0) return TPassEnd::NotFound;

    // The document is view-only and the editor takes no typing while the pass
    // runs; both end with the pass, the view-only state first.
    struct THold {
        TCurrentItem *Item;
        TPass &Pass;
        THold(TCurrentItem *c, TPass &p) : Item(c), Pass(p) { Item->HoldEditing(true); }
        ~THold() {
            Pass.Hint.reset();
            Item->HoldEditing(false);
        }
    } hold(&Current(), pass);
    pass.Hint = std::make_unique<TAutoHintLine>(Host, QStringLiteral("Searching ..."), false, true);
    Session().UserAbort = false;
    found_.Reset();

    QTreeWidgetItem *selected = tree->currentItem();
    // The selected item's note first, from the caret, as the editor holds it now.
    if (selected && (pass.Scope() & TFindOptions::InEditor)) {
        QTextEdit *editor = fh_->NoteEditor();
        const QString text = TRtfText::PlainText(*editor->document());
        const QTextCursor caret = editor->textCursor();
        const int n = int(pass.Text.size());
        qsizetype pos = pass.Down ? caret.selectionEnd() : caret.selectionStart();
        for (;;) {
            const qsizetype at = pass.Down
                                     ? FindText::Forward(text, pass.Text, pos, pass.CaseSens)
                                     : FindText::Backward(text, pass.Text, pos, pass.CaseSens);
            if (at < 0) break;
            found_.WordMatches.append({int(at), int(at) + n});
            if (!pass.Collect) break;
            pos = pass.Down ? at + n : at;
        }
        if (!found_.WordMatches.isEmpty()) {
            found_.Item = selected;
            found_.ItemPath = ItemPathOf(selected);
            if (!pass.Collect) return TPassEnd::Found;
            found_.LookFor = pass.Text;
            AppendFound(found_);
        }
    }

    if (pass.Sub) {
        if (selected && !ChildrenFilled(selected) &&
            SearchBelow(pass, ItemPathOf(selected), true) && !pass.Collect)
            return TPassEnd::Found;
        for (QTreeWidgetItem *n = selected ? NextInOrder(selected) : nullptr;
             n && IsAncestor(selected, n); n = NextInOrder(n))
            if (SearchVisit(pass, n, true)) return TPassEnd::Found;
        return TPassEnd::NotFound;
    }

    auto step = [&](QTreeWidgetItem *n) { return pass.Down ? NextInOrder(n) : PrevInOrder(n); };
    QTreeWidgetItem *start =
        selected ? step(selected) : (pass.Down ? FirstItem(tree) : LastItem(tree));
    for (QTreeWidgetItem *n = start; n; n = step(n))
        if (SearchVisit(pass, n, pass.Down)) return TPassEnd::Found;

    int items = 0;
    for (QTreeWidgetItem *n = FirstItem(tree); n && items < 2; n = NextInOrder(n))
        ++items;
    if (pass.Collect || !selected || !(pass.Options.OptionFlags & TFindOptions::Rewind) ||
        items < 2)
        return TPassEnd::NotFound;
    const QString question =
        (pass.Down ? QStringLiteral("Search next '") : QStringLiteral("Search previous '")) +
        pass.Text +
        QStringLiteral("' not found.\nDo you want to rewind and go on "
                       "searching ?");
    const TMsgResult r = Prompt().MessageBox(question, TMsgIcon::Question, TMsgButtons::YesNoCancel,
                                             TMsgResult::Yes);
    Session().UserAbort = false;
    if (r == TMsgResult::Cancel) return TPassEnd::Cancelled;
    if (r != TMsgResult::Yes) return TPassEnd::NotFound;
    // From the other end up to and including the selected item.
    for (QTreeWidgetItem *n = pass.Down ? FirstItem(tree) : LastItem(tree); n; n = step(n)) {
        if (SearchVisit(pass, n, pass.Down)) return TPassEnd::Found;
        if (n == selected) break;
    }
    return TPassEnd::NotFound;
}

bool TFindController::SearchVisit(TPass &pass, QTreeWidgetItem *node, bool down) {
    // Upwards a branch comes before its item, downwards after it.
    const bool below = !ChildrenFilled(node);
    if (!down && below && SearchBelow(pass, ItemPathOf(node), false) && !pass.Collect) return true;
    const int shown = node->childCount();
    if (SearchItem(pass, node->text(0), ItemPathOf(node), node) && !pass.Collect) return true;
    // An encrypted branch that searching its item opened shows its subitems
    // only now: upwards, where they came first, they are searched after it.
    if (!down && !below && shown == 0 && node->childCount() > 0)
        return SearchBelow(pass, ItemPathOf(node), false) && !pass.Collect;
    return down && below && SearchBelow(pass, ItemPathOf(node), true) && !pass.Collect;
}

bool TFindController::SearchBelow(TPass &pass, const QString &path, bool down) {
    if (!Doc()) throw TSearchEnd();
    TFindEntries found;
    if (Session().CollectChildren(path, kCollectFolders, Options().DataSafe.DisplayRemoved, found) <
        0) {
        // As opening the branch would: a folder gone meanwhile has nothing to search.
        if (Dll().LastError().Id != "TStructStorage.EnumFolderNotExist") ShowLibraryError();
        return false;
    }
    const bool names = Options().TreeView.ShowQbxPath;
    const qsizetype n = found.FolderNames.size();
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype i = down ? k : n - 1 - k;
        const TNodeData data{found.FolderNames[i], found.FolderHints[i], found.FolderAttrs[i]};
        const QString sub = path + data.Name + u'\\';
        if (!down && SearchBelow(pass, sub, false) && !pass.Collect) return true;
        if (SearchItem(pass, NodeCaption(data, names), sub, nullptr) && !pass.Collect) return true;
        if (down && SearchBelow(pass, sub, true) && !pass.Collect) return true;
    }
    return false;
}

bool TFindController::SearchItem(TPass &pass, const QString &title, const QString &path,
                                 QTreeWidgetItem *node) {
    found_.Reset();
    // The progress shows (and the window's events run) every few milliseconds:
    // painting it for every item would cost more than searching most items.
    if (!pass.Progress.isValid() || pass.Progress.elapsed() >= kProgressMs) {
        pass.Hint->Message(QStringLiteral("Searching in '") + title + u'\'');
        pass.Progress.start();
    }
    // Events ran: the document may have gone meanwhile.
    if (!Doc()) throw TSearchEnd();
    const quint32 scope = pass.Scope();
    if ((scope & TFindOptions::InOutline) && FindText::Contains(title, pass.Text, pass.CaseSens))
        found_.TitleMatch = true;
    if (scope & (TFindOptions::InEditor | TFindOptions::InFileName | TFindOptions::InFileBody)) {
        QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(path), 0);
        // A branch behind a password the user did not give ends the pass here,
        // with the error shown: the text may be in there.
        if (!folder) {
            TLibraryError e = Dll().LastError();
            if (e.Msg.empty())
                e = {".passwderr",
                     "The item '" + title.toStdString() +
                         "' is password-protected and was not searched: the search stops here.",
                     "TMainForm::_FindQbxTextFile()", "Path = " + path.toStdString(), ""};
            throw ELibraryError(e);
        }
        // An encrypted branch opened just now shows its subitems, which the
        // pass walks next.
        ShowOpenedBranch(Dll(), node, folder);
        if (scope & TFindOptions::InEditor) SearchNote(pass, folder);
        if (scope & (TFindOptions::InFileName | TFindOptions::InFileBody))
            SearchFiles(pass, path, folder);
    }
    bool matched = found_.Matched();
    if (matched) {
        // A match in a branch not loaded yet loads the way to it, and no more.
        found_.Item = node ? node : NodeOfPath(fh_->OutlineTree(), path);
        found_.ItemPath = path;
        // An item the outline does not show (gone meanwhile) is no result.
        if (!found_.Item) {
            found_.Reset();
            matched = false;
        }
    }
    bool ask = false;
    if (matched && pass.Collect) {
        found_.LookFor = pass.Text;
        AppendFound(found_);
        ask = !fh_->FoundListShown();
    }
    AbortQuestion(pass, ask);
    return matched;
}

void TFindController::AbortQuestion(TPass &pass, bool force) {
    if (!Session().UserAbort && !force) return;
    const TMsgResult r =
        Prompt().MessageBox(QStringLiteral("Abort searching ?"), TMsgIcon::Question,
                            TMsgButtons::YesNo, TMsgResult::No);
    Session().UserAbort = false;
    if (r == TMsgResult::Yes) throw TSearchEnd();
    if (pass.Collect && !fh_->FoundListShown()) fh_->ShowFoundList(true);
}

bool TFindController::ReadNote(QBX_ENTRY file, QByteArray &bytes) {
    bytes.resize(0); // one buffer for the notes of a whole pass
    // The note the editor would show: a shortcut's outside file, or the note itself.
    if (ItemFiles::IsShortcut(Host, file)) {
        const QString target = ItemFiles::ShortcutTarget(Host, file);
        if (!target.isEmpty()) bytes = ReadFileBytes(target);
        return !bytes.isEmpty();
    }
    const int32_t size = Dll().qbx_file_getsize(file, 0);
    if (size <= 0 || size > kMaxNoteSize) return false;
    bytes.reserve(size);
    if (Dll().qbx_file_read(file, AppendPiece, reinterpret_cast<intptr_t>(&bytes)) < 0) {
        // Shown, not raised: the search goes on with the next note.
        ShowLibraryError();
        return false;
    }
    return !bytes.isEmpty();
}

void TFindController::SearchNote(TPass &pass, QBX_ENTRY folder) {
    QBX_ENTRY file = Dll().qbx_folder_getfile(folder, U8(kNoteFileName), 0);
    if (!file) {
        // Nothing for an item without a note; the search goes on either way.
        ShowLibraryError();
        return;
    }
    if (!ReadNote(file, pass.NoteBytes)) return;
    if (!pass.Probe) pass.Probe.emplace(pass.Text, pass.CaseSens);
    if (!pass.Probe->MayContain(pass.NoteBytes)) return;
    // Downwards (and in a subtree) from the start, upwards from the end.
    found_.WordMatches = NoteSearch::Matches(pass.NoteBytes, pass.Text, pass.CaseSens,
                                             pass.Down || pass.Sub, pass.Collect);
}

void TFindController::SearchFiles(TPass &pass, const QString &path, QBX_ENTRY folder) {
    TFindEntries files;
    if (Session().CollectChildren(path, kCollectFiles, Options().DataSafe.DisplayRemoved, files) <
        0)
        RaiseLastError();
    const quint32 scope = pass.Scope();
    for (qsizetype i = 0; i < files.FileNames.size(); ++i) {
        const QString &name = files.FileNames[i];
        if (fh_->HiddenNoteFile(name)) continue;
        QBX_ENTRY file = Dll().qbx_folder_getfile(folder, U8(name), 0);
        const bool shortcut = file && ItemFiles::IsShortcut(Host, file);
        if (scope & TFindOptions::InFileName) {
            bool hit = FindText::Contains(name, pass.Text, pass.CaseSens) ||
                       FindText::Contains(files.FileHints.value(i), pass.Text, pass.CaseSens);
            if (!hit && shortcut)
                hit = FindText::Contains(ItemFiles::ShortcutTarget(Host, file), pass.Text,
                                         pass.CaseSens);
            if (hit) found_.AddFileMatch(path + name);
        }
        if (!(scope & TFindOptions::InFileBody) || !file) continue;
        if (!pass.Body)
            pass.Body.emplace(FindText::BodyPattern(pass.Text, pass.CaseSens), pass.CaseSens);
        if (shortcut) {
            if (!(scope & TFindOptions::InLinkedFile)) continue;
            const QString target = ItemFiles::ShortcutTarget(Host, file);
            if (!target.isEmpty() && QFileInfo(target).isFile() &&
                pass.Body->SearchFile(target) == 1)
                found_.AddFileMatch(path + name);
            continue;
        }
        FindText::TBodyScan scan(*pass.Body);
        Dll().qbx_file_read(file, ScanPiece, reinterpret_cast<intptr_t>(&scan));
        if (scan.Found()) found_.AddFileMatch(path + name);
    }
}

// ---- showing a result ----

void TFindController::ShowResult(const TFoundNode &node, int wordIndex) {
    if (node.Item) fh_->SelectOutlineItem(node.Item);
    if (!node.FileMatches.isEmpty()) {
        fh_->ShowAttachmentView();
        QStringList names;
        for (const QString &m : node.FileMatches)
            names.append(m.mid(node.ItemPath.size()));
        fh_->SelectAttachments(names);
    }
    if (wordIndex >= 0 && wordIndex < node.WordMatches.size()) {
        QTextEdit *editor = fh_->NoteEditor();
        const auto [start, end] = node.WordMatches[wordIndex];
        const int last = editor->document()->characterCount() - 1;
        QTextCursor c(editor->document());
        c.setPosition(qBound(0, start, last));
        c.setPosition(qBound(0, end, last), QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
        editor->ensureCursorVisible();
        if (node.FileMatches.isEmpty()) editor->setFocus();
    }
}
