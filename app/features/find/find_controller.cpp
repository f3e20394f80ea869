#include "find_controller.h"

#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app_icons.h"
#include "title_bar.h"

TFindController::TFindController(TWindowHost &host, QObject *parent)
    : TFeatureController(host, parent) {
    DeclareCommands();
}

// One row per command: id, caption, key, hint and the rule that enables it.
void TFindController::DeclareCommands() {
    auto canFind = [this] { return Doc() && !Host.OutlineEmpty(); };
    auto again = [=, this] { return canFind() && !FindText.isEmpty(); };
    auto found = [this] { return ListView2 && ListView2->topLevelItemCount() > 0; };
    TCommandTable &t = commands_;
    t.Add("Menu_Find", "&Find ...", QKeySequence("Ctrl+F"), "Find|Find text in the document",
          canFind);
    t.Add("Menu_FindNext", "Find next", QKeySequence("F3"), "Find Next", again);
    t.Add("Menu_FindPrev", "Find previous", QKeySequence("Ctrl+F3"), "Find Previous", again);
    t.Add("Menu_FoundListGo", "Go", {}, {},
          [this] { return ListView2 && !ListView2->selectedItems().isEmpty(); });
    t.Add("Menu_SeekPrevFound", "Previous match", QKeySequence("Alt+Up"), {}, found);
    t.Add("Menu_SeekNextFound", "Next match", QKeySequence("Alt+Down"), {}, found);
    t.Add("Menu_FoundListClear", "Clear all", {}, {}, found);

    // The main toolbar's buttons and the found list's title bar.
    t.AddButton("Menu_FindPrev", AppIcons::ToolIcon("findprev"), "Find Previous", "Find Previous",
                {});
    t.AddButton("Menu_Find", AppIcons::ToolIcon("find"), "Find", "Find|Find text", {});
    t.AddButton("Menu_FindNext", AppIcons::ToolIcon("findnext"), "Find Next", "Find Next", {});
    t.AddButton("Menu_SeekPrevFound", AppIcons::ToolIcon("up"), "Previous match", "Previous match",
                {});
    t.AddButton("Menu_SeekNextFound", AppIcons::ToolIcon("down"), "Next match", "Next match", {});
}

QWidget *TFindController::BuildPane(QAction *hideButton) {
    QWidget *window = Host.Window();
    const TCommandTable &t = commands_;
    PopMenu_FoundList = new QMenu(window);
    PopMenu_FoundList->setObjectName(QStringLiteral("PopMenu_FoundList"));
    for (const char *id :
         {"Menu_FoundListGo", "Menu_SeekPrevFound", "Menu_SeekNextFound", "Menu_FoundListClear"})
        PopMenu_FoundList->addAction(t.Action(id));
    connect(PopMenu_FoundList, &QMenu::aboutToShow, this, [this] { RefreshCommands(); });

    Panel_FoundList = new QWidget(window);
    auto *layout = new QVBoxLayout(Panel_FoundList);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel *title = nullptr;
    layout->addWidget(TitleBar(Panel_FoundList, QStringLiteral("  Found list"), title,
                               {{t.Button("Menu_SeekPrevFound")},
                                {t.Button("Menu_SeekNextFound")},
                                {nullptr, 8},
                                {hideButton}}));
    ListView2 = new QTreeWidget(Panel_FoundList);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setRootIsDecorated(false);
    ListView2->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Found in")});
    ListView2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView2, &QWidget::customContextMenuRequested, PopMenu_FoundList,
            [this](const QPoint &pos) {
                PopMenu_FoundList->popup(ListView2->viewport()->mapToGlobal(pos));
            });
    layout->addWidget(ListView2, 1);
    return Panel_FoundList;
}

void TFindController::Clear() {
    ListView2->clear();
}
