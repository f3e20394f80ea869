// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The editor pane, the Text menu's command table, and loading and storing
// the item's note.
#include "editor_controller.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextOption>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "app_icons.h"
#include "config_colors.h"
#include "doc_names.h"
#include "editor_links.h"
#include "hint_line.h"
#include "item_files.h"
#include "outline_node.h"
#include "rtf_text.h"
#include "rtf_writer.h"

namespace {

// Notes from this size on show their loading message at once.
constexpr int32_t kPaintedLoadSize = 256 * 1024;
// The largest file the editor reads.
constexpr qint64 kMaxEditorFileSize = 64LL * 1024 * 1024;

QIcon ColorSwatch(const QColor &c) {
    QPixmap pm(16, 12);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    p.drawRect(0, 0, 15, 11);
    return QIcon(pm);
}

// The colour popup draws its own entries: a framed swatch of the colour
// before its name, a navy bar over the entry under the pointer.
class TColorMenuStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (type != CT_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const QFontMetrics fm(item->font);
        return {fm.horizontalAdvance(item->text) + 40, fm.height() + 2};
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QRect r = item->rect;
        const bool hot = item->state & State_Selected;
        painter->save();
        painter->fillRect(r, hot ? QColor(0, 0, 128) : item->palette.color(QPalette::Button));
        const QRect swatch(r.left() + 8, r.top() + (r.height() - 10) / 2, 16, 10);
        painter->fillRect(swatch, Qt::black);
        painter->fillRect(swatch.adjusted(1, 1, -1, -1), SwatchColor(item->icon));
        painter->setPen(hot ? QColor(Qt::white) : item->palette.color(QPalette::WindowText));
        painter->setFont(item->font);
        painter->drawText(r.adjusted(32, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, item->text);
        painter->restore();
    }

  private:
    // The entry's colour, read back from the centre of its swatch icon.
    static QColor SwatchColor(const QIcon &icon) {
        const QImage image = icon.pixmap(16, 16).toImage();
        return image.isNull() ? QColor(Qt::black) : image.pixelColor(8, 8);
    }
};

} // namespace

TEditorController::TEditorController(TWindowHost &host, QObject *parent)
    : TFeatureController(host, parent) {
    DeclareCommands();
    BuildMenu();
    BuildUrlMenu();
    connect(&Current(), &TCurrentItem::EditRuleChanged, this, [this] {
        if (!RxRichEdit1) return;
        ApplyEditRule();
        // Locked or unlocked: the hint says whether the note is viewed or edited.
        UpdateEditorHint();
    });
    // Consent to write an outside file holds for one open document.
    connect(&Session(), &TDocumentSession::Opened, this, [this] { outsideConsent_.clear(); });
    connect(&Session(), &TDocumentSession::Closed, this, [this] { outsideConsent_.clear(); });
}

// usable: a document, an item and the editor shown; writable: the document
// may change and the editor is not read-only.
bool TEditorController::Usable() const {
    return Current().Selected() && Panel_EditorArea && Panel_EditorArea->isVisibleTo(Host.Window());
}

bool TEditorController::Writable() const {
    return Editable() && RxRichEdit1 && !RxRichEdit1->isReadOnly();
}

