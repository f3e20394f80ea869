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
#include "frame_logic.h"
#include "main_form.h"
#include "my_tree_view.h"
#include "status_panel.h"

namespace {

// A title bar: the caption on the left, button groups right-aligned. A
// positive number in the list is a gap in pixels between groups.
struct TitleItem {
    // A null Action marks the entry as a gap, and Gap is read only in that case: {Btn_NewChild}
    // makes a button, {nullptr, 8} makes 8 pixels of space.
    QAction *Action = nullptr;
    int Gap = 0;
};

// Builds the bar as a child of parent, but the caller has to put it in a layout. The caption label
// goes back through the reference, so that a caller can keep it in a field. The actions must exist
// before the call: a null action is not an error here, it just becomes a gap of 0 pixels.
QWidget *TitleBar(QWidget *parent, const QString &caption, QLabel *&label,
                  std::initializer_list<TitleItem> items) {
    auto *bar = new QFrame(parent);
    // The pane may be narrower than its buttons; they are clipped, not the pane widened.
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // A child widget paints no background of its own by default; without this the Button role set
    // next would not show.
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 1, 2, 1);
    layout->setSpacing(0);
    label = new QLabel(caption, bar);
    // An explicit minimum of 1 replaces the width of the text as the lower limit, so in a narrow
    // pane the caption is cut first while the fixed-size buttons keep their width.
    label->setMinimumWidth(1);
    // The stretch of 1 gives the label all the spare width, and that is what pushes the buttons to
    // the right edge.
    layout->addWidget(label, 1);
    for (const TitleItem &item : items) {
        if (!item.Action) {
            layout->addSpacing(item.Gap);
            continue;
        }
        auto *b = new QToolButton(bar);
        // The button takes icon, tooltip and enabled state from the action and follows later
        // changes, so enabling the action in Bind also enables the button here.
        b->setDefaultAction(item.Action);
        b->setAutoRaise(true);
        b->setIconSize(QSize(14, 14));
        // A 14 pixel icon in an 18 pixel button leaves (18 - 14) / 2 = 2 pixels on each side.
        b->setFixedSize(18, 18);
        layout->addWidget(b);
    }
    return bar;
}

// Makes an action owned by parent with an icon chosen by role; several actions may use one role,
// as "hide" and "up" do. One hint string supplies both the tooltip and the status bar text. The
// action is not shown anywhere until the caller adds it to a toolbar or a title bar.
QAction *ToolAction(QObject *parent, const char *role, const QString &caption,
                    const QString &hint) {
    auto *a = new QAction(AppIcons::ToolIcon(role), caption, parent);
    a->setToolTip(FrameLogic::ShortHint(hint));
    a->setStatusTip(FrameLogic::LongHint(hint));
    // Starts disabled, like the actions from NewAction; Bind enables it when a handler is
    // connected, so a button without a command is grey instead of silently doing nothing.
    a->setEnabled(false);
    return a;
}

// Draws a small picture of one colour, used for the font colour button and for the entries of its
// menu.
QIcon ColorSwatch(const QColor &c) {
    QPixmap pm(16, 12);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    // With a pen one pixel wide, a rectangle of 15 by 11 covers columns 0 to 15 and rows 0 to 11,
    // the outermost pixels of the 16 by 12 picture. A size of 16 by 12 would lose the right and
    // bottom lines.
    p.drawRect(0, 0, 15, 11);
    return QIcon(pm);
}

// Shows menu on a right click on w. The menu is also the context of the connection, so the
// connection goes away with it. popup needs screen coordinates, hence mapToGlobal, and returns at
// once instead of waiting for a choice.
void ContextMenu(QWidget *w, QMenu *menu) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, menu,
                     [w, menu](const QPoint &pos) { menu->popup(w->mapToGlobal(pos)); });
}

// Keys that act only where the focus is (the outline, the editor): the
// entries keep their shortcut text in the menu.
void LocalShortcuts(QWidget *w, std::initializer_list<QAction *> actions) {
    // Both steps are needed: the context limits the key to widgets the action belongs to, and
    // addAction makes w one of them. This lets Ctrl+T and F5 mean one thing in the outline and
    // another in the editor. With window-wide shortcuts Qt would find such a key ambiguous and
    // trigger neither action.
    for (QAction *a : actions) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        w->addAction(a);
    }
}

} // namespace

