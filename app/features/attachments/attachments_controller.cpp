// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The attachment pane, the Attachment menu's command table and the list of
// the selected item's files.
#include "attachments_controller.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app_icons.h"
#include "app_paths.h"
#include "attachment_rows.h"
#include "config_colors.h"
#include "doc_names.h"
#include "hint_line.h"
#include "item_files.h"
#include "my_tree_view.h"
#include "outline_node.h"
#include "title_bar.h"

namespace {

// The state images: a link arrow, and the same arrow crossed for a broken link.
QIcon StateOverlay(const QIcon &base, bool broken) {
    // Everything is drawn at 16 by 16 because the coordinates below are laid out for that size. A
    // null base still gives a usable image that holds the overlay alone.
    QPixmap pm = base.isNull() ? QPixmap(16, 16) : base.pixmap(16, 16);
    // A new QPixmap starts with undefined content, so the empty one must be cleared before the
    // painter opens on it.
    if (base.isNull()) pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(broken ? Qt::red : Qt::black, 1.5));
    p.setBrush(Qt::white);
    // The box fills the lower left corner: 0.5 + 7 ends at 7.5 across and 8.5 + 7 ends at 15.5
    // down, just inside the 16 pixel square. The arrow lines below stay within it.
    p.drawRect(QRectF(0.5, 8.5, 7, 7));
    p.drawLine(QPointF(2, 14), QPointF(6, 10));
    p.drawLine(QPointF(4, 10), QPointF(6, 10));
    p.drawLine(QPointF(6, 10), QPointF(6, 12));
    // The arrow rises from lower left to upper right, so a stroke from upper left to lower right
    // crosses it out.
    if (broken) p.drawLine(QPointF(1, 9), QPointF(7, 15));
    return QIcon(pm);
}

// Qt::UserRole holds the stored name and Qt::UserRole + 2 the shown name, so this role must keep
// its own number between them.
constexpr int kStateRole = Qt::UserRole + 1; // 0 link, 1 broken link; none otherwise

} // namespace

// The two image lists are declared before iconCache_ in the class, so they are already constructed
// when the cache receives them. Keep that member order.
TAttachmentsController::TAttachmentsController(TWindowHost &host, TAttachmentsHost &attachmentsHost,
                                               QObject *parent)
    : TFeatureController(host, parent), attachmentsHost_(attachmentsHost),
      iconCache_(std::make_unique<TFileIconCache>(ImageList_Large, ImageList_Small)) {
    // BuildMenu places commands by id and therefore needs the table filled first. The pane comes
    // later, through BuildPane, so until then ListView1 and the panel are null and the rules must
    // cope with that.
    DeclareCommands();
    BuildMenu();
}

TAttachmentsController::~TAttachmentsController() = default;

// isVisibleTo asks whether the pane itself is switched on within the window, so the answer stays
// true while the window is not on screen. Before BuildPane the answer is false, which also keeps
// the command rules away from the null ListView1.
bool TAttachmentsController::ViewVisible() const {
    return Panel_AttachmentArea && Panel_AttachmentArea->isVisibleTo(Host.Window());
}