// One row per command: id, caption, key, hint, the rule that enables it and the handler.
// The toolbar's buttons keep their own rules beside the command's.
void TEditorController::DeclareCommands() {
    auto usable = [this] { return Usable(); };
    auto writable = [this] { return Usable() && Writable(); };
    auto editable = [this] { return Editable(); };
    auto shown = [this] { return Doc() && Panel_EditorArea->isVisibleTo(Host.Window()); };
    auto hasText = [this] { return RxRichEdit1->textCursor().hasSelection(); };
    auto words = [this] { return RxRichEdit1->textCursor().selectedText().size() > 1; };
    auto undo = [this] { return RxRichEdit1->document()->isUndoAvailable(); };
    auto redo = [this] { return RxRichEdit1->document()->isRedoAvailable(); };
    TCommandTable &t = commands_;
    t.Add("Menu_EditorFont", "&Font ...", {}, {}, writable, [this] { Menu_EditorFontClick(); });
    t.Add("Menu_EditorParagraph", "Paragraph ...", {}, {}, writable,
          [this] { Menu_EditorParagraphClick(); });
    t.Add(
        "Menu_EditorUndo", "Undo", QKeySequence("Ctrl+Z"), {}, [=] { return writable() && undo(); },
        [this] { Menu_EditorUndoClick(); });
    t.Add(
         "Menu_EditorRedo", "Redo", QKeySequence("Ctrl+Y"), {},
         [=] { return writable() && redo(); }, [this] { Menu_EditorRedoClick(); })
        ->setShortcuts({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")});
    t.Add(
        "Menu_EditorCut", "Cut", QKeySequence("Ctrl+X"), {},
        [=] { return writable() && hasText(); }, [this] { Menu_EditorCutClick(); });
    t.Add(
        "Menu_EditorCopy", "Copy", QKeySequence("Ctrl+C"), {}, [=] { return shown() && hasText(); },
        [this] { Menu_EditorCopyClick(); });
    auto paste = [this] { return RxRichEdit1->canPaste(); };
    t.Add(
        "Menu_EditorPaste", "Paste", QKeySequence("Ctrl+V"), {},
        [=] { return writable() && paste(); }, [this] { Menu_EditorPasteClick(); });
    t.Add(
        "Menu_EditorPasteEspical", "Paste special ...", QKeySequence("Ctrl+Alt+V"), {},
        [=] { return writable() && paste(); }, [this] { Menu_EditorPasteEspicalClick(); });
    t.Add(
        "Menu_EditorClear", "Delete", QKeySequence("Del"), {},
        [=] { return writable() && hasText(); }, [this] { Menu_EditorClearClick(); });
    t.Add("Menu_EditorSelectAll", "Select all", QKeySequence("Ctrl+A"), {}, shown,
          [this] { Menu_EditorSelectAllClick(); });
    t.Add("Menu_EditorInsTab", "Tab", {}, {}, writable, [this] { Menu_EditorInsTabClick(); });
    t.Add("Menu_EditorInsDateTime", "Timestamp", {}, {}, writable, [this] {
         Menu_EditorInsDateTimeClick();
     })->setShortcuts({QKeySequence("Ctrl+T"), QKeySequence("F5")});
    t.Add("Menu_EditorInsHorizontalLine", "Horizontal line", QKeySequence("Ctrl+L"), {}, writable,
          [this] { Menu_EditorInsHorizontalLineClick(); });
    t.Add("Menu_EditorInsFileLinks", "File link ...", {}, {}, writable,
          [this] { Menu_EditorInsFileLinksClick(); });
    t.Add("Menu_EditorInsFolderLink", "Folder link ...", {}, {}, writable,
          [this] { Menu_EditorInsFolderLinkClick(); });
    t.Add("Menu_EditorInsTextFile", "Text file ...", {}, {}, writable,
          [this] { Menu_EditorInsTextFileClick(); });
    t.Add(
        "Menu_InsObj", "OLE object ...", {}, {},
        [=, this] { return writable() && Options().editor.AllowObjects; },
        [this] { Menu_InsObjClick(); });
    t.Add(
        "Menu_EditorRemoveSpecial", "Remove space ...", {}, {},
        [=] { return writable() && hasText(); }, [this] { Menu_EditorRemoveSpecialClick(); });
    t.Add(
         "Menu_EditorUnixToDos", "UNIX to DOS", {}, {}, [=] { return writable() && hasText(); },
         [this] { Menu_EditorUnixToDosClick(); })
        ->setVisible(false);
    t.Add(
        "Menu_OpenAsURL", "Open as URL", QKeySequence("Ctrl+Alt+Return"), {},
        [=] { return shown() && words(); }, [this] { Menu_OpenAsURLClick(); });
    t.Add(
        "Menu_CopyToCaption", "Apply as title", QKeySequence("Ctrl+Alt+T"), {},
        [=] { return usable() && editable() && words(); }, [this] { Menu_CopyToCaptionClick(); });
    t.Add("Menu_SaveToTextFile", "Save to file ...", {}, {}, usable,
          [this] { Menu_SaveToTextFileClick(); });
    t.Add("Menu_LoadTextFile", "Load from file ...", {}, {}, writable,
          [this] { Menu_LoadTextFileClick(); });

    // The toolbar: the edit buttons run the commands above by rules of their own.
    t.AddButton("Menu_EditorCut", AppIcons::ToolIcon("cut"), "Cut", "Cut",
                [=] { return editable() && hasText(); });
    t.AddButton("Menu_EditorCopy", AppIcons::ToolIcon("copy"), "Copy", "Copy",
                [=, this] { return Doc() && hasText(); });
    t.AddButton("Menu_EditorPaste", AppIcons::ToolIcon("paste"), "Paste", "Paste",
                [=] { return editable() && paste(); });
    t.AddButton("Menu_EditorUndo", AppIcons::ToolIcon("undo"), "Undo", "Undo",
                [=] { return editable() && undo(); });
    t.AddButton("Menu_EditorRedo", AppIcons::ToolIcon("redo"), "Redo", "Redo",
                [=] { return editable() && redo(); });
    // The menu entries show the glyphs of their buttons.
    for (const char *id : {"Menu_EditorCut", "Menu_EditorCopy", "Menu_EditorPaste",
                           "Menu_EditorUndo", "Menu_EditorRedo"})
        t.Action(id)->setIcon(t.Button(id)->icon());
    t.Action("Menu_EditorClear")->setIcon(AppIcons::ToolIcon("delete"));
    // The formatting buttons are commands of their own.
    t.AddButtonCommand("Btn_FontColor", ColorSwatch(Qt::black), "Font colour", "Font colour",
                       editable, [this] { Btn_FontColorClick(); })
        ->setData(0);
    auto format = [&](const char *id, const QString &caption, const QString &hint,
                      const QIcon &glyph, std::function<void()> handler) {
        QAction *a = t.AddButtonCommand(id, glyph, caption, hint, editable, std::move(handler));
        a->setCheckable(true);
        return a;
    };
    // The keys every editor has come first, so the menu shows them; the
    // Ctrl+Alt keys act as well.
    QAction *bold = format("Btn_FontBold", "Bold", "Bold", AppIcons::ToolIcon("bold"),
                           [this] { Btn_FontBoldClick(); });
    QAction *italic = format("Btn_FontItalic", "Italic", "Italic", AppIcons::ToolIcon("italic"),
                             [this] { Btn_FontItalicClick(); });
    QAction *underline =
        format("Btn_FontUnderline", "Underline", "Underline", AppIcons::ToolIcon("underline"),
               [this] { Btn_FontUnderlineClick(); });
    bold->setShortcuts({QKeySequence("Ctrl+B"), QKeySequence("Ctrl+Alt+B")});
    italic->setShortcuts({QKeySequence("Ctrl+I"), QKeySequence("Ctrl+Alt+I")});
    underline->setShortcuts({QKeySequence("Ctrl+U"), QKeySequence("Ctrl+Alt+U")});
    format("Btn_FontStrikeOut", "Strikethrough", "Strikethrough", AppIcons::ToolIcon("strikeout"),
           [this] { Btn_FontStrikeOutClick(); });
    // Superscript and subscript exclude each other, as the text's vertical alignment does.
    format("Btn_FontSuperscript", "Superscript", "Superscript", AppIcons::ToolIcon("superscript"),
           [this] { Btn_FontVerticalClick(QTextCharFormat::AlignSuperScript); });
    format("Btn_FontSubscript", "Subscript", "Subscript", AppIcons::ToolIcon("subscript"),
           [this] { Btn_FontVerticalClick(QTextCharFormat::AlignSubScript); });
    auto *align = new QActionGroup(this);
    int tag = 0;
    for (QAction *a :
         {format("Btn_AlignLeft", "Left", "Align left", AppIcons::ToolIcon("alignleft"),
                 [this] { Btn_AlignmentClick(0); }),
          format("Btn_AlignCenter", "Center", "Center", AppIcons::ToolIcon("aligncenter"),
                 [this] { Btn_AlignmentClick(1); }),
          format("Btn_AlignRight", "Right", "Align right", AppIcons::ToolIcon("alignright"),
                 [this] { Btn_AlignmentClick(2); })}) {
        a->setData(tag++);
        align->addAction(a);
    }
    // Keys that drop the toolbar's popups down from anywhere in the window.
    auto opened = [this] { return Doc() != nullptr; };
    t.Add("Btn_FontColorDropdown", "Font colours", QKeySequence("Ctrl+Alt+C"), {}, opened,
          [this] { Btn_FontColorDropdown(); });
    t.Add("CBox_FontNameDropdown", "Font names", QKeySequence("Ctrl+Alt+N"), {}, opened,
          [this] { CBox_FontName->showPopup(); });
    t.Add("CBox_FontSizeDropdown", "Font sizes", QKeySequence("Ctrl+Alt+S"), {}, opened,
          [this] { CBox_FontSize->showPopup(); });
}

// The menu (the menu bar's and the context menu), made with the commands so
// the window can place it before the pane is built.
void TEditorController::BuildMenu() {
    QWidget *window = Host.Window();
    const TCommandTable &t = commands_;
    // The Text menu.
    PopMenu_Editor = new QMenu(QStringLiteral("&Text"), window);
    PopMenu_Editor->setObjectName(QStringLiteral("PopMenu_Editor"));
    t.Place(PopMenu_Editor, {"Menu_EditorFont",
                             "Menu_EditorParagraph",
                             nullptr,
                             "Btn_FontBold",
                             "Btn_FontItalic",
                             "Btn_FontUnderline",
                             "Btn_FontStrikeOut",
                             "Btn_FontSuperscript",
                             "Btn_FontSubscript",
                             nullptr,
                             "Menu_EditorUndo",
                             "Menu_EditorRedo",
                             nullptr,
                             "Menu_EditorCut",
                             "Menu_EditorCopy",
                             "Menu_EditorPaste",
                             "Menu_EditorPasteEspical",
                             "Menu_EditorClear",
                             "Menu_EditorSelectAll",
                             nullptr});
    QMenu *insert = PopMenu_Editor->addMenu(QStringLiteral("Insert"));
    t.Place(insert, {"Menu_EditorInsTab", "Menu_EditorInsDateTime", "Menu_EditorInsHorizontalLine",
                     "Menu_EditorInsFileLinks", "Menu_EditorInsFolderLink",
                     "Menu_EditorInsTextFile", "Menu_InsObj"});
    QMenu *utilities = PopMenu_Editor->addMenu(QStringLiteral("Utilities"));
    t.Place(utilities, {"Menu_EditorRemoveSpecial", "Menu_EditorUnixToDos", "Menu_OpenAsURL",
                        "Menu_CopyToCaption", nullptr, "Menu_SaveToTextFile", "Menu_LoadTextFile"});
}

QWidget *TEditorController::BuildPane() {
    QWidget *window = Host.Window();
    const TCommandTable &t = commands_;
    Panel_EditorArea = new QWidget(window);
    auto *layout = new QVBoxLayout(Panel_EditorArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar_Editor = new QToolBar(QStringLiteral("Editor"), Panel_EditorArea);
    ToolBar_Editor->setObjectName(QStringLiteral("ToolBar_Editor"));
    ToolBar_Editor->setIconSize(QSize(16, 16));
    CBox_FontName = new QComboBox(ToolBar_Editor);
    CBox_FontName->setObjectName(QStringLiteral("CBox_FontName"));
    CBox_FontName->setToolTip(QStringLiteral("Font name"));
    CBox_FontName->setMinimumContentsLength(14);
    CBox_FontSize = new QComboBox(ToolBar_Editor);
    CBox_FontSize->setObjectName(QStringLiteral("CBox_FontSize"));
    CBox_FontSize->setToolTip(QStringLiteral("Font size"));
    // A size may be typed as well as chosen.
    CBox_FontSize->setEditable(true);
    CBox_FontSize->setInsertPolicy(QComboBox::NoInsert);
    // A choice from a list, by mouse as by key, sends the next keys to the text again.
    connect(CBox_FontName, &QComboBox::textActivated, this, [this](const QString &name) {
        CBox_FontNameChange(name);
        ReturnToText();
    });
    connect(CBox_FontSize, &QComboBox::textActivated, this, [this](const QString &size) {
        CBox_FontSizeChange(size);
        ReturnToText();
    });
    ToolBar_Editor->addWidget(CBox_FontName);
    ToolBar_Editor->addWidget(CBox_FontSize);

    PopMenu_FontColor = new QMenu(window);
    PopMenu_FontColor->setObjectName(QStringLiteral("PopMenu_FontColor"));
    auto *colorStyle = new TColorMenuStyle();
    colorStyle->setParent(PopMenu_FontColor);
    PopMenu_FontColor->setStyle(colorStyle);
    connect(PopMenu_FontColor, &QMenu::triggered, this,
            [this](QAction *a) { Guarded([&] { PopMenu_FontColorClick(a->data().toInt()); }); });
    Btn_FontColorTool = new QToolButton(ToolBar_Editor);
    Btn_FontColorTool->setDefaultAction(t.Action("Btn_FontColor"));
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
    for (const Swatch &s : swatches) {
        QAction *a = PopMenu_FontColor->addAction(ColorSwatch(QColor(s.R, s.G, s.B)),
                                                  QString::fromLatin1(s.Name));
        a->setData(s.R | (s.G << 8) | (s.B << 16)); // the colour as a Windows colour value
    }
    for (const char *id : {"Btn_FontBold", "Btn_FontItalic", "Btn_FontUnderline",
                           "Btn_FontStrikeOut", "Btn_FontSuperscript", "Btn_FontSubscript"})
        ToolBar_Editor->addAction(t.Action(id));
    ToolBar_Editor->addSeparator();
    for (const char *id : {"Btn_AlignLeft", "Btn_AlignCenter", "Btn_AlignRight"})
        ToolBar_Editor->addAction(t.Action(id));
    ToolBar_Editor->addSeparator();
    for (const char *id : {"Menu_EditorCut", "Menu_EditorCopy", "Menu_EditorPaste",
                           "Menu_EditorUndo", "Menu_EditorRedo"})
        ToolBar_Editor->addAction(t.Button(id));
    ToolBar_Editor->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    // A narrow editor folds the toolbar's end away instead of pushing the outline aside.
    ToolBar_Editor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(ToolBar_Editor);

    RxRichEdit1 = new QTextEdit(Panel_EditorArea);
    RxRichEdit1->setObjectName(QStringLiteral("RxRichEdit1"));
    RxRichEdit1->setAcceptRichText(true);
    RxRichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RxRichEdit1, &QWidget::customContextMenuRequested, PopMenu_Editor,
            [this](const QPoint &pos) { PopMenu_Editor->popup(RxRichEdit1->mapToGlobal(pos)); });
    commands_.Localize(RxRichEdit1, QStringLiteral("editor"),
                       {"Menu_EditorInsDateTime", "Menu_EditorInsHorizontalLine",
                        "Menu_EditorPasteEspical", "Menu_OpenAsURL", "Menu_CopyToCaption",
                        "Btn_FontBold", "Btn_FontItalic", "Btn_FontUnderline", "Btn_FontStrikeOut",
                        "Btn_FontSuperscript", "Btn_FontSubscript", "Menu_EditorUndo",
                        "Menu_EditorRedo", "Menu_EditorCut", "Menu_EditorCopy", "Menu_EditorPaste",
                        "Menu_EditorClear", "Menu_EditorSelectAll"});
    // The keys that drop the toolbar's lists down act anywhere in the window:
    // a key acts only through a widget that holds its action.
    for (const char *id :
         {"Btn_FontColorDropdown", "CBox_FontNameDropdown", "CBox_FontSizeDropdown"})
        window->addAction(t.Action(id));
    RxRichEdit1->installEventFilter(this);
    RxRichEdit1->viewport()->installEventFilter(this);
    CBox_FontName->installEventFilter(this);
    CBox_FontSize->installEventFilter(this);
    if (CBox_FontSize->lineEdit()) CBox_FontSize->lineEdit()->installEventFilter(this);
    connect(RxRichEdit1, &QTextEdit::currentCharFormatChanged, this,
            [this] { UpdateToolbarState(); });
    connect(RxRichEdit1, &QTextEdit::cursorPositionChanged, this, [this] { UpdateToolbarState(); });
    layout->addWidget(RxRichEdit1, 1);
    connect(RxRichEdit1, &QTextEdit::cursorPositionChanged, this, &TEditorController::CaretMoved);
    return Panel_EditorArea;
}

void TEditorController::FillFontLists() {
    QStringList families;
    for (const QString &f : QFontDatabase::families())
        if (!f.startsWith(u'@')) families << f;
    families.sort(Qt::CaseInsensitive);
    CBox_FontName->clear();
    CBox_FontName->addItems(families);
    CBox_FontSize->clear();
    for (int size : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 24, 28, 32, 36, 48, 56, 64, 72})
        CBox_FontSize->addItem(QString::number(size));
}

bool TEditorController::IsModified() const {
    return RxRichEdit1->document()->isModified();
}

void TEditorController::DropChanges() {
    RxRichEdit1->document()->setModified(false);
}

void TEditorController::Clear() {
    RxRichEdit1->clear();
    RxRichEdit1->document()->setModified(false);
}

void TEditorController::ApplyEditRule() {
    RxRichEdit1->setReadOnly(!Current().EditorMayType());
}

void TEditorController::ShowPlaceholder() {
    RxRichEdit1->setPlainText(
        QStringLiteral("\n\n\n\tPlease click 'New' or 'Open' button to start ...\n"));
    RxRichEdit1->document()->setModified(false);
    RxRichEdit1->setReadOnly(true);
}

void TEditorController::ResetFile() {
    NotesFileName = kNoteFileName;
    EditorDisplayName.clear();
}

bool TEditorController::ShowItemFile(const QString &itemPath, const QString &name) {
    NotesFileName = name;
    EditorDisplayName.clear();
    return LoadEditorFile(itemPath);
}

void TEditorController::ApplyOptions() {
    if (!RxRichEdit1) return;
    const auto &ed = Options().editor;
    RxRichEdit1->setLineWrapMode(ed.WordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // Without WantTabs the Tab key moves the focus on.
    RxRichEdit1->setTabChangesFocus(!ed.WantTabs);
    RxRichEdit1->setAcceptRichText(!ed.PlainText);
    RxRichEdit1->document()->setUndoRedoEnabled(ed.UndoLimit != 0);
    // Detected links are marks of the display, added and removed with the option.
    if (ed.URLDetect && !linkHighlighter_) {
        // The shown text moves into a new document that is marked before it
        // is laid out; the caret, the selection and the modified flag stay.
        QTextDocument *shown = RxRichEdit1->document();
        const QTextCursor caret = RxRichEdit1->textCursor();
        const int anchor = caret.anchor(), position = caret.position();
        const bool modified = shown->isModified();
        QTextCharFormat def;
        QTextDocument *doc = NewEditorDocument(def);
        QTextCursor(doc).insertFragment(QTextDocumentFragment(shown));
        doc->setModified(modified);
        ShowDocument(doc);
        QTextCursor c(doc);
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        RxRichEdit1->setTextCursor(c);
    }
    if (!ed.URLDetect && linkHighlighter_) {
        delete linkHighlighter_;
        linkHighlighter_ = nullptr;
    }
    const QColor bk = ColorFromRef(ed.bkColor);
    for (QWidget *w : {static_cast<QWidget *>(RxRichEdit1), static_cast<QWidget *>(CBox_FontName),
                       static_cast<QWidget *>(CBox_FontSize)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, bk);
        w->setPalette(p);
    }
}

void TEditorController::ShowLetterMessage() {
    if (!Doc())
        Prompt().Message(QStringLiteral("To put your text here, please open an existing file or "
                                        "create a new file first. "),
                         TMsgIcon::Information);
    else
        Prompt().Message(
            QStringLiteral("Please select an item in the left outline before you can input text "
                           "here. If there is no any item , you may click 'Outline/Add subitem' "
                           "menu entry to create one."),
            TMsgIcon::Information);
}

void TEditorController::RefreshCommands() {
    TFeatureController::RefreshCommands();
    if (!CBox_FontName) return;
    const bool writable = Usable() && Writable();
    CBox_FontName->setEnabled(writable);
    CBox_FontSize->setEnabled(writable);
}

bool TEditorController::eventFilter(QObject *watched, QEvent *event) {
    // A click on a detected link (without a selection being made) is a link click.
    if (RxRichEdit1 && watched == RxRichEdit1->viewport() &&
        event->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton && !RxRichEdit1->textCursor().hasSelection()) {
            const QString link =
                LinkAt(RxRichEdit1->cursorForPosition(m->position().toPoint()).position());
            if (!link.isEmpty()) {
                RxRichEdit1URLClick(link);
                return false;
            }
        }
    }
    // Enter, Esc or Space in a font list: back to the text once the list took the key.
    if (CBox_FontName && event->type() == QEvent::KeyPress &&
        (watched == CBox_FontName || watched == CBox_FontSize ||
         watched == CBox_FontSize->lineEdit())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter || key == Qt::Key_Escape || key == Qt::Key_Space) ReturnToText();
        // A typed size applies whether the list offers it or not (the list
        // itself takes only the sizes it holds).
        if (enter && watched != CBox_FontName && CBox_FontSize->lineEdit()) {
            CBox_FontSizeChange(CBox_FontSize->lineEdit()->text());
            return true;
        }
    }
    if (watched == RxRichEdit1 && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // A letter typed where no note can be: say why nothing appears.
        if (k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z && mods == Qt::NoModifier &&
            (!Doc() || !Current().Selected())) {
            ShowLetterMessage();
            return true;
        }
        // The Apps key opens the menu at the editor's top-left corner.
        if (k->key() == Qt::Key_Menu && k->modifiers() == Qt::NoModifier) {
            PopMenu_Editor->popup(RxRichEdit1->mapToGlobal(QPoint(0, 0)));
            return true;
        }
        // Without WantReturns Enter does not break the paragraph.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            k->modifiers() == Qt::NoModifier && !Options().editor.WantReturns)
            return true;
    }
    return TFeatureController::eventFilter(watched, event);
}

