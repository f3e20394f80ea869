// The outline as a mirror of the container: item folder paths, loading the
// tree, selecting an item (its note and attachments), saving the note back,
// and shortcuts to outside files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <chrono>
#include <optional>
#include <random>

#include "doc_names.h"
#include "file_stream.h"
#include "hint_line.h"
#include "main_form.h"
#include "rtf_text.h"
#include "rtf_writer.h"
#include "status_panel.h"

namespace {

// Notes from this size on show their loading message at once.
constexpr int32_t kPaintedLoadSize = 256 * 1024;

// Seeded once per run from the clock.
int NextRandomName() {
    // Being static, the generator is built on the first call and later calls continue its
    // sequence. The range 0 to 32767 is 0x0000 to 0x7fff, so each number fits the four hex digits
    // of an item folder name.
    static std::minstd_rand generator(
        unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(0, 32767)(generator);
}

// Callback for qbx_enum_entries. The user value is the address of the caller's TFindEntries, which
// must stay alive until the enumeration returns. Names, attributes and hints are appended
// together, so one index fits all three lists of a kind.
uint8_t CollectEntry(int isFolder, const char *name, const char *hint, int32_t attr,
                     intptr_t user) {
    TFindEntries &e = *reinterpret_cast<TFindEntries *>(user);
    // An entry with attribute 0 passes under either mask. With the mask -5, every bit but 4, an
    // entry with attribute 4 is skipped, while 5 still passes through its bit 1. Skipped entries
    // also return 1, like collected ones.
    if (attr != 0 && (attr & e.AttrMask) == 0) return 1;
    if (isFolder) {
        if (e.Kinds & kCollectFolders) {
            e.FolderNames.append(FromU8(name));
            e.FolderAttrs.append(attr);
            e.FolderHints.append(FromU8(hint));
        }
    } else if (e.Kinds & kCollectFiles) {
        e.FileNames.append(FromU8(name));
        e.FileAttrs.append(attr);
        e.FileHints.append(FromU8(hint));
    }
    return 1;
}

// The text with every space, tab, line break and other control character
// removed is empty. Pictures count as content.
bool IsBlankText(const QString &text) {
    // The limit is code 32, so a non-breaking space (160) counts as content.
    for (QChar c : text)
        if (c.unicode() > 32) return false;
    return true;
}

// QSaveFile writes beside the target and puts the new file in place on commit, so a failed write
// leaves an existing file at this path as it was. This matters when the target is a shortcut's
// outside file.
bool WriteWhole(const QString &path, const QByteArray &bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace

// Walks from the node up to the top, putting each name in front, then joins the names below the
// root. The result ends in a backslash, so callers append a file or folder name directly. A null
// node gives the root itself.
QString TMainForm::ItemPath(const QTreeWidgetItem *node) const {
    QStringList names;
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        if (const TNodeData *d = NodeDataOf(n)) names.prepend(d->Name);
    QString path = kOutlineRoot;
    for (const QString &name : names) {
        path += name;
        path += u'\\';
    }
    return path;
}

// The parent path must end in a backslash, since the new name is appended as it is. An empty
// result means no document, a parent that could not be opened, or no free name. Nothing is created
// here.
QString TMainForm::NewItemFolderPath(const QString &parentPath) {
    if (!DocHandle || !QBX_Dll->qbx_get_folder(DocHandle, U8(parentPath), 0)) return QString();
    // Returns the candidate path when it is free and an empty string when it is taken. The number
    // 26 gives the name "001a".
    auto taken = [&](int n) {
        QString candidate = parentPath + QString::asprintf("%04x", n);
        return QBX_Dll->qbx_path_exists(DocHandle, U8(candidate)) ? QString() : candidate;
    };
    // Random names first; a folder that is nearly full is searched in order,
    // and one with every name taken has none to give.
    for (int i = 0; i < 256; ++i) {
        QString c = taken(NextRandomName());
        if (!c.isEmpty()) return c;
    }
    for (int n = 0; n <= 32767; ++n) {
        QString c = taken(n);
        if (!c.isEmpty()) return c;
    }
    return QString();
}

// Returns -1 after showing the library's error, otherwise a count: files if only files were asked
// for, folders in every other case. Results are appended to the lists, so callers pass a fresh
// TFindEntries.
int TMainForm::CollectChildren(const QString &path, uint32_t kinds, bool showRemoved,
                               TFindEntries &entries) {
    // -1 lets every attribute through; -5 has every bit set except 4, which filters out entries
    // carrying that bit alone.
    entries.AttrMask = showRemoved ? -1 : -5;
    entries.Kinds = kinds;
    if (!QBX_Dll->qbx_enum_entries(DocHandle, U8(path), &CollectEntry, 0,
                                   reinterpret_cast<intptr_t>(&entries))) {
        ShowLibraryError();
        return -1;
    }
    return int(kinds == kCollectFiles ? entries.FileNames.size() : entries.FolderNames.size());
}

// The node belongs to the caller until it is added to a tree or a parent. The data is moved into
// it, so the caption has to be read from node->Data and not from the parameter.
TOutlineNode *TMainForm::NewNode(TNodeData data) const {
    auto *node = new TOutlineNode(std::move(data));
    node->setText(0, CaptionOf(node->Data));
    node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    return node;
}

QString TMainForm::CaptionOf(const TNodeData &data) const {
    return NodeCaption(data, ConfigOptions.TreeView.ShowQbxPath);
}

namespace {

// Builds the subtree of path into nodes that are not in the tree yet, so the
// tree takes each level in one insertion.
bool LoadNodes(TMainForm &form, const QString &path, QList<QTreeWidgetItem *> &out) {
    TFindEntries found;
    if (form.CollectChildren(path, kCollectFolders, form.Options().DataSafe.DisplayRemoved, found) <
        0)
        return false;
    for (qsizetype i = 0; i < found.FolderNames.size(); ++i) {
        TOutlineNode *node =
            form.NewNode({found.FolderNames[i], found.FolderHints[i], found.FolderAttrs[i]});
        // The node joins the output before its children are loaded, so a failure further down
        // still leaves it with an owner.
        out.append(node);
        QList<QTreeWidgetItem *> children;
        // The children are attached before the result is tested: a partly loaded level then hangs
        // under its node instead of leaking. The failure still stops the remaining siblings and
        // travels up through every level.
        bool ok = LoadNodes(form, path + found.FolderNames[i] + u'\\', children);
        node->addChildren(children);
        if (!ok) return false;
    }
    return true;
}

} // namespace

// Adds whatever was loaded, even when the result is false, so a failed load can leave a partial
// branch in the tree. A null parent means the top level.
bool TMainForm::LoadBranch(QTreeWidgetItem *parent, const QString &path) {
    QList<QTreeWidgetItem *> nodes;
    bool ok = LoadNodes(*this, path, nodes);
    if (parent)
        parent->addChildren(nodes);
    else
        MyTreeView1->addTopLevelItems(nodes);
    return ok;
}

// Replaces the children of the node, or the whole outline for null, with what the container holds
// now.
bool TMainForm::ReloadChildren(QTreeWidgetItem *node) {
    if (!DocHandle) return false;
    TBeginUpdate_TreeNodes update(MyTreeView1);
    if (node) {
        // The selection must not vanish with the nodes unnoticed: its note is saved first.
        if (IsAncestor(node, MyTreeView1->currentItem())) MyTreeView1->setCurrentItem(node);
        // takeChildren detaches the nodes first, then they are deleted, so the tree holds no
        // pointer to a deleted child.
        qDeleteAll(node->takeChildren());
    } else {
        // The selection is dropped while its node still exists, since saving the note needs that
        // node to build the path.
        MyTreeView1->setCurrentItem(nullptr);
        MyTreeView1->clear();
        // The remembered node was deleted by clear, so the pointer must not outlive it.
        DeniedNode = nullptr;
    }
    const QString path = ItemPath(node);
    // The old children are already gone at this point, so a folder that cannot be opened leaves
    // the node without children.
    if (!QBX_Dll->qbx_get_folder(DocHandle, U8(path), 0)) return false;
    return LoadBranch(node, path);
}

// Opening the folder is itself the test, and its handle is not kept. The selection change and both
// mouse button handlers ask here before an item is entered.
bool TMainForm::CanEnterItem(QTreeWidgetItem *node) {
    if (!DocHandle) return false;
    if (QBX_Dll->qbx_get_folder(DocHandle, U8(ItemPath(node)), 0)) return true;
    ShowLibraryError(); // silent for a cancelled password
    return false;
}

// Follows the path down the tree and selects the deepest item that matches, which may be an
// ancestor of the one asked for. If even the first level has no match, the selection is cleared
// and null is returned.
QTreeWidgetItem *TMainForm::LocateNode(const QString &path) {
    if (!DocHandle) return nullptr;
    QStringList pieces = path.split(u'\\');
    // Item paths end in a backslash, which leaves an empty last piece after the split.
    if (!pieces.isEmpty() && pieces.last().isEmpty()) pieces.removeLast();
    const qsizetype skip = kOutlineRoot.split(u'\\').size() - 1; // "", Organizer, data
    QTreeWidgetItem *found = nullptr;
    for (qsizetype i = skip; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        if (piece.isEmpty()) break;
        const int count = found ? found->childCount() : MyTreeView1->topLevelItemCount();
        QTreeWidgetItem *match = nullptr;
        for (int k = 0; k < count && !match; ++k) {
            QTreeWidgetItem *n = found ? found->child(k) : MyTreeView1->topLevelItem(k);
            const TNodeData *d = NodeDataOf(n);
            if (d && DocNames::SameName(d->Name, piece)) match = n;
        }
        if (!match) break;
        found = match;
    }
    MyTreeView1->setCurrentItem(found);
    if (found) MyTreeView1->scrollToItem(found);
    return found;
}

void TMainForm::LocatePath(const QString &itemPath) {
    LocateNode(itemPath);
}

QString TMainForm::SelectedItemPath() {
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    return node ? ItemPath(node) : QString();
}

void TMainForm::RebuildOutline() {
    if (DocHandle) ReloadChildren(nullptr);
}

// Rewrites the captions from the data already in the nodes, without reading the container, so the
// nodes and the selection stay.
void TMainForm::RefreshCaptions() {
    for (QTreeWidgetItemIterator it(MyTreeView1); *it; ++it)
        if (const TNodeData *d = NodeDataOf(*it)) (*it)->setText(0, CaptionOf(*d));
}

// Compares only the start of the name, ignoring case, so a longer name that begins with the note
// file's name is hidden too.
bool TMainForm::IsHiddenNoteFile(const QString &name) const {
    return !ConfigOptions.ListView.ShowNoteFile &&
           name.left(kNoteFileName.size()).compare(kNoteFileName, Qt::CaseInsensitive) == 0;
}

// Bit 1 of the application attribute marks a shortcut. With shortcuts switched off the answer is
// false, and such an entry is then loaded and saved like an ordinary file.
bool TMainForm::IsShortcut(QBX_ENTRY entry) const {
    if (!ConfigOptions.shortcuts.enabled || !entry) return false;
    return (QBX_Dll->qbx_entry_getappattr(entry) & 1) != 0;
}

// Exports the entry to a temporary file and returns the value of its first URL line. Empty stands
// for every failure: not a shortcut, no export, or no URL found.
QString TMainForm::ShortcutTarget(QBX_ENTRY entry) {
    if (!IsShortcut(entry)) return QString();
    TTempFile temp("", "~tz", false);
    const std::string name = temp.GetFileName();
    TAutoRemoveFile remove(name.c_str(), true);
    if (QBX_Dll->qbx_file_exportto(entry, name.c_str()) < 0) {
        ShowLibraryError();
        return QString();
    }
    // Declared after the removal guard, so it is destroyed first and the file is closed before the
    // guard runs.
    QFile f(QString::fromStdString(name));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // A shortcut file is a few lines; a damaged one is read no further than this.
    const QList<QByteArray> lines = f.read(1 << 20).split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw);
        qsizetype at = line.indexOf(QLatin1String("URL"), 0, Qt::CaseInsensitive);
        while (at >= 0) {
            qsizetype p = at + 3;
            while (p < line.size() && line[p].unicode() <= 32)
                ++p;
            if (p < line.size() && line[p] == u'=') {
                ++p;
                while (p < line.size() && line[p].unicode() <= 32)
                    ++p;
                QString value = line.mid(p);
                // Only codes below 32 are cut, so spaces at the end of the value are kept.
                while (!value.isEmpty() && value.back().unicode() < 32)
                    value.chop(1); // the line's carriage return
                qsizetype scheme = value.indexOf(QLatin1String("file://"), 0, Qt::CaseInsensitive);
                if (scheme >= 0) {
                    value = value.mid(scheme + 7);
                    value.replace(QLatin1String("%20"), QLatin1String(" "));
                }
                return value;
            }
            at = line.indexOf(QLatin1String("URL"), at + 1, Qt::CaseInsensitive);
        }
    }
    return QString();
}

bool TMainForm::WriteShortcut(const QString &tempPath, const QString &outsidePath) {
    QString url = outsidePath;
    url.replace(u' ', QLatin1String("%20"));
    QByteArray text = "[InternetShortcut]\r\nURL=file://" + url.toUtf8() + "\r\n";
    return WriteWhole(tempPath, text);
}

// Stores the editor's text under NotesFileName in the node's folder, or in the outside file of a
// shortcut. False means either nothing to save or a failure; callers tell them apart by the
// document's modified flag, which a failure leaves set.
bool TMainForm::SaveItemNote(QTreeWidgetItem *node) {
    if (!RxRichEdit1->document()->isModified()) return false;
    if (!DocHandle) return false;
    const QString path = ItemPath(node) + NotesFileName;
    const QByteArray path8 = U8(path);
    // A note saved for the first time has no entry yet, and the null then skips both the shortcut
    // and the removal steps.
    QBX_ENTRY entry = QBX_Dll->qbx_path_exists(DocHandle, path8)
                          ? QBX_Dll->qbx_get_file(DocHandle, path8, 0)
                          : nullptr;
    const bool shortcut = IsShortcut(entry);
    // The previous note is marked removed before the new one is imported under the same path. A
    // shortcut entry is left alone, because only the file it points to changes.
    if (!shortcut && entry && !QBX_Dll->qbx_mark_removed(DocHandle, path8)) {
        ShowLibraryError();
        return false;
    }

    const bool blank = IsBlankText(TRtfText::PlainText(*RxRichEdit1->document()));
    QString target;
    std::optional<QTemporaryDir> tempDir; // the note's copy lives only for this save
    // The shortcut case comes before the blank test, so emptied text is written to the outside
    // file, while an ordinary note that is blank gets no new file.
    if (shortcut) {
        target = ShortcutTarget(entry);
        if (target.isEmpty()) return false;
    } else if (!blank) {
        if (!tempDir.emplace().isValid()) {
            Prompt().Message(QStringLiteral("Fails to create a temporary file."), TMsgIcon::Error);
            return false;
        }
        // The name is built from NotesFileName because the format below is chosen by the target's
        // extension.
        target = tempDir->filePath(DocNames::SafeFileComponent(NotesFileName));
    }
    if (target.isEmpty()) return true; // the old note stays in the recycle bin

    // RTF is written for an .rtf target, except when the default note is set to plain text.
    // Everything else is stored as UTF-8 text without formatting.
    const bool rich =
        QFileInfo(target).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0 &&
        !(NotesFileName == kNoteFileName && ConfigOptions.editor.PlainText);
    const QByteArray bytes =
        rich ? TRtfWriter::Write(*RxRichEdit1->document()) : RxRichEdit1->toPlainText().toUtf8();
    if (!WriteWhole(target, bytes)) {
        Prompt().Message(QStringLiteral("Fails to write the file '") + target + u'\'',
                         TMsgIcon::Error);
        return false;
    }
    if (shortcut) {
        RxRichEdit1->document()->setModified(false);
        return true;
    }
    if (QBX_Dll->qbx_import_file(DocHandle, path8, U8(target)) < 0) {
        // The text is not stored anywhere yet: the editor keeps it as modified.
        ShowLibraryError();
        return false;
    }
    RxRichEdit1->document()->setModified(false);
    // Another name than the default means an attachment is open in the editor, so the list is read
    // again after its entry was replaced.
    if (NotesFileName != kNoteFileName) LoadAttachmentList(ItemPath(node));
    return true;
}

// Empties the editor and sets the default font before looking for a note, so an item without one
// is ready for typing. False means no file was found; a note that fails to load shows a message
// and still returns true.
bool TMainForm::LoadEditorFile(const QString &itemPath) {
    RxRichEdit1->clear();
    const auto &ed = ConfigOptions.editor;
    QFont font(ed.DefFontName);
    if (ed.DefFontSize > 0) font.setPointSize(ed.DefFontSize);
    font.setBold(ed.DefFontBold);
    font.setUnderline(ed.DefFontUnderline);
    font.setItalic(false);
    RxRichEdit1->document()->setDefaultFont(font);
    RxRichEdit1->setCurrentFont(font);
    // Preparing the editor must not count as an edit, since the early return below leaves the
    // document in this state.
    RxRichEdit1->document()->setModified(false);
    UpdateEditorHint();

    QBX_ENTRY folder = QBX_Dll->qbx_get_folder(DocHandle, U8(itemPath), 0);
    QBX_ENTRY file = folder ? QBX_Dll->qbx_folder_getfile(folder, U8(NotesFileName), 0) : nullptr;
    if (!file) return false;

    // The message is painted at once only for a note big enough to take a
    // while: painting the window costs more than reading a short note.
    const QString retrieving = QStringLiteral("Retrieving text ...");
    // When filled, the hint object lives until the function ends. For a smaller note it stays
    // empty, and the message is cleared by hand near the end.
    std::optional<TAutoHintLine> hint;
    if (QBX_Dll->qbx_file_getsize(file, 0) >= kPaintedLoadSize)
        hint.emplace(*this, retrieving, false, false);
    else
        SetHintLine(retrieving, false, true);
    QString source;
    std::unique_ptr<TAutoRemoveFile> remove;
    // A shortcut is read straight from the outside file, whose path also becomes the display name.
    // Any other note is exported to a temporary file first.
    if (IsShortcut(file)) {
        source = ShortcutTarget(file);
        EditorDisplayName = source;
    } else {
        TTempFile temp("", "~tz", false);
        const std::string name = temp.GetFileName();
        // Held outside this block because the exported file is read further down and must exist
        // until then.
        remove = std::make_unique<TAutoRemoveFile>(name.c_str(), true);
        if (QBX_Dll->qbx_file_exportto(file, name.c_str()) < 0)
            ShowLibraryError();
        else
            source = QString::fromStdString(name);
    }
    if (!source.isEmpty() && QFileInfo(source).isFile()) {
        QFile f(source);
        bool ok = f.open(QIODevice::ReadOnly);
        if (ok) ok = TRtfText::Load(f.readAll(), RxRichEdit1->document());
        if (!ok)
            Prompt().Message(QStringLiteral("Error detected while loading RTF text."),
                             TMsgIcon::Error);
    }
    RxRichEdit1->moveCursor(QTextCursor::Start);
    // Text just loaded matches what is stored; left as modified, it would be saved again on
    // leaving the item.
    RxRichEdit1->document()->setModified(false);
    if (!hint) SetHintLine(QString(), false, false);
    // Called a second time because the display name of a shortcut is known only after its target
    // was read.
    UpdateEditorHint();
    return true;
}

void TMainForm::LoadAttachmentList(const QString &itemPath) {
    ListView1->clear();
    TFindEntries found;
    if (CollectChildren(itemPath, kCollectFiles, ConfigOptions.DataSafe.DisplayRemoved, found) < 0)
        return;
    FillAttachmentList(found);
}

// Clears the list itself, since the selection change calls it directly with files it has already
// collected. The rows are added in one insertion.
void TMainForm::FillAttachmentList(const TFindEntries &found) {
    ListView1->clear();
    QList<QTreeWidgetItem *> rows;
    for (qsizetype i = 0; i < found.FileNames.size(); ++i) {
        if (IsHiddenNoteFile(found.FileNames[i])) continue;
        auto *row = new QTreeWidgetItem({found.FileNames[i]});
        row->setToolTip(0, found.FileHints[i]);
        rows.append(row);
    }
    ListView1->addTopLevelItems(rows);
    UpdateAttachmentStat();
}

// With 3 rows and none selected the title reads "3 attachments"; with 2 of them selected it reads
// "2 / 3". An empty list gives the plain title and an empty status.
void TMainForm::UpdateAttachmentStat() {
    const int n = ListView1->topLevelItemCount();
    const int selected = int(ListView1->selectedItems().size());
    QString title = QStringLiteral("  Attachment"), status;
    if (n > 0 && selected == 0) {
        title = QStringLiteral("  ") + QString::number(n) +
                (n >= 2 ? QStringLiteral(" attachments") : QStringLiteral(" attachment"));
        status = QString::number(n) + QStringLiteral("  ");
    } else if (n > 0) {
        const QString both = QString::number(selected) + QStringLiteral(" / ") + QString::number(n);
        title = QStringLiteral("  ") + both;
        status = both + QStringLiteral("  ");
    }
    Label_AttachmentTitle->setText(title);
    Panel_AttachmentStat->setText(status);
}

void TMainForm::UpdatePathBar() {
    // A hidden bar is not kept up to date, so it needs this call again once it is shown.
    // isVisibleTo looks at the bar relative to the form, so a form not yet on screen does not
    // count as hidden.
    if (!Panel_PathBar->isVisibleTo(this)) return;
    QTreeWidgetItem *node = MyTreeView1->currentItem();
    const TNodeData *d = NodeDataOf(node);
    if (!DocHandle || !d) {
        Edit_NodePath->clear();
    } else if (ConfigOptions.TreeView.ShowQbxPath) {
        Edit_NodePath->setText(d->Hint.isEmpty() ? kNewItemCaption : d->Hint);
    } else {
        Edit_NodePath->setText(ItemPath(node));
    }
}

void TMainForm::UpdateEditorHint() {
    QString hint;
    if (DocHandle) {
        if (NotesFileName == kNoteFileName)
            hint = EditBlocked() ? QStringLiteral("|The default text file you're viewing")
                                 : QStringLiteral("|The default text file you're editing");
        else
            hint = QStringLiteral("|Editor -- ' ") +
                   (EditorDisplayName.isEmpty() ? NotesFileName : EditorDisplayName) +
                   QStringLiteral(" '");
    }
    // Only the part after the bar is shown. Without a document there is no bar, indexOf gives -1,
    // and mid(0) yields the empty string.
    RxRichEdit1->setStatusTip(hint.mid(hint.indexOf(u'|') + 1));
}

void TMainForm::ClearItemPanes() {
    RxRichEdit1->clear();
    // An emptied editor still marked as modified would be taken for a blank note, and saving that
    // marks the stored note as removed.
    RxRichEdit1->document()->setModified(false);
    ListView1->clear();
    Edit_NodePath->clear();
}

// Decides whether the selection may move to the node. The old note is saved first, while its item
// is still current; only then is the new item's folder tried. A null node, which clears the
// selection, needs no folder test.
bool TMainForm::MyTreeView1Changing(QTreeWidgetItem *node) {
    bool allow = true;
    Guarded([&] {
        TWaitCursor wait;
        // A note that could not be stored keeps the item selected, so its
        // text is not dropped with the editor's content.
        if (!SaveItemNote(MyTreeView1->currentItem()) && RxRichEdit1->document()->isModified() &&
            DocHandle) {
            allow = false;
            return;
        }
        if (!node || !DocHandle) {
            DeniedNode = nullptr;
            return;
        }
        allow = CanEnterItem(node);
        if (allow) {
            DeniedNode = nullptr;
        } else {
            CancelDrag();
            DeniedNode = node;
        }
    });
    return allow;
}

// Fills the panes for the new selection. The earlier note must be saved by now, because the file
// name is reset and the editor emptied before anything is loaded.
void TMainForm::MyTreeView1Change(QTreeWidgetItem *node) {
    Guarded([&] {
        TWaitCursor wait;
        // Comes first because loading the note and the editor hint both depend on this name; an
        // attachment opened before must not carry over to the new item.
        NotesFileName = kNoteFileName;
        EditorDisplayName.clear();
        ClearItemPanes();
        if (DocHandle && node) {
            const QString path = ItemPath(node);
            LoadEditorFile(path);
            // The web page of an item without a note comes with the browser;
            // until then the editor always shows.
            if (ConfigOptions.ListView.AutoHide) {
                // One enumeration both decides whether the area shows and fills it.
                TFindEntries files;
                int shown = 0;
                // A failed enumeration (-1) and an empty folder both leave the count at 0, which
                // hides the area. So does a folder holding nothing but the hidden note file.
                if (CollectChildren(path, kCollectFiles, ConfigOptions.DataSafe.DisplayRemoved,
                                    files) > 0)
                    for (const QString &f : files.FileNames)
                        if (!IsHiddenNoteFile(f)) ++shown;
                ShowAttachments(shown > 0);
                if (shown > 0) FillAttachmentList(files);
            } else if (Panel_AttachmentArea->isVisibleTo(this)) {
                LoadAttachmentList(path);
            }
            ConfigOptions.reopen.SetReopenFolder(DocPath, path);
        }
        // Typing needs a document, a selected item and no edit block; otherwise the text would
        // have no place to be saved.
        RxRichEdit1->setReadOnly(!DocHandle || !node || EditBlocked());
        if (!DocHandle) ShowPlaceholder();
        UpdateEditorHint();
        UpdatePathBar();
        UpdateTreeNodeStat();
        UpdateAttachmentStat();
    });
}

// Tries the item's folder before a left press selects it. On empty space, on the current item or
// on the indentation, allow keeps the value the caller gave it.
void TMainForm::MyTreeView1LButtonDown(TShiftState, int x, int y, bool &allow) {
    QTreeWidgetItem *item = MyTreeView1->itemAt(x, y);
    if (!item || item == MyTreeView1->currentItem()) return;
    // Only the icon and the label select; a press on the indentation is the tree's.
    QRect r = MyTreeView1->visualItemRect(item);
    if (x < r.left()) return;
    Guarded([&] { allow = CanEnterItem(item); });
}

void TMainForm::MyTreeView1RButtonDown(TShiftState, int x, int y, bool &allow) {
    // The press selects here; the context menu event that follows shows the menu.
    allow = false;
    treeMenuDenied_ = false;
    if (!DocHandle) return;
    QTreeWidgetItem *item = MyTreeView1->itemAt(x, y);
    if (!item) return;
    bool enter = false;
    Guarded([&] { enter = CanEnterItem(item); });
    if (enter) MyTreeView1->setCurrentItem(item);
    // Entering the folder is not enough: the selection can still be refused when the old note
    // could not be stored. The menu is then held back, as it would act on another item.
    treeMenuDenied_ = !enter || MyTreeView1->currentItem() != item;
}

void TMainForm::MyTreeView1ContextMenu(const QPoint &pos) {
    const QPoint at = MyTreeView1->viewport()->mapToGlobal(pos);
    if (!DocHandle) {
        PopMenu_File->popup(at);
        return;
    }
    if (treeMenuDenied_) {
        // The refusal counts for one menu event only, so a later request is not swallowed.
        treeMenuDenied_ = false;
        return;
    }
    PopMenu_Outline->popup(at);
}