// One row per command: id, caption, key, hint, the rule that enables it and the handler.
// The title bar's buttons keep their own rules beside the command's.
void TAttachmentsController::DeclareCommands() {
    // The rules are small lambdas built on one another. They capture by value, since they are
    // evaluated after this function has returned and its locals are gone.
    auto editable = [this] { return Editable(); };
    auto item = [this] { return Current().Selected(); };
    auto visible = [this] { return ViewVisible(); };
    auto listShown = [=] { return item() && visible(); };
    // listShown must stay on the left of the &&: it is false until the pane exists, and only then
    // may ListView1 be dereferenced. hasFiles depends on the same order.
    auto filesSelected = [=, this] { return listShown() && !ListView1->selectedItems().isEmpty(); };
    auto hasFiles = [=, this] { return listShown() && ListView1->topLevelItemCount() > 0; };
    TCommandTable &t = commands_;
    // The tag numbers the styles 0 to 3 in the order of the list below: large icons, small icons,
    // list, details. ListView.ViewStyle uses the same numbers, and ApplyOptions and
    // RefreshCommands find the action by its position in the group, so reordering the entries
    // changes what a stored style means.
    int tag = 0;
    viewStyleGroup_ = new QActionGroup(this);
    for (auto [id, caption] : {std::pair{"Menu_ViewStyleIcons", "Large Icons"},
                               {"Menu_ViewStyleSmallIcons", "Small Icons"},
                               {"Menu_ViewStyleList", "List"},
                               {"Menu_ViewStyleDetails", "Details"}}) {
        const int style = tag++;
        QAction *a =
            t.Add(id, caption, {}, {}, listShown, [this, style] { Menu_ViewStyleClick(style); });
        a->setData(style);
        a->setCheckable(true);
        // A QActionGroup is exclusive by default, so checking one style unchecks the one before
        // it.
        viewStyleGroup_->addAction(a);
    }
    t.Add("Menu_RefreshFiles", "Refresh", QKeySequence("F5"), {}, listShown,
          [this] { Menu_RefreshFilesClick(); });
    t.Add(
        "Menu_NewAttachment", "New attachment", {}, {}, [=] { return item() && editable(); },
        [this] { Menu_NewAttachmentClick(); });
    t.Add(
        "Menu_AddAttachments", "Add attachments ...", {}, {}, [=] { return item() && editable(); },
        [this] { Menu_AddAttachmentsClick(); });
    t.Add(
        "Menu_AddShortcuts", "Add file shortcuts ...", {}, {}, [=] { return item() && editable(); },
        [this] { Menu_AddShortcutsClick(); });
    t.Add(
        "Menu_RenameAttachment", "Rename attachment", QKeySequence("F2"), {},
        [=] { return filesSelected() && editable(); }, [this] { Menu_RenameAttachmentClick(); });
    t.Add(
        "Menu_DeleteAttachments", "Delete attachments ...", QKeySequence("Del"), {},
        [=] { return filesSelected() && editable(); }, [this] { Menu_DeleteAttachmentsClick(); });
    t.Add(
        "Menu_UndeleteAttachments", "Undelete attachments", {}, {},
        [=, this] {
            // With several files selected the command is offered without looking at their state;
            // with a single file only if that file is in the recycle bin. The early return
            // guarantees at least one row, so front() is valid.
            if (!filesSelected() || !editable()) return false;
            const QList<TAttachmentRow *> rows = SelectedRows();
            return rows.size() != 1 || rows.front()->Removed;
        },
        [this] { Menu_UndeleteAttachmentsClick(); });
    t.Add(
        "Menu_AttachmentComment", "Comment ...", QKeySequence("Ctrl+E"), {},
        [=] { return filesSelected() && editable(); }, [this] { Menu_AttachmentCommentClick(); });
    t.Add("Menu_SelectAllFiles", "Select all", QKeySequence("Ctrl+A"), {}, hasFiles,
          [this] { Menu_SelectAllFilesClick(); });
    t.Add("Menu_InvertFileSelection", "Invert selection", QKeySequence("Ctrl+I"), {}, hasFiles,
          [this] { Menu_InvertFileSelectionClick(); });
    t.Add("Menu_OpenAttachmentsDefault", "Default program", {}, {}, filesSelected,
          [this] { Menu_OpenAttachmentsClick(); });
    t.Add("Menu_BrowseWebPageInplace", "Web browser", {}, {}, filesSelected,
          [this] { Menu_BrowseWebPageInplaceClick(); });
    t.Add("Menu_OpenWithEditor", "Rich text editor", {}, {}, filesSelected,
          [this] { Menu_OpenWithEditorClick(); });
    // Shares its handler with "Menu_OpenAttachmentsDefault". The action starts out hidden, while
    // its id also serves the title bar button; RefreshCommands sets its caption.
    t.Add("Menu_OpenAttachments", "Open/Edit", {}, {}, filesSelected, [this] {
         Menu_OpenAttachmentsClick();
     })->setVisible(false);
    t.Add("Menu_ExportAttachments", "Export to ...", {}, {}, filesSelected,
          [this] { Menu_ExportAttachmentsClick(); });

    // The title bar's buttons: shown list and editable, or files selected.
    auto addable = [=] { return editable() && visible(); };
    // As in the command rules, visible() comes first so that ListView1 is not touched before the
    // pane is built.
    auto selectedShown = [=, this] { return visible() && !ListView1->selectedItems().isEmpty(); };
    t.AddButton("Menu_NewAttachment", AppIcons::ToolIcon("newsibling"), "New attachment",
                "New attachment|Create a new attachment", addable);
    t.AddButton("Menu_AddAttachments", AppIcons::ToolIcon("addfiles"), "Add attachments",
                "Add attachments|Add files as attachments", addable);
    t.AddButton("Menu_AddShortcuts", AppIcons::ToolIcon("shortcut"), "Add file shortcuts",
                "Add file shortcuts|Add shortcuts to files", addable);
    t.AddButton("Menu_ExportAttachments", AppIcons::ToolIcon("export"), "Export attachments",
                "Export attachments|Export the selected attachments", selectedShown);
    t.AddButton("Menu_OpenAttachments", AppIcons::ToolIcon("openfile"), "Open attachments",
                "Open attachments|Open with the default program", selectedShown);
}