// Creates the widgets in an order that later steps depend on. BuildMenus comes first, because the
// toolbar, the bands, the outline, the editor and the status bar all take menus or actions from
// it. BindCommands comes last, because it connects buttons that the other steps create. A new step
// has to respect both ends.
void TMainForm::BuildFrame() {
    setMinimumSize(400, 300);
    // The timer is only created and connected here; it has no interval and does not run yet.
    Timer_AutoSave = new QTimer(this);
    connect(Timer_AutoSave, &QTimer::timeout, this,
            [this] { Guarded([this] { Timer_AutoSaveTimer(); }); });
    setWindowIcon(AppIcons::ProgramIcon());
    BuildMenus();
    BuildMainToolbar();
    BuildBands();

    // Three splitters are nested: Splitter3 puts the work area above the found list, Splitter1
    // puts the outline beside the right area, and Splitter2 puts the editor above the attachments.
    // None is collapsible, so dragging a handle cannot shrink a pane to nothing; panes disappear
    // only when they are hidden.
    Splitter3 = new QSplitter(Qt::Vertical, this);
    Splitter3->setChildrenCollapsible(false);
    Panel_WorkArea = new QWidget(Splitter3);
    auto *work = new QHBoxLayout(Panel_WorkArea);
    work->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, Panel_WorkArea);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(4);
    work->addWidget(Splitter1);
    // The Build...Area methods create their panel with the window as parent; addWidget moves it
    // into the splitter. The order of the addWidget calls decides the position, and the indexes
    // used for the stretch factors below count on it: 0 is the outline, 1 the right area.
    Splitter1->addWidget(BuildOutlineArea());
    Panel_RightArea = new QWidget(Splitter1);
    auto *right = new QVBoxLayout(Panel_RightArea);
    right->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Vertical, Panel_RightArea);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setHandleWidth(4);
    right->addWidget(Splitter2);
    Splitter2->addWidget(BuildEditorArea());
    Splitter2->addWidget(BuildAttachmentArea());
    Splitter1->addWidget(Panel_RightArea);
    // The outline and the attachment area keep their size; the editor takes the rest.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    // The stored width and height must be set before this point. The 600 and 400 are only nominal
    // sizes for the other pane, since the splitter fits the list to the space it really has.
    Splitter1->setSizes({storedOutlineWidth_, 600});
    Splitter2->setSizes({400, storedAttachmentHeight_});

    Splitter3->addWidget(Panel_WorkArea);
    Splitter3->addWidget(BuildFoundList());
    // The work area takes the extra height when the window grows, and the found list keeps its
    // own.
    Splitter3->setStretchFactor(0, 1);
    Splitter3->setStretchFactor(1, 0);
    // A hidden pane takes no room in the splitter, so the work area fills the window until the
    // found list is shown.
    Panel_FoundList->hide();
    setCentralWidget(Splitter3);

    BuildStatusBar();
    // Must stay at the end: Bind connects to the button actions at once, so each of them has to
    // exist by now.
    BindCommands();
}

