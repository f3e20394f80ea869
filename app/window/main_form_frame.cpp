// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Building the window: the three bands at the top, the work area (outline,
// editor, attachments), the found list at the bottom and the status bar.
#include <QActionGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app_icons.h"
#include "attachments_controller.h"
#include "editor_controller.h"
#include "find_controller.h"
#include "frame_logic.h"
#include "main_form.h"
#include "my_tree_view.h"
#include "status_panel.h"

// Builds the main window's widgets and joins them to the controllers' panes. The steps depend on
// each other: the toolbar and the panes' hide buttons need the declared commands, the toolbar's
// Open button and the status panels need the menus, and the bands need both the menu bar and the
// toolbar. Splitter2 sits inside Splitter1 to form the work area, and Splitter3 puts the found
// list below it.
void TMainForm::BuildFrame() {
    setMinimumSize(400, 300);
    DeclareCommands();
    Timer_AutoSave = new QTimer(this);
    Timer_AutoSave->setObjectName(QStringLiteral("Timer_AutoSave"));
    // This sets up the timer but neither gives it an interval nor starts it. The slot goes through
    // Guarded because an exception must not travel out of a slot into Qt's event loop.
    connect(Timer_AutoSave, &QTimer::timeout, this,
            [this] { Guarded([this] { Timer_AutoSaveTimer(); }); });
    setWindowIcon(AppIcons::ProgramIcon());
    BuildMenus();
    BuildMainToolbar();
    BuildBands();

    Splitter3 = new QSplitter(Qt::Vertical, this);
    // A pane cannot be dragged down to nothing, so it disappears only by being hidden. The check
    // marks in UpdateMenuEnabling rely on that, as a pane squeezed to zero would still count as
    // shown.
    Splitter3->setChildrenCollapsible(false);
    Panel_WorkArea = new QWidget(Splitter3);
    auto *work = new QHBoxLayout(Panel_WorkArea);
    work->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, Panel_WorkArea);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(4);
    work->addWidget(Splitter1);
    Panel_LeftArea = outline_->BuildPane(Button(QStringLiteral("Menu_ShowOutline")));
    Panel_LeftArea->setObjectName(QStringLiteral("Panel_LeftArea"));
    Splitter1->addWidget(Panel_LeftArea);
    Panel_RightArea = new QWidget(Splitter1);
    auto *right = new QVBoxLayout(Panel_RightArea);
    right->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Vertical, Panel_RightArea);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setHandleWidth(4);
    right->addWidget(Splitter2);
    Panel_EditorArea = editor_->BuildPane();
    Panel_EditorArea->setObjectName(QStringLiteral("Panel_EditorArea"));
    // The editor and the web browser take turns in one place.
    auto *editorSlot = new QWidget(Splitter2);
    auto *slotLayout = new QVBoxLayout(editorSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(Panel_EditorArea);
    slotLayout->addWidget(browser_->BuildPane());
    Splitter2->addWidget(editorSlot);
    Panel_AttachmentArea = attachments_->BuildPane(Button(QStringLiteral("Menu_ShowAttachments")));
    Panel_AttachmentArea->setObjectName(QStringLiteral("Panel_AttachmentArea"));
    Splitter2->addWidget(Panel_AttachmentArea);
    Splitter1->addWidget(Panel_RightArea);
    // The outline and the attachment area keep their size; the editor takes the rest.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    // Sizes go by index, so both children must be in place first. The 600 and the 400 are only
    // starting figures for the editor's side: QSplitter shares out the difference when the sum
    // does not match its real length.
    Splitter1->setSizes({storedOutlineWidth_, 600});
    Splitter2->setSizes({400, storedAttachmentHeight_});

    // QSplitter moves a widget it already holds, so this puts the work area at index 0, where
    // stretch 1 gives it the spare height; the found list follows at index 1.
    Splitter3->addWidget(Panel_WorkArea);
    Panel_FoundList = find_->BuildPane(Button(QStringLiteral("Menu_ShowFoundList")));
    Panel_FoundList->setObjectName(QStringLiteral("Panel_FoundList"));
    Splitter3->addWidget(Panel_FoundList);
    Splitter3->setStretchFactor(0, 1);
    Splitter3->setStretchFactor(1, 0);
    Panel_FoundList->hide();
    setCentralWidget(Splitter3);

    BuildStatusBar();
    ConnectControllers();
}