// The menu (the menu bar's and the context menu), made with the commands so
// the window can place it before the pane is built.
void TAttachmentsController::BuildMenu() {
    // Uses only the window and the command table, no widget of the pane. BuildPane later connects
    // the list's context menu to the menu created here.
    QWidget *window = Host.Window();
    const TCommandTable &t = commands_;
    PopMenu_Attachments = new QMenu(QStringLiteral("&Attachment"), window);
    PopMenu_Attachments->setObjectName(QStringLiteral("PopMenu_Attachments"));
    QMenu *style = PopMenu_Attachments->addMenu(QStringLiteral("View style"));
    t.Place(style, {"Menu_ViewStyleIcons", "Menu_ViewStyleSmallIcons", "Menu_ViewStyleList",
                    "Menu_ViewStyleDetails"});
    t.Place(PopMenu_Attachments,
            {"Menu_RefreshFiles", nullptr, "Menu_NewAttachment", "Menu_AddAttachments",
             "Menu_AddShortcuts", nullptr, "Menu_RenameAttachment", "Menu_DeleteAttachments",
             "Menu_UndeleteAttachments", nullptr, "Menu_SelectAllFiles", "Menu_InvertFileSelection",
             nullptr});
    QMenu *openWith = PopMenu_Attachments->addMenu(QStringLiteral("Open,Edit,View with"));
    t.Place(openWith,
            {"Menu_OpenAttachmentsDefault", "Menu_BrowseWebPageInplace", "Menu_OpenWithEditor"});
    t.Place(PopMenu_Attachments,
            {"Menu_OpenAttachments", "Menu_ExportAttachments", "Menu_AttachmentComment"});
}

// Needs the commands and the menu from the constructor. The list is fully set up and connected
// before ApplyOptions runs at the end, because that call does nothing while ListView1 is null.
QWidget *TAttachmentsController::BuildPane(QAction *hideButton) {
    QWidget *window = Host.Window();
    const TCommandTable &t = commands_;
    Panel_AttachmentArea = new QWidget(window);
    auto *layout = new QVBoxLayout(Panel_AttachmentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // From the right edge leftwards: hide; 8; open, export; 4; shortcuts, add, new.
    layout->addWidget(TitleBar(Panel_AttachmentArea, QStringLiteral("  Attachments"),
                               Label_AttachmentTitle,
                               {{t.Button("Menu_NewAttachment")},
                                {t.Button("Menu_AddAttachments")},
                                {t.Button("Menu_AddShortcuts")},
                                {nullptr, 4},
                                {t.Button("Menu_ExportAttachments")},
                                {t.Button("Menu_OpenAttachments")},
                                {nullptr, 8},
                                {hideButton}}));
    // TitleBar has filled in Label_AttachmentTitle through its argument; the pointer was null
    // before that call.
    Label_AttachmentTitle->setObjectName(QStringLiteral("Label_AttachmentTitle"));
    // The paper clip before the title shows while the item has attachments.
    Image_AttachmentFlag = new QLabel(Panel_AttachmentArea);
    Image_AttachmentFlag->setObjectName(QStringLiteral("Image_AttachmentFlag"));
    Image_AttachmentFlag->setPixmap(AppIcons::ToolIcon("addfiles").pixmap(16, 16));
    Image_AttachmentFlag->hide();
    // The clip is inserted at the title's own index, which moves the title one place to the right
    // and leaves the clip directly before it.
    if (auto *bar = qobject_cast<QBoxLayout *>(Label_AttachmentTitle->parentWidget()->layout()))
        bar->insertWidget(bar->indexOf(Label_AttachmentTitle), Image_AttachmentFlag);
    ListView1 = new TDragSourceList(Panel_AttachmentArea);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No click or key makes the view open a cell editor by itself; editing has to be started from
    // code. The itemChanged handler below picks up the result.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHeaderLabels(AttachmentColumnCaptions());
    ListView1->header()->resizeSection(colName, 200);
    ListView1->header()->setSectionsMovable(true);
    // The list sorts itself on a header click; turning the view's own sorting
    // off makes the header unclickable, so that comes first.
    ListView1->setSortingEnabled(false);
    ListView1->header()->setSectionsClickable(true);
    ListView1->setAcceptDrops(true);
    // An item view receives its mouse and drop events on the viewport, so a filter on ListView1
    // itself would miss them.
    ListView1->viewport()->installEventFilter(this);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, hence the mapping
    // through viewport() and not through the list.
    connect(ListView1, &QWidget::customContextMenuRequested, PopMenu_Attachments,
            [this](const QPoint &pos) {
                PopMenu_Attachments->popup(ListView1->viewport()->mapToGlobal(pos));
            });
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateTitle();
        emit StatChanged();
    });
    // sectionClicked reports the logical column, which stays equal to the TAttachmentColumn value
    // after the user has dragged columns around, so it can go straight to the sort.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded([&] { ListView1ColumnClick(column); }); });
    connect(ListView1->header(), &QHeaderView::sectionMoved, this, [this] {
        // The columns' identifiers in their shown order.
        QList<int> ids;
        // Example: dragging Size in front of Name stores 1, 0, 2, 3 and so on. ApplyOptions reads
        // the list the same way, with the position as index and the column as value.
        for (int visual = 0; visual < kAttachmentColumnCount; ++visual)
            ids << ListView1->header()->logicalIndex(visual);
        Options().ListView.ColumnIDs = ids;
    });
    connect(ListView1, &QTreeWidget::itemActivated, this,
            [this] { Guarded([this] { OpenByRule(); }); });
    // itemChanged fires for a change of any data in a listed row, icons included. Only a name cell
    // whose text differs from ShownName counts as an edit, so code that sets the name cell must
    // keep the two equal or it starts a rename.
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int column) {
        auto *r = static_cast<TAttachmentRow *>(row);
        if (column == colName && r->text(colName) != r->ShownName()) {
            // The old name is copied before the handler runs, so it stays available whatever
            // happens to the row.
            const QString old = r->Name();
            Guarded([&] { ListView1Edited(row, old); });
        }
    });
    commands_.Localize(ListView1, QStringLiteral("attachments"),
                       {"Menu_RefreshFiles", "Menu_RenameAttachment", "Menu_DeleteAttachments",
                        "Menu_AttachmentComment", "Menu_SelectAllFiles",
                        "Menu_InvertFileSelection"});
    layout->addWidget(ListView1, 1);
    ApplyOptions();
    return Panel_AttachmentArea;
}