void TEditorController::ReturnToText() {
    QMetaObject::invokeMethod(
        this, [this] { RxRichEdit1->setFocus(); }, Qt::QueuedConnection);
}

QString TEditorController::CaretText() const {
    QTextCursor c = RxRichEdit1->textCursor();
    return QString::number(c.blockNumber() + 1) + QStringLiteral(" : ") +
           QString::number(c.positionInBlock() + 1);
}

bool TEditorController::StoresRich() const {
    return QFileInfo(NotesFileName).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) ==
               0 &&
           !(NotesFileName == kNoteFileName && Options().editor.PlainText);
}

QByteArray TEditorController::StoredBytes() const {
    return StoresRich() ? TRtfWriter::Write(*RxRichEdit1->document())
                        : RxRichEdit1->toPlainText().toUtf8();
}

TEditorController::TStepWrite TEditorController::StoredBytesInSteps() const {
    if (!StoresRich()) {
        const QByteArray plain = RxRichEdit1->toPlainText().toUtf8();
        return [plain](int, QByteArray &bytes, bool &stale) {
            stale = false;
            bytes = plain;
            return true;
        };
    }
    // Any change (or another document shown) makes the steps so far worthless.
    struct TWatch {
        QPointer<QTextDocument> Doc;
        QPointer<QTextEdit> Edit;
        QMetaObject::Connection Changed;
        bool Stale = false;
        std::unique_ptr<TRtfSteppedWriter> Writer;
        ~TWatch() { QObject::disconnect(Changed); }
    };
    auto watch = std::make_shared<TWatch>();
    watch->Doc = RxRichEdit1->document();
    watch->Edit = RxRichEdit1;
    watch->Changed = connect(watch->Doc, &QTextDocument::contentsChanged,
                             [w = watch.get()] { w->Stale = true; });
    watch->Writer = std::make_unique<TRtfSteppedWriter>(*watch->Doc);
    return [watch](int budgetMs, QByteArray &bytes, bool &stale) {
        stale = watch->Stale || !watch->Doc || !watch->Edit ||
                watch->Edit->document() != watch->Doc.data();
        if (stale || !watch->Writer->Step(budgetMs)) return false;
        bytes = watch->Writer->Result();
        return true;
    };
}

