// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "options_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config_colors.h"
#include "my_settings.h"

namespace {

// Shared by all dialogs of the process and not saved anywhere, so a new run starts on "General"
// again. The text must equal a page's object name, which AddPage takes from the tab caption.
QString lastPage = QStringLiteral("General");

// Up to 15 significant digits without trailing zeros: 10.0 shows as "10" and 2.5 as "2.5", where
// TMySettings::FormatReal would give "10.000000".
QString FormatInterval(double minutes) {
    return QString::number(minutes, 'g', 15);
}

// Changes just the Window role of the widget's own palette. The colour shows because the callers
// turn on autoFillBackground; without that a label does not paint its background.
void SetSwatch(QWidget *swatch, TColorRef color) {
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, ColorFromRef(color));
    swatch->setPalette(pal);
}

QFont FontOf(const TFontChoice &f) {
    QFont font(f.name);
    // Qt accepts only point sizes above 0, so a size of 0 or less leaves the default size in
    // place.
    if (f.size > 0) font.setPointSize(f.size);
    font.setBold(f.bold);
    font.setUnderline(f.underline);
    return font;
}

} // namespace

// --- the real pickers -----------------------------------------------------

bool TQtOptionsDialogPrompts::PickColor(QWidget *parent, TColorRef &color) {
    QColor picked = QColorDialog::getColor(ColorFromRef(color), parent);
    // Cancelling the Qt dialog returns an invalid colour, which is how it is told apart from
    // picking black.
    if (!picked.isValid()) return false;
    color = ColorRefFromColor(picked);
    return true;
}

// Edits a local colour and the embedded font widget, and copies both into font only after OK, so a
// cancelled dialog leaves the caller's choice as it was.
bool TQtOptionsDialogPrompts::PickFont(QWidget *parent, TFontChoice &font) {
    // Qt's font dialog has no colour, so it is shown inside a dialog that adds one.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Font"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *fonts = new QFontDialog(FontOf(font), &dialog);
    // A QFontDialog is a top-level window by default; the Widget flag lets it sit in the layout as
    // an ordinary child. It also has to be the non-native version, and goes without buttons
    // because the outer dialog supplies OK and Cancel.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    layout->addWidget(fonts);
    TColorRef color = font.color;
    auto *colorRow = new QHBoxLayout;
    auto *swatch = new QLabel(&dialog);
    swatch->setAutoFillBackground(true);
    swatch->setMinimumSize(48, 20);
    SetSwatch(swatch, color);
    auto *colorButton = new QPushButton(QStringLiteral("Color ..."), &dialog);
    // Capturing locals by reference works here because exec() below blocks until the dialog is
    // finished, so the button cannot be clicked after they are gone.
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        if (PickColor(&dialog, color)) SetSwatch(swatch, color);
    });
    colorRow->addWidget(swatch);
    colorRow->addWidget(colorButton);
    colorRow->addStretch();
    layout->addLayout(colorRow);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    QFont picked = fonts->currentFont();
    font.name = picked.family();
    // pointSize() is -1 for a font sized in pixels; the previous size is then kept. A stored size
    // of 0 is replaced by the size the font widget really shows, even if the user changed nothing.
    if (picked.pointSize() > 0) font.size = picked.pointSize();
    font.bold = picked.bold();
    font.underline = picked.underline();
    font.color = color;
    return true;
}