void TAttachmentsController::ApplyOptions() {
    // Options can be applied before the pane exists; BuildPane calls this again once the list is
    // there.
    if (!ListView1) return;
    const auto &lv = Options().ListView;
    // A stored style outside the range is pulled to the nearest one: -1 becomes 0, 7 becomes 3.
    const int style = std::clamp(lv.ViewStyle, 0, 3);
    const bool details = style == 3;
    ListView1->setHeaderHidden(!details);
    // Starts at 1 so that the name column stays visible in each style; the other three styles show
    // nothing else.
    for (int c = 1; c < kAttachmentColumnCount; ++c)
        ListView1->setColumnHidden(c, !details);
    ListView1->setIconSize(style == 0 ? QSize(32, 32) : QSize(16, 16));
    ListView1->setAllColumnsShowFocus(lv.RowSelect);
    ListView1->setMouseTracking(lv.HotTrack);
    QString sheet;
    if (lv.GridLines)
        sheet += QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight); "
                                "border-bottom: 1px solid palette(midlight); }");
    if (lv.HotTrack)
        sheet += QStringLiteral("QTreeView::item:hover { text-decoration: underline; }");
    // The sheet is set even when it is empty, which removes grid lines or underlining left by an
    // earlier call.
    ListView1->setStyleSheet(sheet);
    QPalette pal = ListView1->palette();
    pal.setColor(QPalette::Base, ColorFromRef(lv.bkColor, ListView1->palette()));
    ListView1->setPalette(pal);
    // Each column to its stored place.
    QHeaderView *header = ListView1->header();
    // moveSection emits sectionMoved, and the handler in BuildPane would then write the half
    // restored order into Options().ListView.ColumnIDs, the very list this loop is reading through
    // lv.
    const QSignalBlocker block(header);
    // Places are settled from left to right, so with distinct identifiers a later move does not
    // disturb an earlier one. Example: 2, 0, 1 first moves column 2 to the front; columns 0 and 1
    // then already stand at places 1 and 2. A short list leaves the remaining columns in their
    // relative order.
    for (int i = 0; i < lv.ColumnIDs.size() && i < kAttachmentColumnCount; ++i) {
        const int id = lv.ColumnIDs[i];
        if (id < 0 || id >= kAttachmentColumnCount) continue;
        header->moveSection(header->visualIndex(id), i);
    }
    if (QAction *a = viewStyleGroup_->actions().value(style)) a->setChecked(true);
}