void TMainForm::BuildMainToolbar() {
    TB97_MainToolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    TB97_MainToolbar->setObjectName(QStringLiteral("TB97_MainToolbar"));
    TB97_MainToolbar->setIconSize(QSize(16, 16));
    TB97_MainToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto add = [this](std::initializer_list<const char *> ids, bool iconOnly = false) {
        for (const char *id : ids) {
            const QString name = QString::fromLatin1(id);
            // The button action wins because it carries the toolbar caption. An id without one
            // falls back to the command's action, and an id unknown to both trips the assert in a
            // debug build.
            QAction *a = Button(name) ? Button(name) : Command(name);
            Q_ASSERT(a);
            TB97_MainToolbar->addAction(a);
            if (auto *b = qobject_cast<QToolButton *>(TB97_MainToolbar->widgetForAction(a)))
                if (iconOnly) b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        TB97_MainToolbar->addSeparator();
    };
    add({"Menu_NewDoc", "Menu_OpenDoc", "Menu_SaveDoc", "Btn_Delete"});
    add({"Menu_FindPrev", "Menu_Find", "Menu_FindNext"}, true);
    add({"Menu_ShowRTFEditor", "Menu_ShowWebBrowser"});
    add({"Menu_SaveMinimize", "Menu_CloseDoc", "Menu_About"});
    // The last separator has nothing after it.
    TB97_MainToolbar->removeAction(TB97_MainToolbar->actions().constLast());
    if (auto *b = qobject_cast<QToolButton *>(
            TB97_MainToolbar->widgetForAction(Button(QStringLiteral("Menu_About")))))
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The Open button is split: its face opens a document and its arrow drops PopMenu_Reopen. The
    // same menu hangs under Menu_Reopen, so the aboutToShow connection from BuildMenus serves
    // both.
    QAction *open = Button(QStringLiteral("Menu_OpenDoc"));
    open->setMenu(PopMenu_Reopen);
    if (auto *b = qobject_cast<QToolButton *>(TB97_MainToolbar->widgetForAction(open)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
}

void TMainForm::BuildBands() {
    Band_MainMenu = new QToolBar(QStringLiteral("Menu bar"), this);
    Band_MainMenu->setObjectName(QStringLiteral("Band_MainMenu"));
    // The toolbar takes ownership of the menu bar, which makes it a band like the other two
    // instead of the main window's own menu bar.
    Band_MainMenu->addWidget(ToolBar_MainMenu);

    Panel_PathBar = new QToolBar(QStringLiteral("Path bar"), this);
    Panel_PathBar->setObjectName(QStringLiteral("Panel_PathBar"));
    auto *path = new QWidget(Panel_PathBar);
    auto *layout = new QHBoxLayout(path);
    layout->setContentsMargins(4, 0, 4, 0);
    Label_NodePath = new QLabel(QStringLiteral("Path"), path);
    Edit_NodePath = new QLineEdit(path);
    Edit_NodePath->setReadOnly(true);
    Label_NodePath->setObjectName(QStringLiteral("Label_NodePath"));
    Edit_NodePath->setObjectName(QStringLiteral("Edit_NodePath"));
    layout->addWidget(Label_NodePath);
    layout->addWidget(Edit_NodePath, 1);
    Panel_PathBar->addWidget(path);

    // The list sets both the order of adding to the window and the order kept in bandOrder_. Since
    // a band can be neither dragged nor torn off, the mouse cannot bring the two out of step.
    for (QToolBar *band : {Band_MainMenu, TB97_MainToolbar, Panel_PathBar}) {
        band->setMovable(false);
        band->setFloatable(false);
        addToolBar(Qt::TopToolBarArea, band);
        bandOrder_.append(band);
    }
}

// The hint line takes the free width on the left and four fixed panels stand on the right. Each
// panel gets an existing menu as its context menu, so BuildMenus must have run.
void TMainForm::BuildStatusBar() {
    Panel_StatusBar = statusBar();
    Panel_StatusBar->setSizeGripEnabled(true);
    auto panel = [this](const QString &hint, int width, QMenu *menu) {
        auto *p = new TStatusPanel(Panel_StatusBar);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setFixedSize(width, 19);
        p->setAlignment(Qt::AlignCenter);
        if (!hint.isEmpty()) {
            // One string serves two hints, with a bar between the short and the long text, as in
            // Row:Col|Current row & column in editor.
            p->setToolTip(FrameLogic::ShortHint(hint));
            p->setStatusTip(FrameLogic::LongHint(hint));
        }
        p->SetContextMenu(menu);
        return p;
    };
    Panel_HintLine = new TStatusPanel(Panel_StatusBar);
    Panel_HintLine->setFrameStyle(QFrame::NoFrame);
    Panel_HintLine->SetContextMenu(PopMenu_File);
    // An explicit minimum replaces the one the panel would work out from its content, so a long
    // hint cannot stop the window from being narrowed. It has to be above 0, which Qt reads as not
    // set.
    Panel_HintLine->setMinimumWidth(1);
    Panel_TreeNodeStat =
        panel(QStringLiteral("Subitems/All subitems|Count of subitems & Count of all subitems"), 64,
              PopMenu_Outline);
    Panel_EditorStat =
        panel(QStringLiteral("Row:Col|Current row & column in editor"), 64, editor_->Menu());
    Panel_AttachmentStat =
        panel(QStringLiteral("Selection/Total attachments"), 64, attachments_->Menu());
    // This panel's width follows the font: a caption 60 pixels wide gives 60 + 28 = 88, while one
    // of 40 gives 68 and the floor of 75 applies.
    Panel_ModifyFlag = new TStatePanel(Panel_StatusBar);
    Panel_ModifyFlag->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Wide enough for the longest state caption next to its picture.
    Panel_ModifyFlag->setFixedSize(std::max(75, Panel_ModifyFlag->fontMetrics().horizontalAdvance(
                                                    QStringLiteral("ReadOnly  ")) +
                                                    28),
                                   19);
    Panel_ModifyFlag->SetContextMenu(PopMenu_Tools);

    const std::pair<QWidget *, const char *> names[] = {
        {Panel_HintLine, "Panel_HintLine"},     {Panel_TreeNodeStat, "Panel_TreeNodeStat"},
        {Panel_EditorStat, "Panel_EditorStat"}, {Panel_AttachmentStat, "Panel_AttachmentStat"},
        {Panel_ModifyFlag, "Panel_ModifyFlag"},
    };
    for (const auto &[w, name] : names)
        w->setObjectName(QString::fromLatin1(name));
    // Stretch 1 hands the hint line the left-over width. A temporary status bar message may cover
    // it, but not the permanent panels.
    Panel_StatusBar->addWidget(Panel_HintLine, 1);
    Panel_StatusBar->addPermanentWidget(Panel_TreeNodeStat);
    Panel_StatusBar->addPermanentWidget(Panel_EditorStat);
    Panel_StatusBar->addPermanentWidget(Panel_AttachmentStat);
    Panel_StatusBar->addPermanentWidget(Panel_ModifyFlag);

    connect(Panel_TreeNodeStat, &TStatusPanel::doubleClicked, this,
            [this] { Guarded([this] { Menu_ShowOutlineClick(); }); });
    connect(Panel_AttachmentStat, &TStatusPanel::doubleClicked, this,
            [this] { Guarded([this] { Menu_ShowAttachmentsClick(); }); });
    connect(Panel_ModifyFlag, &TStatusPanel::doubleClicked, this,
            [this] { Guarded([this] { SaveDocument(); }); });
}