bool TQtOptionsDialogPrompts::AskYesNo(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Enter on the untouched box answers No, and so does Escape, since No is the one button with
    // the reject meaning. Clearing a history therefore takes a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// --- the dialog -----------------------------------------------------------

QString TDlgBox_Options::LastPage() {
    return lastPage;
}
void TDlgBox_Options::ResetLastPage() {
    lastPage = QStringLiteral("General");
}

// The caption doubles as the object name by which the constructor finds the last page, so renaming
// a tab also changes that key. The layout is a QVBoxLayout because later code casts to that type.
// The tab widget takes ownership of the page.
QWidget *TDlgBox_Options::AddPage(const QString &name) {
    auto *page = new QWidget;
    page->setObjectName(name);
    new QVBoxLayout(page);
    pages_->addTab(page, name);
    return page;
}

// Binds a check box to one bool of the record. The box is filled now, but target is written only
// when accept() runs the closure, so target must stay alive as long as the dialog; a reference to
// a local would dangle.
QCheckBox *TDlgBox_Options::AddCheck(QWidget *page, const QString &text, bool &target) {
    auto *box = new QCheckBox(text, page);
    box->setChecked(target);
    page->layout()->addWidget(box);
    writeBack_.push_back([box, &target] { target = box->isChecked(); });
    return box;
}

// Unlike AddCheck, this writes to color as soon as a picker is confirmed. Callers therefore pass a
// member copy such as treeColor_; passing the record's own field would make Cancel unable to undo
// the pick.
QWidget *TDlgBox_Options::AddColorPanel(QWidget *page, const QString &title, const QString &name,
                                        TColorRef &color) {
    auto *panel = new QGroupBox(title, page);
    panel->setObjectName(QStringLiteral("Panel_") + name);
    auto *row = new QHBoxLayout(panel);
    auto *swatch = new QLabel(panel);
    swatch->setObjectName(QStringLiteral("Swatch_") + name);
    swatch->setAutoFillBackground(true);
    swatch->setMinimumSize(64, 24);
    SetSwatch(swatch, color);
    auto *button = new QPushButton(QStringLiteral("Background ..."), panel);
    button->setObjectName(QStringLiteral("Btn_") + name);
    // Capturing the reference parameter binds to the caller's variable, not to this method's
    // frame, so the handler stays valid after the panel is built.
    connect(button, &QPushButton::clicked, this, [this, swatch, &color] {
        if (prompts_.PickColor(this, color)) SetSwatch(swatch, color);
    });
    row->addWidget(swatch, 1);
    row->addWidget(button);
    page->layout()->addWidget(panel);
    return panel;
}

// Redraws the sample from font_ and editorColor_, so both pickers share one preview. A font
// "Courier" of size 10 reads "Courier, 10". The label and font_ must be set before the first call.
void TDlgBox_Options::ShowEditorSample() {
    editorSample_->setFont(FontOf(font_));
    QPalette pal = editorSample_->palette();
    pal.setColor(QPalette::Window, ColorFromRef(editorColor_));
    pal.setColor(QPalette::WindowText, ColorFromRef(font_.color));
    editorSample_->setPalette(pal);
    editorSample_->setText(QStringLiteral("%1, %2").arg(font_.name).arg(font_.size));
}

TDlgBox_Options::TDlgBox_Options(TConfigOptions &options, TOptionsDialogPrompts &prompts,
                                 QWidget *parent)
    : QDialog(parent), options_(options), prompts_(prompts), treeColor_(options.TreeView.bkColor),
      editorColor_(options.editor.bkColor), listColor_(options.ListView.bkColor) {
    setWindowTitle(QStringLiteral("Options"));
    auto *layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_);

    TConfigOptions &o = options_;

    QWidget *general = AddPage(QStringLiteral("General"));
    AddCheck(general, QStringLiteral("Load the last document on startup"), o.reopen.LoadLast);
    AddCheck(general, QStringLiteral("Locate the last item after loading"), o.reopen.LocateLast);
    AddCheck(general, QStringLiteral("Browse offline"), o.BrowseInplace.offline);
    AddCheck(general, QStringLiteral("Browse silent without prompt"), o.BrowseInplace.silent);
    AddCheck(general, QStringLiteral("Display details when exception occurs"), o.ErrMsgBox.details);
    AddCheck(general, QStringLiteral("Prompt progress details while working"),
             o.PromptLine.ProgressDetails);
    {
        auto *row = new QHBoxLayout;
        auto *clearReopen = new QPushButton(QStringLiteral("Clear reopen history"), general);
        clearReopen->setObjectName(QStringLiteral("Btn_ClearReopen"));
        auto *clearFind = new QPushButton(QStringLiteral("Clear find history"), general);
        clearFind->setObjectName(QStringLiteral("Btn_ClearFind"));
        // These act on the live record at once, whatever button closes the dialog.
        connect(clearReopen, &QPushButton::clicked, this, [this] {
            if (prompts_.AskYesNo(this, QString::fromLatin1(TextClearReopen)))
                options_.reopen.Clear();
        });
        connect(clearFind, &QPushButton::clicked, this, [this] {
            if (prompts_.AskYesNo(this, QString::fromLatin1(TextClearFind)))
                options_.FindOptions.ClearHistory();
        });
        row->addWidget(clearReopen);
        row->addWidget(clearFind);
        row->addStretch();
        static_cast<QVBoxLayout *>(general->layout())->addLayout(row);
    }

    QWidget *outline = AddPage(QStringLiteral("Outline"));
    AddCheck(outline, QStringLiteral("Show hiberarchy lines"), o.TreeView.ShowLines);
    AddCheck(outline, QStringLiteral("Show icons"), o.TreeView.icons);
    AddCheck(outline, QStringLiteral("Tool tips"), o.TreeView.ToolTips);
    AddCheck(outline, QStringLiteral("Row select"), o.TreeView.RowSelect);
    AddCheck(outline, QStringLiteral("Hot track"), o.TreeView.HotTrack);
    AddColorPanel(outline, QStringLiteral("Outline Background Color"),
                  QStringLiteral("OutlineBkColor"), treeColor_);

    QWidget *text = AddPage(QStringLiteral("Text"));
    AddCheck(text, QStringLiteral("URL detection"), o.editor.URLDetect);
    AddCheck(text, QStringLiteral("Action menu on clicking URL"), o.editor.URLClickMenu);
    AddCheck(text, QStringLiteral("Allow objects"), o.editor.AllowObjects);
    AddCheck(text, QStringLiteral("Allow OLE editing inplace"), o.editor.AllowInplace);
    AddCheck(text, QStringLiteral("Plain text (no formats and no objects)"), o.editor.PlainText);
    AddCheck(text, QStringLiteral("Want Returns"), o.editor.WantReturns);
    AddCheck(text, QStringLiteral("Want Tabs"), o.editor.WantTabs);
    AddCheck(text, QStringLiteral("Word selection"), o.editor.WordSelection);
    AddCheck(text, QStringLiteral("Word wrap"), o.editor.WordWrap);
    {
        font_ = {o.editor.DefFontName, o.editor.DefFontSize, o.editor.DefFontBold,
                 o.editor.DefFontUnderline, o.editor.DefFontColor};
        auto *panel = new QGroupBox(QStringLiteral("Editor Default Attributes"), text);
        panel->setObjectName(QStringLiteral("Panel_EditorAttributes"));
        auto *row = new QHBoxLayout(panel);
        editorSample_ = new QLabel(panel);
        editorSample_->setObjectName(QStringLiteral("Sample_Editor"));
        editorSample_->setAutoFillBackground(true);
        editorSample_->setMinimumSize(120, 32);
        ShowEditorSample();
        auto *fontButton = new QPushButton(QStringLiteral("Default Font ..."), panel);
        fontButton->setObjectName(QStringLiteral("Btn_DefaultFont"));
        auto *colorButton = new QPushButton(QStringLiteral("Background ..."), panel);
        colorButton->setObjectName(QStringLiteral("Btn_EditorBkColor"));
        connect(fontButton, &QPushButton::clicked, this, [this] {
            if (prompts_.PickFont(this, font_)) ShowEditorSample();
        });
        connect(colorButton, &QPushButton::clicked, this, [this] {
            if (prompts_.PickColor(this, editorColor_)) ShowEditorSample();
        });
        row->addWidget(editorSample_, 1);
        row->addWidget(fontButton);
        row->addWidget(colorButton);
        text->layout()->addWidget(panel);
    }

    QWidget *attachment = AddPage(QStringLiteral("Attachment"));
    AddCheck(attachment, QStringLiteral("Show grid lines"), o.ListView.GridLines);
    AddCheck(attachment, QStringLiteral("Hot track"), o.ListView.HotTrack);
    AddCheck(attachment, QStringLiteral("Row select"), o.ListView.RowSelect);
    AddCheck(attachment, QStringLiteral("Extracting file icons"), o.FileIcon.visible);
    AddCheck(attachment, QStringLiteral("Show/Hide automatically"), o.ListView.AutoHide);
    AddColorPanel(attachment, QStringLiteral("File Area Background Color"),
                  QStringLiteral("FileAreaBkColor"), listColor_);

    QWidget *advanced = AddPage(QStringLiteral("Advanced"));
    AddCheck(advanced, QStringLiteral("Force to flush data stream after saving"),
             o.DataSafe.ForceFlush);
    AddCheck(advanced, QStringLiteral("Empty recycle bin while saving"), o.DataSafe.PurgeOnSave);
    AddCheck(advanced, QStringLiteral("Fast make mirror without checkout"), o.DataSafe.FastMirror);
    AddCheck(advanced, QStringLiteral("Backup document automatically while loading"),
             o.DataSafe.BackupOnOpen);
    AddCheck(advanced, QStringLiteral("Backup document automatically while optimizing"),
             o.DataSafe.BackupOnOptimize);
    AddCheck(advanced, QStringLiteral("Always check data integrity"), o.DataSafe.IntegrityCheck);
    AddCheck(advanced, QStringLiteral("Include recycled files while copying branch"),
             o.CopyMove.RemovedFiles);
    AddCheck(advanced, QStringLiteral("Include recycled branches while copying branch"),
             o.CopyMove.RemovedFolders);
    AddCheck(advanced, QStringLiteral("Keep a recovery copy of unsaved changes"),
             o.DataSafe.KeepRecovery);
    {
        auto *note = new QLabel(
            QStringLiteral("Unsaved changes, the text of notes in password-protected branches "
                           "included, are kept until you save or close in a folder only you can "
                           "read (~/.local/state/quillmark/recovery)."),
            advanced);
        note->setWordWrap(true);
        advanced->layout()->addWidget(note);
    }
    AddCheck(advanced, QStringLiteral("Auto-save document"), o.DataSafe.AutoSave);
    {
        advanced->layout()->addWidget(
            new QLabel(QStringLiteral("Interval ( in minutes )"), advanced));
        interval_ = new QLineEdit(FormatInterval(o.DataSafe.IntervalAutoSave), advanced);
        interval_->setObjectName(QStringLiteral("Edit_IntervalAutoSave"));
        advanced->layout()->addWidget(interval_);
    }
    for (int i = 0; i < pages_->count(); ++i)
        static_cast<QVBoxLayout *>(pages_->widget(i)->layout())->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    QWidget *first = pages_->findChild<QWidget *>(lastPage);
    pages_->setCurrentIndex(first ? qMax(0, pages_->indexOf(first)) : 0);
}