void TAttachmentsController::RefreshCommands() {
    // The caption follows whether the document can be changed now, so it is set on each refresh
    // and not once in DeclareCommands. The check mark is likewise taken again from the stored
    // style.
    if (QAction *a = Cmd(QStringLiteral("Menu_OpenAttachments")))
        a->setText(Editable() ? QStringLiteral("Open/Edit") : QStringLiteral("Open/View"));
    if (QAction *a =
            viewStyleGroup_->actions().value(std::clamp(Options().ListView.ViewStyle, 0, 3)))
        a->setChecked(true);
    TFeatureController::RefreshCommands();
}

bool TAttachmentsController::IsHiddenNoteFile(const QString &name) const {
    // Only the leading characters are compared, ignoring case, so a longer name that begins with
    // kNoteFileName is kept out as well. With ShowNoteFile on, no name is hidden.
    return !Options().ListView.ShowNoteFile &&
           name.left(kNoteFileName.size()).compare(kNoteFileName, Qt::CaseInsensitive) == 0;
}

// ---- filling ----

void TAttachmentsController::LoadAttachmentList(const QString &itemPath) {
    // Clearing first means that a failed enumeration leaves an empty list, not the previous item's
    // files under the new path. An empty but successful result still goes on to the fill, which
    // updates the title and the counters.
    Clear();
    itemPath_ = itemPath;
    TFindEntries found;
    if (Session().CollectChildren(itemPath, kCollectFiles, Options().DataSafe.DisplayRemoved,
                                  found) < 0) {
        ShowLibraryError();
        return;
    }
    FillAttachmentList(itemPath, found);
}

void TAttachmentsController::FillAttachmentList(const TFindEntries &found) {
    // Relies on itemPath_ from an earlier load or fill. The member is passed by reference, so the
    // other overload assigns it to itself, which QString allows.
    FillAttachmentList(itemPath_, found);
}

void TAttachmentsController::FillAttachmentList(const QString &itemPath,
                                                const TFindEntries &found) {
    itemPath_ = itemPath;
    // Painting stays off until the rows are in place. Nothing returns in between; an early return
    // added here would have to switch updates on again, or the list would stay frozen.
    ListView1->setUpdatesEnabled(false);
    // Destroys the existing rows, so no TAttachmentRow pointer taken before a fill may be used
    // after it.
    ListView1->clear();
    hasShortcuts_ = false;
    QStringList names;
    QList<QByteArray> stored; // the names as the library gives them, to address them by
    for (qsizetype i = 0; i < found.FileNames.size(); ++i) {
        const QString &name = found.FileNames[i];
        if (IsHiddenNoteFile(name)) continue;
        // An engaged but empty filter lists nothing, while nullopt lists everything. Both filters
        // run before the two appends, which keeps names and stored parallel: index i means the
        // same file in both.
        if (matchFilter_ && !matchFilter_->contains(name, Qt::CaseInsensitive)) continue;
        names << name;
        // FileBytes may be shorter than FileNames; a name without stored bytes is addressed by its
        // own UTF-8 form.
        stored << (i < found.FileBytes.size() ? found.FileBytes[i] : U8(name));
    }
    QList<QTreeWidgetItem *> rows;
    if (!names.isEmpty()) {
        TAutoHintLine hint(Host, QStringLiteral("Retrieving attachments ..."), true, false);
        // If the folder cannot be opened, the error is shown once, the loop condition stops at the
        // first test and the list ends up empty.
        QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(itemPath), 0);
        if (!folder) ShowLibraryError();
        const bool progress = Options().PromptLine.ShowFilesProgress;
        rows.reserve(names.size());
        for (qsizetype i = 0; folder && i < names.size(); ++i) {
            if (progress) hint.Message(DocNames::Shown(stored[i]));
            // By the stored bytes: a name that is no UTF-8 does not survive a
            // round trip through a text.
            QBX_ENTRY file = Dll().qbx_folder_getfile(folder, stored[i].constData(), 0);
            if (!file) {
                // Listed but not found again: reported, the rest still follow.
                ShowLibraryError();
                continue;
            }
            rows.append(MakeRow(itemPath, file, names[i], stored[i]));
        }
    }
    // The rows go in complete and in one step. While they belong to no list, writing their cells
    // emits no itemChanged, so filling cannot be mistaken for a rename.
    ListView1->addTopLevelItems(rows);
    // Must follow the MakeRow calls, which set hasShortcuts_.
    UpdateStateImages();
    ListView1->setUpdatesEnabled(true);
    UpdateTitle();
    emit StatChanged();
}