bool TEditorController::SaveItemNote(const QString &itemPath) {
    if (!RxRichEdit1->document()->isModified()) return false;
    if (!Doc()) return false;
    const QString path = itemPath + NotesFileName;
    const QByteArray path8 = U8(path);
    QBX_ENTRY entry =
        Dll().qbx_path_exists(Doc(), path8) ? Dll().qbx_get_file(Doc(), path8, 0) : nullptr;
    const bool shortcut = ItemFiles::IsShortcut(Host, entry);
    if (!shortcut && entry && !Dll().qbx_mark_removed(Doc(), path8)) {
        ShowLibraryError();
        return false;
    }

    const bool blank = EditorText::IsBlank(TRtfText::PlainText(*RxRichEdit1->document()));
    QString target;
    if (shortcut) {
        target = ItemFiles::ShortcutTarget(Host, entry);
        if (target.isEmpty()) return false;
        target = QFileInfo(target).absoluteFilePath();
        // The document names this file: it is written only with the user's consent.
        if (!ConsentToOutsideWrite(target)) return false;
    } else if (blank) {
        // The old note stays in the recycle bin and the blank text is stored
        // as nothing: there is nothing left to store.
        RxRichEdit1->document()->setModified(false);
        return true;
    }

    const bool rich = QFileInfo(shortcut ? target : NotesFileName)
                              .suffix()
                              .compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0 &&
                      !(NotesFileName == kNoteFileName && Options().editor.PlainText);
    const QByteArray bytes =
        rich ? TRtfWriter::Write(*RxRichEdit1->document()) : RxRichEdit1->toPlainText().toUtf8();
    if (shortcut) {
        if (!ItemFiles::WriteWhole(target, bytes)) {
            Prompt().Message(QStringLiteral("Fails to write the file '") + target + u'\'',
                             TMsgIcon::Error);
            return false;
        }
        RxRichEdit1->document()->setModified(false);
        return true;
    }
    // The text reaches the library through a file without a name: nothing of
    // it stays in the temporary folder, however the program ends.
    ItemFiles::TUnnamedFile copy;
    if (!copy.Write(bytes)) {
        Prompt().Message(QStringLiteral("Fails to create a temporary file."), TMsgIcon::Error);
        return false;
    }
    if (!Dll().Transferred(Doc(), path8, Dll().qbx_import_file(Doc(), path8, U8(copy.Path())))) {
        // The text is not stored anywhere yet: the editor keeps it as modified.
        ShowLibraryError();
        return false;
    }
    RxRichEdit1->document()->setModified(false);
    if (NotesFileName != kNoteFileName) emit AttachmentStored(itemPath);
    return true;
}