void TMainForm::BuildMainToolbar() {
    TB97_MainToolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    TB97_MainToolbar->setObjectName(QStringLiteral("TB97_MainToolbar"));
    TB97_MainToolbar->setIconSize(QSize(16, 16));
    // Set before the buttons are adjusted one by one below, because a later change of the style
    // for the whole bar would overwrite their own setting.
    TB97_MainToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Btn_New =
        ToolAction(this, "new", QStringLiteral("New"), QStringLiteral("New|Create a new document"));
    Btn_Open = ToolAction(this, "open", QStringLiteral("Open"),
                          QStringLiteral("Open|Open an existing document"));
    Btn_Save =
        ToolAction(this, "save", QStringLiteral("Save"), QStringLiteral("Save|Save the document"));
    Btn_Delete = ToolAction(this, "delete", QStringLiteral("Delete"),
                            QStringLiteral("Delete|Delete the selection"));
    Btn_FindPrev = ToolAction(this, "findprev", QStringLiteral("Find Previous"),
                              QStringLiteral("Find Previous"));
    Btn_Find = ToolAction(this, "find", QStringLiteral("Find"), QStringLiteral("Find|Find text"));
    Btn_FindNext =
        ToolAction(this, "findnext", QStringLiteral("Find Next"), QStringLiteral("Find Next"));
    Btn_ShowRTFEditor = ToolAction(this, "edit", QStringLiteral("Edit"),
                                   QStringLiteral("Edit|Show the rich text editor"));
    Btn_ShowWebBrowser = ToolAction(this, "browse", QStringLiteral("Browse"),
                                    QStringLiteral("Browse|Show the web browser"));
    Btn_SaveMinimize = ToolAction(this, "savemin", QStringLiteral("Minimize"),
                                  QStringLiteral("Minimize|Save the document and minimize"));
    Btn_Close = ToolAction(this, "close", QStringLiteral("Close"),
                           QStringLiteral("Close|Close the document"));
    Btn_About =
        ToolAction(this, "about", QStringLiteral("About"), QStringLiteral("About|About Quillmark"));
    // An action group is exclusive by default, so checking one of the two buttons clears the
    // other. The editor starts checked, in step with Menu_ShowRTFEditor in BuildMenus.
    editorBrowserGroup_ = new QActionGroup(this);
    for (QAction *a : {Btn_ShowRTFEditor, Btn_ShowWebBrowser}) {
        a->setCheckable(true);
        editorBrowserGroup_->addAction(a);
    }
    Btn_ShowRTFEditor->setChecked(true);
    // Needs PopMenu_Reopen from BuildMenus. The button shows this menu from its arrow part, which
    // is set up at the end of this method.
    Btn_Open->setMenu(PopMenu_Reopen);

    TB97_MainToolbar->addAction(Btn_New);
    TB97_MainToolbar->addAction(Btn_Open);
    TB97_MainToolbar->addAction(Btn_Save);
    TB97_MainToolbar->addAction(Btn_Delete);
    TB97_MainToolbar->addSeparator();
    for (QAction *a : {Btn_FindPrev, Btn_Find, Btn_FindNext}) {
        TB97_MainToolbar->addAction(a);
        // The toolbar makes the button for an action in addAction, so it can be looked up and
        // changed only after that. The cast gives null for any other kind of widget, and the style
        // is then left alone.
        if (auto *b = qobject_cast<QToolButton *>(TB97_MainToolbar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    TB97_MainToolbar->addSeparator();
    TB97_MainToolbar->addAction(Btn_ShowRTFEditor);
    TB97_MainToolbar->addAction(Btn_ShowWebBrowser);
    TB97_MainToolbar->addSeparator();
    TB97_MainToolbar->addAction(Btn_SaveMinimize);
    TB97_MainToolbar->addAction(Btn_Close);
    TB97_MainToolbar->addAction(Btn_About);
    if (auto *b = qobject_cast<QToolButton *>(TB97_MainToolbar->widgetForAction(Btn_About)))
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Splits the button in two: the main part triggers Btn_Open, the arrow opens the reopen list.
    if (auto *b = qobject_cast<QToolButton *>(TB97_MainToolbar->widgetForAction(Btn_Open)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
}

// Needs ToolBar_MainMenu from BuildMenus and TB97_MainToolbar from BuildMainToolbar, so both must
// have run.
void TMainForm::BuildBands() {
    Band_MainMenu = new QToolBar(QStringLiteral("Menu bar"), this);
    Band_MainMenu->setObjectName(QStringLiteral("Band_MainMenu"));
    // The menu bar is placed in a toolbar as an ordinary widget, not with setMenuBar, and so it
    // can be handled as a band like the other two.
    Band_MainMenu->addWidget(ToolBar_MainMenu);

    Panel_PathBar = new QToolBar(QStringLiteral("Path bar"), this);
    Panel_PathBar->setObjectName(QStringLiteral("Panel_PathBar"));
    auto *path = new QWidget(Panel_PathBar);
    auto *layout = new QHBoxLayout(path);
    layout->setContentsMargins(4, 0, 4, 0);
    Label_NodePath = new QLabel(QStringLiteral("Path"), path);
    Edit_NodePath = new QLineEdit(path);
    // Read-only still lets the user select and copy the path.
    Edit_NodePath->setReadOnly(true);
    layout->addWidget(Label_NodePath);
    layout->addWidget(Edit_NodePath, 1);
    Panel_PathBar->addWidget(path);

    // bandOrder_ records the bands in the order in which they are added to the window: menu, main
    // toolbar, path bar. The user cannot drag or detach them, so this order changes only through
    // code.
    for (QToolBar *band : {Band_MainMenu, TB97_MainToolbar, Panel_PathBar}) {
        band->setMovable(false);
        band->setFloatable(false);
        addToolBar(Qt::TopToolBarArea, band);
        bandOrder_.append(band);
    }
}

// Creates the outline pane with its buttons and the tree, and wires the tree to the form. It uses
// entries of the outline menu for the local keys, so BuildMenus must have run.
QWidget *TMainForm::BuildOutlineArea() {
    Btn_NewSibling =
        ToolAction(this, "newsibling", QStringLiteral("New sibling"),
                   QStringLiteral("Add sibling below|Add an item below the selected one"));
    Btn_NewChild = ToolAction(this, "newchild", QStringLiteral("New subitem"),
                              QStringLiteral("Add subitem|Add a subitem to the selected item"));
    Btn_MoveNodeUp =
        ToolAction(this, "up", QStringLiteral("Move item up"), QStringLiteral("Move item up"));
    Btn_MoveNodeDown = ToolAction(this, "down", QStringLiteral("Move item down"),
                                  QStringLiteral("Move item down"));
    Btn_MoveNodeLeft = ToolAction(this, "left", QStringLiteral("Move item left"),
                                  QStringLiteral("Move item left"));
    Btn_MoveNodeRight = ToolAction(this, "right", QStringLiteral("Move item right"),
                                   QStringLiteral("Move item right"));
    Btn_HideTree = ToolAction(this, "hide", QStringLiteral("Hide outline"),
                              QStringLiteral("Hide|Hide the outline view"));
    // Gives up 0, down 1, left 2 and right 3. BuildMenus numbers the four menu entries in the same
    // order, so an entry and its button carry the same value; a change to one list must be made in
    // the other too.
    int tag = 0;
    for (QAction *a : {Btn_MoveNodeUp, Btn_MoveNodeDown, Btn_MoveNodeLeft, Btn_MoveNodeRight})
        a->setData(tag++);

    Panel_LeftArea = new QWidget(this);
    auto *layout = new QVBoxLayout(Panel_LeftArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // From the right edge leftwards: hide; 8; move right, left; 4; down, up; 8; subitem, sibling.
    layout->addWidget(TitleBar(Panel_LeftArea, QStringLiteral("  Outline"), Label_OutlineTitle,
                               {{Btn_NewSibling},
                                {Btn_NewChild},
                                {nullptr, 8},
                                {Btn_MoveNodeUp},
                                {Btn_MoveNodeDown},
                                {nullptr, 4},
                                {Btn_MoveNodeLeft},
                                {Btn_MoveNodeRight},
                                {nullptr, 8},
                                {Btn_HideTree}}));
    MyTreeView1 = new TMyTreeView(Panel_LeftArea);
    MyTreeView1->setHeaderHidden(true);
    MyTreeView1->setColumnCount(1);
    // The tree sends the request to a handler of the form instead of opening a fixed menu through
    // the ContextMenu helper.
    MyTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MyTreeView1, &QWidget::customContextMenuRequested, this,
            &TMainForm::MyTreeView1ContextMenu);
    // No click or key opens the in-place editor of the tree by itself; renaming has to be started
    // by code.
    MyTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The result of MyTreeView1Changing goes back to the tree. The currentItemChanged signal
    // connected below is different: it reports a change that has already been made and has no
    // answer.
    MyTreeView1->OnChanging = [this](TMyTreeView *, QTreeWidgetItem *node) {
        return MyTreeView1Changing(node);
    };
    // allow is passed by reference through both calls, so what the form's handler writes to it
    // reaches the tree.
    MyTreeView1->_OnLButtonDown = [this](TMyTreeView *, TShiftState s, int x, int y, bool &allow) {
        MyTreeView1LButtonDown(s, x, y, allow);
    };
    MyTreeView1->_OnRButtonDown = [this](TMyTreeView *, TShiftState s, int x, int y, bool &allow) {
        MyTreeView1RButtonDown(s, x, y, allow);
    };
    // These keys work only while the tree has the focus. Del, Return and Ctrl+Left among them are
    // ordinary editing keys, which the text editor would otherwise lose.
    LocalShortcuts(MyTreeView1, {Menu_ExpandCollapse, Menu_DeleteNode, Menu_RenameNode,
                                 Menu_ReloadChildren, Menu_MoveNodeUp, Menu_MoveNodeDown,
                                 Menu_MoveNodeLeft, Menu_MoveNodeRight, Menu_TimestampTitle});
    layout->addWidget(MyTreeView1, 1);
    // The signal also carries the previous item, which is dropped here. The current item is null
    // when the tree becomes empty, so the handler receives null as well.
    connect(MyTreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { MyTreeView1Change(current); });
    return Panel_LeftArea;
}

// Creates the format toolbar and the text editor below it. The toolbar actions are made disabled
// and this method binds none of them.
QWidget *TMainForm::BuildEditorArea() {
    Panel_EditorArea = new QWidget(this);
    auto *layout = new QVBoxLayout(Panel_EditorArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar_Editor = new QToolBar(QStringLiteral("Editor"), Panel_EditorArea);
    ToolBar_Editor->setIconSize(QSize(16, 16));
    CBox_FontName = new QComboBox(ToolBar_Editor);
    CBox_FontName->setToolTip(QStringLiteral("Font name"));
    CBox_FontName->setMinimumContentsLength(14);
    // The font boxes stay disabled here; FillFontLists fills them but does not enable them.
    CBox_FontName->setEnabled(false);
    CBox_FontSize = new QComboBox(ToolBar_Editor);
    CBox_FontSize->setToolTip(QStringLiteral("Font size"));
    CBox_FontSize->setEnabled(false);
    ToolBar_Editor->addWidget(CBox_FontName);
    ToolBar_Editor->addWidget(CBox_FontSize);

    Btn_FontColor = NewAction(QStringLiteral("Font colour"), QStringLiteral("Font colour"));
    Btn_FontColor->setIcon(ColorSwatch(Qt::black));
    // The value 0 is black in the colour form used for the palette below, and so agrees with the
    // black swatch set as the icon.
    Btn_FontColor->setData(0);
    Btn_FontColorTool = new QToolButton(ToolBar_Editor);
    Btn_FontColorTool->setDefaultAction(Btn_FontColor);
    Btn_FontColorTool->setMenu(PopMenu_FontColor);
    Btn_FontColorTool->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar_Editor->addWidget(Btn_FontColorTool);
    struct Swatch {
        const char *Name;
        int R, G, B;
    };
    static const Swatch swatches[] = {
        {"Black", 0, 0, 0},      {"Maroon", 128, 0, 0},   {"Green", 0, 128, 0},
        {"Olive", 128, 128, 0},  {"Navy", 0, 0, 128},     {"Purple", 128, 0, 128},
        {"Teal", 0, 128, 128},   {"Red", 255, 0, 0},      {"Lime", 0, 255, 0},
        {"Yellow", 255, 255, 0}, {"Blue", 0, 0, 255},     {"Fuchsia", 255, 0, 255},
        {"Aqua", 0, 255, 255},   {"Gray", 192, 192, 192}, {"Dark Gray", 128, 128, 128},
    };
    // The order of the table is the order in the menu. The entries belong to PopMenu_FontColor,
    // which BuildMenus left empty for this loop.
    for (const Swatch &s : swatches) {
        QAction *a = PopMenu_FontColor->addAction(ColorSwatch(QColor(s.R, s.G, s.B)),
                                                  QString::fromLatin1(s.Name));
        // Red is in the lowest byte and blue in the third: Maroon gives 128, Navy gives 128 << 16
        // = 8388608, and Teal gives 32768 + 8388608 = 8421376. QColor::rgb has red and blue the
        // other way round, so the two forms cannot be mixed.
        a->setData(s.R | (s.G << 8) | (s.B << 16)); // the colour as a Windows colour value
        // These entries do not come from NewAction, so they have to be disabled explicitly to
        // start like the others.
        a->setEnabled(false);
    }

    // Appends a new action to the toolbar, so the order of the calls is the order from left to
    // right.
    auto button = [this](const QString &caption, const QString &hint, bool checkable) {
        QAction *a = NewAction(caption, hint);
        a->setCheckable(checkable);
        ToolBar_Editor->addAction(a);
        return a;
    };
    Btn_FontBold = button(QStringLiteral("B"), QStringLiteral("Bold"), true);
    Btn_FontItalic = button(QStringLiteral("I"), QStringLiteral("Italic"), true);
    Btn_FontUnderline = button(QStringLiteral("U"), QStringLiteral("Underline"), true);
    // font() returns a copy, so it has to be changed and set back. Each of the three letters is
    // then shown in the style it stands for.
    QFont bold = Btn_FontBold->font();
    bold.setBold(true);
    Btn_FontBold->setFont(bold);
    QFont italic = Btn_FontItalic->font();
    italic.setItalic(true);
    Btn_FontItalic->setFont(italic);
    QFont underline = Btn_FontUnderline->font();
    underline.setUnderline(true);
    Btn_FontUnderline->setFont(underline);
    ToolBar_Editor->addSeparator();
    Btn_AlignLeft = button(QStringLiteral("Left"), QStringLiteral("Align left"), true);
    Btn_AlignCenter = button(QStringLiteral("Center"), QStringLiteral("Center"), true);
    Btn_AlignRight = button(QStringLiteral("Right"), QStringLiteral("Align right"), true);
    // The group keeps one alignment checked at a time, and the data numbers them: left 0, center
    // 1, right 2.
    auto *align = new QActionGroup(this);
    int tag = 0;
    for (QAction *a : {Btn_AlignLeft, Btn_AlignCenter, Btn_AlignRight}) {
        a->setData(tag++);
        align->addAction(a);
    }
    // A theme icon may not exist on the platform. The icon is then empty and the button shows its
    // caption, "Left" for instance, instead.
    Btn_AlignLeft->setIcon(QIcon::fromTheme(QStringLiteral("format-justify-left")));
    Btn_AlignCenter->setIcon(QIcon::fromTheme(QStringLiteral("format-justify-center")));
    Btn_AlignRight->setIcon(QIcon::fromTheme(QStringLiteral("format-justify-right")));
    ToolBar_Editor->addSeparator();
    Btn_Cut = button(QStringLiteral("Cut"), QStringLiteral("Cut"), false);
    Btn_Copy = button(QStringLiteral("Copy"), QStringLiteral("Copy"), false);
    Btn_Paste = button(QStringLiteral("Paste"), QStringLiteral("Paste"), false);
    Btn_Undo = button(QStringLiteral("Undo"), QStringLiteral("Undo"), false);
    Btn_Redo = button(QStringLiteral("Redo"), QStringLiteral("Redo"), false);
    Btn_Cut->setIcon(AppIcons::ToolIcon("cut"));
    Btn_Copy->setIcon(AppIcons::ToolIcon("copy"));
    Btn_Paste->setIcon(AppIcons::ToolIcon("paste"));
    Btn_Undo->setIcon(AppIcons::ToolIcon("undo"));
    Btn_Redo->setIcon(AppIcons::ToolIcon("redo"));
    // Leaves the choice between icon and text to the desktop style.
    ToolBar_Editor->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    // A narrow editor folds the toolbar's end away instead of pushing the outline aside.
    ToolBar_Editor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(ToolBar_Editor);

    RxRichEdit1 = new QTextEdit(Panel_EditorArea);
    RxRichEdit1->setAcceptRichText(true);
    ContextMenu(RxRichEdit1, PopMenu_Editor);
    // Menu_EditorInsDateTime has the keys Ctrl+T and F5, which the outline uses for other
    // commands; the focus decides which one runs.
    LocalShortcuts(RxRichEdit1, {Menu_EditorInsDateTime, Menu_EditorInsHorizontalLine,
                                 Menu_EditorPasteEspical, Menu_OpenAsURL, Menu_CopyToCaption});
    layout->addWidget(RxRichEdit1, 1);
    // Fires when the cursor moves for any reason, so typing and changes made by code count as well
    // as arrow keys and clicks.
    connect(RxRichEdit1, &QTextEdit::cursorPositionChanged, this, [this] { UpdateEditorStat(); });
    return Panel_EditorArea;
}

// Creates the attachment pane in the same form as the outline pane: actions, title bar, list.
// BuildStatusBar connects to ListView1, so it has to run after this.
QWidget *TMainForm::BuildAttachmentArea() {
    Btn_NewAttachment = ToolAction(this, "newsibling", QStringLiteral("New attachment"),
                                   QStringLiteral("New attachment|Create a new attachment"));
    Btn_AddAttachments = ToolAction(this, "addfiles", QStringLiteral("Add attachments"),
                                    QStringLiteral("Add attachments|Add files as attachments"));
    Btn_AddShortcuts = ToolAction(this, "shortcut", QStringLiteral("Add file shortcuts"),
                                  QStringLiteral("Add file shortcuts|Add shortcuts to files"));
    Btn_ExportAttachments =
        ToolAction(this, "export", QStringLiteral("Export attachments"),
                   QStringLiteral("Export attachments|Export the selected attachments"));
    Btn_OpenAttachments =
        ToolAction(this, "openfile", QStringLiteral("Open attachments"),
                   QStringLiteral("Open attachments|Open with the default program"));
    Btn_HideAttachments = ToolAction(this, "hide", QStringLiteral("Hide attachments"),
                                     QStringLiteral("Hide|Hide the attachment view"));

    Panel_AttachmentArea = new QWidget(this);
    auto *layout = new QVBoxLayout(Panel_AttachmentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // From the right edge leftwards: hide; 8; open, export; 4; shortcuts, add, new.
    layout->addWidget(TitleBar(Panel_AttachmentArea, QStringLiteral("  Attachments"),
                               Label_AttachmentTitle,
                               {{Btn_NewAttachment},
                                {Btn_AddAttachments},
                                {Btn_AddShortcuts},
                                {nullptr, 4},
                                {Btn_ExportAttachments},
                                {Btn_OpenAttachments},
                                {nullptr, 8},
                                {Btn_HideAttachments}}));
    ListView1 = new TDragSourceList(Panel_AttachmentArea);
    ListView1->setRootIsDecorated(false);
    // Several files can be selected with Ctrl or Shift; the menu rules therefore test whether the
    // selection is empty, not which item is current.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                                QStringLiteral("Type"), QStringLiteral("Modified")});
    ListView1->header()->resizeSection(0, 220);
    ContextMenu(ListView1, PopMenu_Attachments);
    layout->addWidget(ListView1, 1);
    return Panel_AttachmentArea;
}

// Creates the pane for search results; BuildFrame hides it right after adding it.
QWidget *TMainForm::BuildFoundList() {
    Btn_SeekPrevFound =
        ToolAction(this, "up", QStringLiteral("Previous match"), QStringLiteral("Previous match"));
    Btn_SeekNextFound =
        ToolAction(this, "down", QStringLiteral("Next match"), QStringLiteral("Next match"));
    Btn_CloseFoundList = ToolAction(this, "hide", QStringLiteral("Hide found list"),
                                    QStringLiteral("Hide|Hide the found list"));
    Panel_FoundList = new QWidget(this);
    auto *layout = new QVBoxLayout(Panel_FoundList);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // TitleBar needs a place for the label, but this caption is not kept in a field. The label
    // belongs to the bar, so nothing is lost when the pointer goes.
    QLabel *title = nullptr;
    layout->addWidget(
        TitleBar(Panel_FoundList, QStringLiteral("  Found list"), title,
                 {{Btn_SeekPrevFound}, {Btn_SeekNextFound}, {nullptr, 8}, {Btn_CloseFoundList}}));
    ListView2 = new QTreeWidget(Panel_FoundList);
    ListView2->setRootIsDecorated(false);
    ListView2->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Found in")});
    ContextMenu(ListView2, PopMenu_FoundList);
    layout->addWidget(ListView2, 1);
    return Panel_FoundList;
}

// Fills the status bar and connects its panels. It needs the popup menus from BuildMenus and
// ListView1 from BuildAttachmentArea.
void TMainForm::BuildStatusBar() {
    Panel_StatusBar = statusBar();
    Panel_StatusBar->setSizeGripEnabled(true);
    // Makes one of the small count panels: fixed size, sunken frame, centred text, and the menu of
    // the area it reports on.
    auto panel = [this](const QString &hint, int width, QMenu *menu) {
        auto *p = new TStatusPanel(Panel_StatusBar);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setFixedSize(width, 19);
        p->setAlignment(Qt::AlignCenter);
        if (!hint.isEmpty()) {
            p->setToolTip(FrameLogic::ShortHint(hint));
            p->setStatusTip(FrameLogic::LongHint(hint));
        }
        p->SetContextMenu(menu);
        return p;
    };
    Panel_HintLine = new TStatusPanel(Panel_StatusBar);
    Panel_HintLine->setFrameStyle(QFrame::NoFrame);
    Panel_HintLine->SetContextMenu(PopMenu_File);
    // With a minimum of 1 a long hint is cut off instead of forcing the window to become wider.
    Panel_HintLine->setMinimumWidth(1);
    Panel_TreeNodeStat =
        panel(QStringLiteral("Subitems/All subitems|Count of subitems & Count of all subitems"), 64,
              PopMenu_Outline);
    Panel_EditorStat =
        panel(QStringLiteral("Row:Col|Current row & column in editor"), 64, PopMenu_Editor);
    Panel_AttachmentStat =
        panel(QStringLiteral("Selection/Total attachments"), 64, PopMenu_Attachments);
    // The width of this panel follows the font: if the caption measures 60 pixels the width is 60
    // + 28 = 88, if it measures 40 the sum is 68 and the floor of 75 applies.
    Panel_ModifyFlag = new TStatePanel(Panel_StatusBar);
    Panel_ModifyFlag->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Wide enough for the longest state caption next to its picture.
    Panel_ModifyFlag->setFixedSize(std::max(75, Panel_ModifyFlag->fontMetrics().horizontalAdvance(
                                                    QStringLiteral("ReadOnly  ")) +
                                                    28),
                                   19);
    Panel_ModifyFlag->SetContextMenu(PopMenu_Tools);

    // The hint line has the only stretch and takes the free width. Widgets added this way can be
    // covered by a temporary status message; the permanent ones after it stay visible.
    Panel_StatusBar->addWidget(Panel_HintLine, 1);
    Panel_StatusBar->addPermanentWidget(Panel_TreeNodeStat);
    Panel_StatusBar->addPermanentWidget(Panel_EditorStat);
    Panel_StatusBar->addPermanentWidget(Panel_AttachmentStat);
    Panel_StatusBar->addPermanentWidget(Panel_ModifyFlag);

    // A double click calls the handler directly, not through the menu action, so the action's
    // enabled state plays no part. Guarded is therefore needed here just as in Bind.
    connect(Panel_TreeNodeStat, &TStatusPanel::doubleClicked, this,
            [this] { Guarded([this] { Menu_ShowOutlineClick(); }); });
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this,
            [this] { UpdateAttachmentStat(); });
    connect(Panel_AttachmentStat, &TStatusPanel::doubleClicked, this,
            [this] { Guarded([this] { Menu_ShowAttachmentsClick(); }); });
    // Goes straight to SaveDocument, so the rule that enables Menu_SaveDoc is not consulted on
    // this path.
    connect(Panel_ModifyFlag, &TStatusPanel::doubleClicked, this,
            [this] { Guarded([this] { SaveDocument(); }); });
}

// Fills the font name and size boxes. Both are cleared first, so a repeated call does not double
// the entries. Clearing and filling also change the current entry, so slots connected to the boxes
// can run meanwhile.
void TMainForm::FillFontLists() {
    QStringList families;
    // Names that start with @ are the variants Windows lists for vertical writing; they would show
    // each such font twice.
    for (const QString &f : QFontDatabase::families())
        if (!f.startsWith(u'@')) families << f;
    // Without the case-insensitive sort, names in small letters would all come after those in
    // capitals.
    families.sort(Qt::CaseInsensitive);
    CBox_FontName->clear();
    CBox_FontName->addItems(families);
    CBox_FontSize->clear();
    // The entries are plain text without attached data, so a size has to be read back from the
    // text: the first entry is "8" at index 0, not index 8.
    for (int size : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 24, 28, 32, 36, 48, 56, 64, 72})
        CBox_FontSize->addItem(QString::number(size));
}