// Builds a row that belongs to no list yet; the caller owns it until it is added. A shortcut takes
// its size and times from the linked file on disk, other files take them from the document.
TAttachmentRow *TAttachmentsController::MakeRow(const QString &, QBX_ENTRY file,
                                                const QString &name, const QByteArray &stored) {
    using namespace AttachmentRows;
    auto *row = new TAttachmentRow(name, stored.isEmpty() ? U8(name) : stored);
    TQBX_DllWrapper &dll = Dll();
    row->Removed = (dll.qbx_entry_getattr(file) & QBX_ATTR_REMOVED) != 0;
    row->Shortcut = ItemFiles::IsShortcut(Host, file);
    row->setText(colComment, FromU8(dll.qbx_entry_gethint(file)));
    const QString dash = QStringLiteral("-");
    QString target;
    if (row->Shortcut) {
        target = ItemFiles::ShortcutTarget(Host, file);
        const QFileInfo info(target);
        // A link without a target counts as broken, just like one whose file is missing.
        const bool exists = !target.isEmpty() && info.exists();
        row->Broken = !exists;
        row->setText(colSize, exists ? QString::number(info.size()) : dash);
        row->setText(colPacked, dash);
        row->setText(colRatio, dash);
        if (exists) {
            QDateTime created = info.birthTime();
            // Not every file system records a creation time; the time of the last metadata change
            // then stands in for it.
            if (!created.isValid()) created = info.metadataChangeTime();
            row->Modify = ToEntryTime(info.lastModified());
            row->Create = ToEntryTime(created);
            // Set only when the linked file was found. A broken link keeps the default false and
            // zeroed times, so its Modify and Create must not be read as real dates.
            row->TimesValid = true;
            row->setText(colModify, TimeText(row->Modify));
            row->setText(colCreate, TimeText(row->Create));
        } else {
            row->setText(colModify, dash);
            row->setText(colCreate, dash);
        }
        row->setText(colPackMethod, dash);
        row->setText(colPackLevel, dash);
        row->setText(colLinkTo, target);
        row->setData(0, kStateRole, row->Broken ? 1 : 0);
        hasShortcuts_ = true;
    } else {
        // The second argument picks the figure: 0 for the full size, 1 for the packed size. With
        // 300 and 100, the rule of RatioText gives 100 - 33 = "67 %".
        const int64_t size = dll.qbx_file_getsize(file, 0);
        const int64_t packed = dll.qbx_file_getsize(file, 1);
        row->setText(colSize, QString::number(size));
        row->setText(colPacked, QString::number(packed));
        row->setText(colRatio, RatioText(size, packed));
        row->Modify = dll.qbx_entry_gettime(file, 1);
        row->Create = dll.qbx_entry_gettime(file, 0);
        // One unreadable time is enough to mark both as invalid, although each cell still gets its
        // own text.
        row->TimesValid = TimeValid(row->Modify) && TimeValid(row->Create);
        row->setText(colModify, TimeText(row->Modify));
        row->setText(colCreate, TimeText(row->Create));
        row->setText(colPackMethod, PackName(dll, dll.qbx_file_getpackmethod(file)));
        row->setText(colPackLevel, QString::number(dll.qbx_file_getpacklevel(file)));
    }
    for (int c : {colSize, colPacked, colRatio, colPackLevel})
        row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Comes last because it reads the Shortcut and Broken flags and the name from the row. target
    // is empty for ordinary files.
    SetRowIcon(row, file, target);
    return row;
}