QTextDocument *TEditorController::NewEditorDocument(QTextCharFormat &def) {
    QTextDocument *shown = RxRichEdit1->document();
    auto *doc = new QTextDocument(RxRichEdit1);
    doc->setDocumentMargin(shown->documentMargin());
    doc->setIndentWidth(shown->indentWidth());
    doc->setUseDesignMetrics(shown->useDesignMetrics());
    // Paragraphs run in the editor's direction unless the note says otherwise:
    // left to guess, every edit would scan all paragraphs after it again.
    QTextOption option = shown->defaultTextOption();
    option.setTextDirection(RxRichEdit1->layoutDirection());
    doc->setDefaultTextOption(option);
    doc->setUndoRedoEnabled(false);
    const auto &ed = Options().editor;
    QFont font(ed.DefFontName);
    if (ed.DefFontSize > 0) font.setPointSize(ed.DefFontSize);
    font.setBold(ed.DefFontBold);
    font.setUnderline(ed.DefFontUnderline);
    font.setItalic(false);
    doc->setDefaultFont(font);
    // The empty paragraph carries the format too, so the first typed text
    // gets it wherever the caret was put.
    def = QTextCharFormat();
    def.setFont(font);
    def.setForeground(ColorFromRef(ed.DefFontColor));
    QTextCursor(doc).setBlockCharFormat(def);
    // Links are marked as the text arrives, while marking costs no layout:
    // marking a laid-out document lays it out again for every paragraph.
    if (ed.URLDetect) linkHighlighter_ = new TLinkHighlighter(doc);
    return doc;
}

