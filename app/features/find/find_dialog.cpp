// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_dialog.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Creates a ticked or unticked checkbox, names it and adds it to the layout. Callers pass a masked
// flag word for on, so any bit left after the mask converts to true, whatever its position in the
// word.
QCheckBox *Check(QWidget *parent, QLayout *layout, const char *name, const QString &caption,
                 bool on) {
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    layout->addWidget(c);
    return c;
}

} // namespace

// The widgets are filled from work_, and options_ is written only in accept(), so leaving through
// Cancel keeps the settings as they were. Signals are connected after the starting states are set,
// so building the dialog runs none of the slots.
TDlgBox_FindText::TDlgBox_FindText(TFindOptions &options, QWidget *parent)
    : QDialog(parent), options_(options), work_(options) {
    setObjectName(QStringLiteral("TDlgBox_FindText"));
    setWindowTitle(QStringLiteral("Find Text"));
    auto *main = new QVBoxLayout(this);

    auto *textRow = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Text to find:"), this);
    CBL_FindStr = new TFindTextCombo(this);
    CBL_FindStr->setObjectName(QStringLiteral("CBL_FindStr"));
    // Must come before the completer is asked for: a combo box that is not editable has no line
    // edit and returns a null completer.
    CBL_FindStr->setEditable(true);
    // Enter would otherwise add the typed text to the list by itself; here the entries come only
    // from work_.History.
    CBL_FindStr->setInsertPolicy(QComboBox::NoInsert);
    // Abc and abc are two texts.
    CBL_FindStr->setDuplicatesEnabled(true);
    // The built-in completer ignores case, so typing abc could be completed to a stored Abc and
    // change what a case-sensitive search looks for.
    if (QCompleter *c = CBL_FindStr->completer()) c->setCaseSensitivity(Qt::CaseSensitive);
    CBL_FindStr->setMinimumWidth(280);
    label->setBuddy(CBL_FindStr);
    textRow->addWidget(label);
    textRow->addWidget(CBL_FindStr, 1);
    main->addLayout(textRow);
    FillHistory();
    CBL_FindStr->setEditText(work_.History.isEmpty() ? QString() : work_.History.first());
    // Adds the typed text to the history in work_ and rebuilds the list from it. Refilling the
    // combo overwrites the edit line, so the text is saved first and put back afterwards.
    CBL_FindStr->BeforePopup = [this] {
        work_.AddFindText(CBL_FindStr->currentText());
        const QString text = CBL_FindStr->currentText();
        FillHistory();
        CBL_FindStr->setEditText(text);
    };

    auto *groups = new QHBoxLayout;
    auto *scope = new QGroupBox(QStringLiteral(" Scope "), this);
    auto *scopeLayout = new QVBoxLayout(scope);
    const quint32 s = work_.ScopeFlags;
    CB_InOutline = Check(scope, scopeLayout, "CB_InOutline", QStringLiteral("Search in outline"),
                         s & TFindOptions::InOutline);
    CB_InEditor = Check(scope, scopeLayout, "CB_InEditor", QStringLiteral("Search in editor"),
                        s & TFindOptions::InEditor);
    CB_InFileName = Check(scope, scopeLayout, "CB_InFileName",
                          QStringLiteral("Search in file name"), s & TFindOptions::InFileName);
    CB_InFileBody = Check(scope, scopeLayout, "CB_InFileBody",
                          QStringLiteral("Search in file body"), s & TFindOptions::InFileBody);
    CB_InLinkedFile =
        Check(scope, scopeLayout, "CB_InLinkedFile", QStringLiteral("Search in linked file"),
              s & TFindOptions::InLinkedFile);
    CB_InSubNodes = Check(scope, scopeLayout, "CB_InSubNodes",
                          QStringLiteral("Search in sub items"), s & TFindOptions::InSubNodes);
    groups->addWidget(scope);

    auto *right = new QVBoxLayout;
    auto *opts = new QGroupBox(QStringLiteral(" Options "), this);
    auto *optsLayout = new QVBoxLayout(opts);
    const quint32 o = work_.OptionFlags;
    CB_CaseSens = Check(opts, optsLayout, "CB_CaseSens", QStringLiteral("Case sensitive"),
                        o & TFindOptions::CaseSens);
    CB_Rewind =
        Check(opts, optsLayout, "CB_Rewind", QStringLiteral("Rewind"), o & TFindOptions::Rewind);
    CB_FoundList = Check(opts, optsLayout, "CB_FoundList", QStringLiteral("Found list"),
                         o & TFindOptions::FoundList);
    right->addWidget(opts);
    RG_Direction = new QGroupBox(QStringLiteral(" Direction "), this);
    RG_Direction->setObjectName(QStringLiteral("RG_Direction"));
    auto *dirLayout = new QVBoxLayout(RG_Direction);
    // Radio buttons with the same parent exclude each other, so checking one clears the other and
    // Current() needs to look at RB_Above only.
    RB_Above = new QRadioButton(QStringLiteral("Search above"), RG_Direction);
    RB_Above->setObjectName(QStringLiteral("RB_Above"));
    RB_Below = new QRadioButton(QStringLiteral("Search below"), RG_Direction);
    RB_Below->setObjectName(QStringLiteral("RB_Below"));
    dirLayout->addWidget(RB_Above);
    dirLayout->addWidget(RB_Below);
    (work_.Direction == TFindOptions::DirUp ? RB_Above : RB_Below)->setChecked(true);
    right->addWidget(RG_Direction);
    groups->addLayout(right);
    main->addLayout(groups);

    auto *buttons = new QHBoxLayout;
    Btn_FindPrev = new QPushButton(QStringLiteral("Find Prev"), this);
    Btn_FindPrev->setObjectName(QStringLiteral("Btn_FindPrev"));
    Btn_FindNext = new QPushButton(QStringLiteral("Find Next"), this);
    Btn_FindNext->setObjectName(QStringLiteral("Btn_FindNext"));
    // Both buttons start hidden and disabled, so using them takes both setVisible and setEnabled.
    // With autoDefault off they never take Enter away from Btn_Find when they have the focus.
    for (QPushButton *b : {Btn_FindPrev, Btn_FindNext}) {
        b->setAutoDefault(false);
        b->setEnabled(false);
        b->setVisible(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    Btn_Find = new QPushButton(QStringLiteral("&Find"), this);
    Btn_Find->setObjectName(QStringLiteral("Btn_Find"));
    Btn_Find->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    buttons->addWidget(Btn_Find);
    buttons->addWidget(cancel);
    main->addLayout(buttons);

    // accept is virtual, so this click reaches the override below, which stores the options before
    // closing.
    connect(Btn_Find, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The two requests carry the present state of the widgets and leave the dialog open, with
    // options_ untouched.
    connect(Btn_FindPrev, &QPushButton::clicked, this,
            [this] { emit FindPrevRequested(Current()); });
    connect(Btn_FindNext, &QPushButton::clicked, this,
            [this] { emit FindNextRequested(Current()); });
    connect(CB_InFileBody, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    // clicked fires for the user's action only, unlike toggled, so setting this box from code does
    // not change the direction.
    connect(CB_InSubNodes, &QCheckBox::clicked, this, [this] { SubItemsClicked(); });
    UpdateEnabling();

    // Centred on the screen.
    adjustSize();
    // Relies on the size being settled already, since rect().center() is half of it. With an
    // available area of 1920 x 1040 at 0,0 and a dialog of 400 x 300, the centres are 959,519 and
    // 199,149, so the dialog moves to 760,370.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Changes the edit line too: clear() empties it and the first added entry becomes current. Callers
// set the edit text afterwards.
void TDlgBox_FindText::FillHistory() {
    CBL_FindStr->clear();
    CBL_FindStr->addItems(work_.History);
}

// Disabling a box keeps its tick, so an earlier choice returns when the box is enabled again;
// Current() reads the tick either way.
void TDlgBox_FindText::UpdateEnabling() {
    // A linked file is a file body found through a shortcut.
    CB_InLinkedFile->setEnabled(CB_InFileBody->isChecked());
    const bool sub = CB_InSubNodes->isChecked();
    CB_Rewind->setEnabled(!sub);
    RG_Direction->setEnabled(!sub);
}

// Runs when the box is ticked and when it is unticked, so an earlier choice of RB_Above is not
// restored.
void TDlgBox_FindText::SubItemsClicked() {
    // A subtree is searched downwards only, once.
    RB_Below->setChecked(true);
    UpdateEnabling();
}

// Starts from a copy of work_, so the history and any flag bits without a checkbox pass through
// unchanged.
TFindOptions TDlgBox_FindText::Current() const {
    TFindOptions o = work_;
    o.FindText = CBL_FindStr->currentText();
    // Sets or clears the mask's bits and keeps the rest: word 6 with mask 2 becomes 4 when off,
    // and word 4 with mask 2 becomes 6 when on.
    auto bit = [](quint32 &word, quint32 mask, bool on) {
        word = on ? (word | mask) : (word & ~mask);
    };
    bit(o.ScopeFlags, TFindOptions::InOutline, CB_InOutline->isChecked());
    bit(o.ScopeFlags, TFindOptions::InEditor, CB_InEditor->isChecked());
    bit(o.ScopeFlags, TFindOptions::InFileName, CB_InFileName->isChecked());
    bit(o.ScopeFlags, TFindOptions::InFileBody, CB_InFileBody->isChecked());
    bit(o.ScopeFlags, TFindOptions::InLinkedFile, CB_InLinkedFile->isChecked());
    bit(o.ScopeFlags, TFindOptions::InSubNodes, CB_InSubNodes->isChecked());
    bit(o.OptionFlags, TFindOptions::CaseSens, CB_CaseSens->isChecked());
    bit(o.OptionFlags, TFindOptions::Rewind, CB_Rewind->isChecked());
    bit(o.OptionFlags, TFindOptions::FoundList, CB_FoundList->isChecked());
    o.Direction = RB_Above->isChecked() ? TFindOptions::DirUp : TFindOptions::DirDown;
    return o;
}

// The text joins the history of the copy, which then replaces options_ as a whole. This must
// happen before QDialog::accept(), which closes the dialog and lets a waiting caller go on to read
// the result.
void TDlgBox_FindText::accept() {
    TFindOptions o = Current();
    o.AddFindText(o.FindText);
    options_ = o;
    QDialog::accept();
}