// Icons and type names come from the cache: by extension, or per file for the
// kinds whose icon is the file's own and for the files shortcuts link to.
void TAttachmentsController::SetRowIcon(TAttachmentRow *row, QBX_ENTRY file,
                                        const QString &target) {
    const QString name = row->Name();
    // key and index have to describe the same cache entry: the type name is looked up by key, the
    // picture by index. Each branch asks the cache first and loads only on a miss.
    QString key;
    int index = -1;
    if (row->Shortcut) {
        key = QFileInfo(target).fileName();
        index = iconCache_->Find(key);
        if (index < 0) index = iconCache_->AddFile(target, TFileIconCache::ByFileName);
    } else {
        const QString ext = TFileIconCache::KeyOf(name, TFileIconCache::ByExtension);
        static const QStringList own{QStringLiteral(".exe"), QStringLiteral(".ico"),
                                     QStringLiteral(".lnk"), QStringLiteral(".cur")};
        // The extension is tested first, so the size is asked only for these few kinds. As an
        // unsigned number a negative size becomes huge, -1 turning into 4294967295, and such a
        // file gets the icon of its extension.
        const bool perFile = own.contains(ext, Qt::CaseInsensitive) &&
                             quint32(Dll().qbx_file_getsize(file, 0)) < Options().FileIcon.MaxSize;
        if (perFile) {
            key = name;
            index = iconCache_->Find(key);
            if (index < 0) {
                // The file's own picture: read from a private copy, deleted at once.
                QTemporaryDir dir(AppPaths::TempDirTemplate());
                const QString copy = dir.filePath(DocNames::SafeFileComponent(name));
                // dir deletes its folder when this block ends, so AddFile has to be called while
                // the copy still exists.
                if (dir.isValid() && Dll().qbx_file_exportto(file, U8(copy)) >= 0) {
                    index = iconCache_->AddFile(copy, TFileIconCache::ByFileName);
                } else {
                    index = iconCache_->AddFile(name, TFileIconCache::ByExtension);
                    // The fallback entry was added by extension, so the key must change with it or
                    // the lookup below would search under the file name. As nothing is stored
                    // under the name, the next fill tries the export again.
                    key = ext;
                }
            }
        } else {
            key = ext;
            index = iconCache_->Find(key);
            if (index < 0) index = iconCache_->AddFile(name, TFileIconCache::ByExtension);
        }
    }
    const TDocumentIcon *record = iconCache_->Record(key);
    row->setText(colType, record ? record->TypeName : QStringLiteral("Unknown"));
    // The type column is filled before this return, so it has its text even with icons switched
    // off.
    if (!Options().FileIcon.visible) return;
    // The picture is chosen for the style in force now and stored in the row. ApplyOptions changes
    // only the display size, so rows need a new fill to switch between the large and small image
    // lists.
    QIcon icon =
        (Options().ListView.ViewStyle == 0 ? ImageList_Large : ImageList_Small).Icon(index);
    if (row->Shortcut) icon = StateOverlay(icon, row->Broken);
    row->setIcon(colName, icon);
}

void TAttachmentsController::UpdateStateImages() {
    // The list carries state images only while a listed file is a shortcut.
    ListView1->setProperty("ImageList_State", Options().shortcuts.enabled && hasShortcuts_);
}

void TAttachmentsController::Clear() {
    // Does nothing before the pane exists. itemPath_ and the match filter are kept, so a later
    // fill still uses them.
    if (!ListView1) return;
    ListView1->clear();
    hasShortcuts_ = false;
    UpdateTitle();
}

QString TAttachmentsController::StatText() {
    const int n = ListView1->topLevelItemCount();
    const int selected = int(ListView1->selectedItems().size());
    // Examples: five files with none selected give "5  ", two of them selected give "2 / 5  ", and
    // an empty list gives an empty text.
    if (n > 0 && selected == 0) return QString::number(n) + QStringLiteral("  ");
    if (n > 0)
        return QString::number(selected) + QStringLiteral(" / ") + QString::number(n) +
               QStringLiteral("  ");
    return QString();
}

void TAttachmentsController::UpdateTitle() {
    const int n = ListView1->topLevelItemCount();
    const int selected = int(ListView1->selectedItems().size());
    QString title = QStringLiteral("  Attachment");
    // Examples: "  1 attachment", "  3 attachments", and "  2 / 3" once something is selected. An
    // empty list keeps the plain title from above.
    if (n > 0 && selected == 0)
        title = QStringLiteral("  ") + QString::number(n) +
                (n >= 2 ? QStringLiteral(" attachments") : QStringLiteral(" attachment"));
    else if (n > 0)
        title = QStringLiteral("  ") + QString::number(selected) + QStringLiteral(" / ") +
                QString::number(n);
    Label_AttachmentTitle->setText(title);
    // n counts listed rows, so files kept out by the note rule or the match filter do not bring up
    // the clip.
    if (Image_AttachmentFlag) Image_AttachmentFlag->setVisible(n > 0);
}

// ---- rows and selection ----

QList<TAttachmentRow *> TAttachmentsController::Rows() const {
    QList<TAttachmentRow *> rows;
    // The cast depends on each top-level item being a TAttachmentRow; a plain QTreeWidgetItem must
    // not be added to this list.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        rows << static_cast<TAttachmentRow *>(ListView1->topLevelItem(i));
    return rows;
}

QList<TAttachmentRow *> TAttachmentsController::SelectedRows() const {
    QList<TAttachmentRow *> rows;
    // Going through Rows() gives the selection in list order, which selectedItems() does not
    // promise. CurrentRow relies on it for "first selected".
    for (TAttachmentRow *r : Rows())
        if (r->isSelected()) rows << r;
    return rows;
}