void TEditorController::ShowDocument(QTextDocument *doc) {
    doc->setUndoRedoEnabled(Options().editor.UndoLimit != 0);
    const QPointer<QTextDocument> old(RxRichEdit1->document());
    RxRichEdit1->setDocument(doc);
    // The editor deletes a replaced document only when it made it.
    if (old && old->parent() == RxRichEdit1) delete old.data();
}

bool TEditorController::LoadEditorFile(const QString &itemPath) {
    // The text is read into a document that no editor lays out yet: shown
    // afterwards, it is laid out once, the visible part first, instead of
    // after every run the reader adds.
    QTextCharFormat def;
    QTextDocument *loading = NewEditorDocument(def);
    const auto show = [this, loading, def] {
        loading->setModified(false);
        ShowDocument(loading);
        // An empty note takes the default format; a loaded one shows (and
        // types with) the format of its text at the caret.
        if (loading->isEmpty()) RxRichEdit1->setCurrentCharFormat(def);
    };
    UpdateEditorHint();

    QBX_ENTRY folder = Dll().qbx_get_folder(Doc(), U8(itemPath), 0);
    QBX_ENTRY file = folder ? Dll().qbx_folder_getfile(folder, U8(NotesFileName), 0) : nullptr;
    if (!file) {
        show();
        return false;
    }

    // The message is painted at once only for a note big enough to take a
    // while: painting the window costs more than reading a short note.
    const QString retrieving = QStringLiteral("Retrieving text ...");
    std::optional<TAutoHintLine> hint;
    // The size the document declares; checked before anything is read, since
    // a small document may hold a note that unpacks to gigabytes.
    const int32_t size = Dll().qbx_file_getsize(file, 0);
    if (size >= kPaintedLoadSize)
        hint.emplace(Host, retrieving, false, false);
    else
        SetHintLine(retrieving, false, true);
    QByteArray bytes;
    bool ok = true;
    if (ItemFiles::IsShortcut(Host, file)) {
        QString source = ItemFiles::ShortcutTarget(Host, file);
        if (!source.isEmpty()) source = QFileInfo(source).absoluteFilePath();
        EditorDisplayName = source;
        if (!source.isEmpty() && QFileInfo(source).isFile()) {
            QFile f(source);
            // An outside file a shortcut names can be anything: one too big to
            // hold is refused rather than read.
            const qint64 length = f.size();
            ok = length <= kMaxEditorFileSize && f.open(QIODevice::ReadOnly);
            // Read as much as there is: a buffer of the largest size allowed
            // would be made and shrunk again for every note.
            if (ok) bytes = f.read(length);
        }
    } else {
        if (size < 0 || size > kMaxEditorFileSize)
            ok = false;
        else if (!ItemFiles::ReadHead(Host, file, size, bytes))
            ShowLibraryError();
    }
    if (ok && !bytes.isEmpty()) ok = TRtfText::Load(bytes, loading);
    if (!ok)
        Prompt().Message(QStringLiteral("Error detected while loading RTF text."), TMsgIcon::Error);
    show();
    if (!hint) SetHintLine(QString(), false, false);
    UpdateEditorHint();
    UpdateToolbarState();
    if (!EditorDisplayName.isEmpty()) emit OutsideFileShown();
    return true;
}

bool TEditorController::ConsentToOutsideWrite(const QString &target) {
    if (outsideConsent_.contains(target)) return true;
    const TMsgResult r = Prompt().MessageBox(
        QStringLiteral("Save your changes to the outside file '") + target + QStringLiteral("'?"),
        TMsgIcon::Question, TMsgButtons::YesNo, TMsgResult::No);
    if (r != TMsgResult::Yes) return false;
    outsideConsent_.insert(target);
    return true;
}

void TEditorController::UpdateEditorHint() {
    QString hint;
    if (Doc()) {
        // An outside file is always named, so the user sees where a save goes.
        if (NotesFileName == kNoteFileName && EditorDisplayName.isEmpty())
            hint = Session().EditBlocked()
                       ? QStringLiteral("|The default text file you're viewing")
                       : QStringLiteral("|The default text file you're editing");
        else
            hint = QStringLiteral("|Editor -- ' ") +
                   (EditorDisplayName.isEmpty() ? NotesFileName : EditorDisplayName) +
                   QStringLiteral(" '");
    }
    RxRichEdit1->setStatusTip(hint.mid(hint.indexOf(u'|') + 1));
}