// The record is complete before QDialog::accept() ends the modal loop, so handlers of the accepted
// signal and the code after exec() see the new values.
void TDlgBox_Options::accept() {
    for (auto &write : writeBack_)
        write();
    TConfigOptions &o = options_;
    o.TreeView.bkColor = treeColor_;
    o.ListView.bkColor = listColor_;
    o.editor.bkColor = editorColor_;
    o.editor.DefFontName = font_.name;
    o.editor.DefFontSize = font_.size;
    o.editor.DefFontBold = font_.bold;
    o.editor.DefFontUnderline = font_.underline;
    o.editor.DefFontColor = font_.color;
    // Text that is not a number gives 0, which stops auto-saving.
    o.DataSafe.IntervalAutoSave = TMySettings::ParseReal(interval_->text());
    // Reached only through OK, so a cancelled dialog does not change which page opens next.
    if (QWidget *page = pages_->currentWidget()) lastPage = page->objectName();
    QDialog::accept();
}

// False means the dialog was not confirmed, not that the record is unchanged: a history cleared
// through its button stays cleared after Cancel.
bool ShowOptionsDialog(TConfigOptions &options, TOptionsDialogPrompts &prompts, QWidget *parent) {
    TDlgBox_Options dialog(options, prompts, parent);
    return dialog.exec() == QDialog::Accepted;
}