TAttachmentRow *TAttachmentsController::CurrentRow() const {
    if (!ListView1) return nullptr;
    auto *current = static_cast<TAttachmentRow *>(ListView1->currentItem());
    // The focused row can be unselected, for example after a Ctrl+click. With the focus on such a
    // fourth row and rows one and two selected, the answer is row one.
    if (current && current->isSelected()) return current;
    const QList<TAttachmentRow *> rows = SelectedRows();
    return rows.isEmpty() ? nullptr : rows.front();
}

TAttachmentRow *TAttachmentsController::RowNamed(const QString &name) const {
    // Ignores case, unlike SelectAttachments, which wants the exact stored name.
    for (TAttachmentRow *r : Rows())
        if (r->Name().compare(name, Qt::CaseInsensitive) == 0) return r;
    return nullptr;
}

void TAttachmentsController::SelectOnly(QTreeWidgetItem *row) {
    ListView1->clearSelection();
    // A null row leaves the list with nothing selected.
    if (!row) return;
    ListView1->setCurrentItem(row);
    row->setSelected(true);
    ListView1->scrollToItem(row);
}

void TAttachmentsController::SelectAttachments(const QStringList &names) {
    ListView1->clearSelection();
    QTreeWidgetItem *first = nullptr;
    for (const QString &name : names) {
        TAttachmentRow *row = nullptr;
        for (TAttachmentRow *r : Rows())
            if (r->Name() == name) row = r;
        if (!row) continue;
        if (!first) {
            first = row;
            // NoUpdate moves only the focus; the default would also change the selection that is
            // being built up here.
            ListView1->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
        row->setSelected(true);
    }
    if (first) ListView1->scrollToItem(first);
}

void TAttachmentsController::SetMatchFilter(const std::optional<QStringList> &names) {
    // Only remembered here; the rows change at the next fill.
    matchFilter_ = names;
}

// ---- sorting ----

void TAttachmentsController::ListView1ColumnClick(int column) {
    // The direction flips on each click, whichever column is hit. It starts as ascending, so the
    // first click sorts descending, and a click on another column then sorts ascending.
    sortDescending_ = !sortDescending_;
    SortRows(column);
}

void TAttachmentsController::SortRows(int column) {
    // Taking rows out of the list drops their selection and moves the focus, so both are noted by
    // name first and restored at the end.
    QStringList selected;
    for (TAttachmentRow *r : SelectedRows())
        selected << r->Name();
    const QString current = ListView1->currentItem()
                                ? static_cast<TAttachmentRow *>(ListView1->currentItem())->Name()
                                : QString();
    std::vector<TAttachmentRow *> rows;
    // Taking from the end keeps the remaining indexes valid. Rows A, B, C arrive as C, B, A and
    // are reversed, so the stable sort starts from the order that was shown.
    for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i)
        rows.push_back(static_cast<TAttachmentRow *>(ListView1->takeTopLevelItem(i)));
    std::reverse(rows.begin(), rows.end());
    const int sign = sortDescending_ ? -1 : 1;
    TQBX_DllWrapper &dll = Dll();
    // The column rules may call two different values "smaller" both ways (the
    // numeric columns never answer equal): such pairs keep their order.
    std::stable_sort(rows.begin(), rows.end(), [&](TAttachmentRow *a, TAttachmentRow *b) {
        // Two sizes of 5 compare as -1 both ways, so neither goes first and they count as equal;
        // std::stable_sort needs such a consistent order. For 3 and 8, ab is -1 and ba is 1, so 3
        // goes first; descending swaps the signs and puts 8 first.
        const int ab = sign * AttachmentRows::Compare(dll, *a, *b, column);
        const int ba = sign * AttachmentRows::Compare(dll, *b, *a, column);
        return ab < 0 && ba > 0;
    });
    // The same row objects go back and the list owns them again, so row pointers survive a sort,
    // though not a fill.
    QList<QTreeWidgetItem *> items(rows.begin(), rows.end());
    ListView1->addTopLevelItems(items);
    for (TAttachmentRow *r : rows) {
        if (r->Name() == current) ListView1->setCurrentItem(r, 0, QItemSelectionModel::NoUpdate);
        r->setSelected(selected.contains(r->Name()));
    }
}

// ---- shell drops on the list ----

bool TAttachmentsController::AcceptsDrop() const {
    // Asks for the present selection, not for itemPath_, which can still name the item listed
    // last.
    return Current().Selected();
}
