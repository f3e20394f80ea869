// The attachment pane, the Attachment menu's command table and the list of
// the selected item's files.
#include "attachments_controller.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app_icons.h"
#include "my_tree_view.h"
#include "outline_node.h"
#include "title_bar.h"

TAttachmentsController::TAttachmentsController(TWindowHost &host, QObject *parent)
    : TFeatureController(host, parent) {
    DeclareCommands();
    BuildMenu();
}

// One row per command: id, caption, key, hint and the rule that enables it.
// The title bar's buttons keep their own rules beside the command's.
void TAttachmentsController::DeclareCommands() {
    auto editable = [this] { return Editable(); };
    auto item = [this] { return Doc() && Host.ItemSelected(); };
    auto visible = [this] { return Panel_AttachmentArea->isVisibleTo(Host.Window()); };
    auto listShown = [=] { return item() && visible(); };
    auto filesSelected = [=, this] { return listShown() && !ListView1->selectedItems().isEmpty(); };
    auto hasFiles = [=, this] { return listShown() && ListView1->topLevelItemCount() > 0; };
    TCommandTable &t = commands_;
    int tag = 0;
    viewStyleGroup_ = new QActionGroup(this);
    for (auto [id, caption] : {std::pair{"Menu_ViewStyleIcons", "Large Icons"},
                               {"Menu_ViewStyleSmallIcons", "Small Icons"},
                               {"Menu_ViewStyleList", "List"},
                               {"Menu_ViewStyleDetails", "Details"}}) {
        QAction *a = t.Add(id, caption, {}, {}, listShown);
        a->setData(tag++);
        a->setCheckable(true);
        viewStyleGroup_->addAction(a);
    }
    t.Add("Menu_RefreshFiles", "Refresh", QKeySequence(), {}, listShown);
    t.Add("Menu_NewAttachment", "New attachment", {}, {}, [=] { return item() && editable(); });
    t.Add("Menu_AddAttachments", "Add attachments ...", {}, {},
          [=] { return item() && editable(); });
    t.Add("Menu_AddShortcuts", "Add file shortcuts ...", {}, {},
          [=] { return item() && editable(); });
    for (auto [id, caption] : {std::pair{"Menu_RenameAttachment", "Rename attachment"},
                               {"Menu_DeleteAttachments", "Delete attachments ..."},
                               {"Menu_UndeleteAttachments", "Undelete attachments"},
                               {"Menu_AttachmentComment", "Comment ..."}})
        t.Add(id, caption, {}, {}, [=] { return filesSelected() && editable(); });
    t.Add("Menu_SelectAllFiles", "Select all", {}, {}, hasFiles);
    t.Add("Menu_InvertFileSelection", "Invert selection", {}, {}, hasFiles);
    t.Add("Menu_OpenAttachmentsDefault", "Default program", {}, {}, filesSelected);
    t.Add("Menu_BrowseWebPageInplace", "Web browser", {}, {}, filesSelected);
    t.Add("Menu_OpenWithEditor", "Rich text editor", {}, {}, filesSelected);
    t.Add("Menu_OpenAttachments", "Open/Edit", {}, {}, filesSelected)->setVisible(false);
    t.Add("Menu_ExportAttachments", "Export to ...", {}, {}, filesSelected);

    // The title bar's buttons: shown list and editable, or files selected.
    auto addable = [=] { return editable() && visible(); };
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
    Label_AttachmentTitle->setObjectName(QStringLiteral("Label_AttachmentTitle"));
    ListView1 = new TDragSourceList(Panel_AttachmentArea);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                                QStringLiteral("Type"), QStringLiteral("Modified")});
    ListView1->header()->resizeSection(0, 220);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, PopMenu_Attachments,
            [this](const QPoint &pos) {
                PopMenu_Attachments->popup(ListView1->viewport()->mapToGlobal(pos));
            });
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateTitle();
        emit StatChanged();
    });
    layout->addWidget(ListView1, 1);
    return Panel_AttachmentArea;
}

bool TAttachmentsController::IsHiddenNoteFile(const QString &name) const {
    return !Options().ListView.ShowNoteFile &&
           name.left(kNoteFileName.size()).compare(kNoteFileName, Qt::CaseInsensitive) == 0;
}

void TAttachmentsController::LoadAttachmentList(const QString &itemPath) {
    Clear();
    TFindEntries found;
    if (Session().CollectChildren(itemPath, kCollectFiles, Options().DataSafe.DisplayRemoved,
                                  found) < 0) {
        ShowLibraryError();
        return;
    }
    FillAttachmentList(found);
}

void TAttachmentsController::FillAttachmentList(const TFindEntries &found) {
    ListView1->clear();
    QList<QTreeWidgetItem *> rows;
    for (qsizetype i = 0; i < found.FileNames.size(); ++i) {
        if (IsHiddenNoteFile(found.FileNames[i])) continue;
        auto *row = new QTreeWidgetItem({found.FileNames[i]});
        row->setToolTip(0, found.FileHints[i]);
        rows.append(row);
    }
    ListView1->addTopLevelItems(rows);
    UpdateTitle();
    emit StatChanged();
}

void TAttachmentsController::Clear() {
    ListView1->clear();
    UpdateTitle();
}

QString TAttachmentsController::StatText() {
    const int n = ListView1->topLevelItemCount();
    const int selected = int(ListView1->selectedItems().size());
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
    if (n > 0 && selected == 0)
        title = QStringLiteral("  ") + QString::number(n) +
                (n >= 2 ? QStringLiteral(" attachments") : QStringLiteral(" attachment"));
    else if (n > 0)
        title = QStringLiteral("  ") + QString::number(selected) + QStringLiteral(" / ") +
                QString::number(n);
    Label_AttachmentTitle->setText(title);
}
