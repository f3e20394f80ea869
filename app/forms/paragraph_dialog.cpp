// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "paragraph_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Edits paragraph formatting as a TParagraphValues record, in points and combo box indexes.
// FromCursor() reads the record from a text cursor, the constructor shows it, Values() reads the
// widgets back, and ApplyTo() compares the shown with the chosen record and writes just the
// differences. Numbering, LineRule and Alignment are positions in the combo boxes, so the tables
// here, the entries in the constructor and the case numbers in FromCursor() and ApplyTo() must be
// changed together.
const char *const kPages[] = {"Indent", "Bullet Style", "Line Spacing", "Paragraph Space",
                              "Alignment"};
// Indexed by Numbering, in the order of ComboBox_Bullet: 2 is "Arabic number" and ListDecimal.
// Entry 0 stands for "None" and is not used as a style.
const QTextListFormat::Style kListStyles[] = {
    QTextListFormat::ListStyleUndefined, QTextListFormat::ListDisc,
    QTextListFormat::ListDecimal,        QTextListFormat::ListLowerAlpha,
    QTextListFormat::ListUpperAlpha,     QTextListFormat::ListLowerRoman,
    QTextListFormat::ListUpperRoman};
// Indexed by Alignment, in the order of ComboBox_Alignment: 1 is "Center" and AlignHCenter.
const Qt::Alignment kAlignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                     Qt::AlignJustify};

// The range also limits values set by code: -10 is shown as 0 and 600 as 500.
QSpinBox *Points(QWidget *parent, const char *name) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, 500);
    return s;
}

// The position of an entry is what the dialog stores, so entries cannot be reordered or inserted
// without changing the code that uses the index.
QComboBox *List(QWidget *parent, const char *name, QStringList entries) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(entries);
    return c;
}

} // namespace

TDlgBox_Paragraph::TDlgBox_Paragraph(const TParagraphValues &v, int page, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TDlgBox_Paragraph"));
    setWindowTitle(QStringLiteral("Paragraph Attributes"));
    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    for (const char *p : kPages)
        ListView1->addItem(QString::fromLatin1(p));
    // Every page's name shows whole, at any font and scale: the list is as
    // wide and as tall as its entries (97 pixels at the least) and never scrolls.
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListView1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * ListView1->frameWidth();
    ListView1->setFixedWidth(std::max(97, ListView1->sizeHintForColumn(0) + frame + 8));
    // The height of the first row stands for all rows, as each holds one line of text in the same
    // font.
    ListView1->setMinimumHeight(ListView1->sizeHintForRow(0) * ListView1->count() + frame);
    GroupBox_Page = new QGroupBox(this);
    Pages = new QStackedWidget(GroupBox_Page);
    (new QVBoxLayout(GroupBox_Page))->addWidget(Pages);

    auto *indent = new QWidget(Pages);
    auto *il = new QFormLayout(indent);
    il->addRow(QStringLiteral("First Line"), Edit_FirstIndent = Points(indent, "Edit_FirstIndent"));
    il->addRow(QStringLiteral("Left"), Edit_LeftIndent = Points(indent, "Edit_LeftIndent"));
    il->addRow(QStringLiteral("Right"), Edit_RightIndent = Points(indent, "Edit_RightIndent"));
    auto *bullet = new QWidget(Pages);
    ComboBox_Bullet = List(bullet, "ComboBox_Bullet",
                           {"None", "Bullet", "Arabic number", "Lower case letter",
                            "Upper case letter", "Lower case roman", "Upper case roman"});
    (new QVBoxLayout(bullet))->addWidget(ComboBox_Bullet);
    auto *spacing = new QWidget(Pages);
    auto *sl = new QHBoxLayout(spacing);
    ComboBox_LineSpacing =
        List(spacing, "ComboBox_LineSpacing",
             {"Single", "One and half", "Double", "At least", "Specified", "Multiple"});
    Edit_LineValue = new QLineEdit(spacing);
    Edit_LineValue->setObjectName(QStringLiteral("Edit_LineValue"));
    auto *up = new QToolButton(spacing), *down = new QToolButton(spacing);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, [this] { StepLineValue(1); });
    connect(down, &QToolButton::clicked, this, [this] { StepLineValue(-1); });
    for (QWidget *w :
         {static_cast<QWidget *>(ComboBox_LineSpacing), static_cast<QWidget *>(Edit_LineValue),
          static_cast<QWidget *>(up), static_cast<QWidget *>(down)})
        sl->addWidget(w);
    auto *space = new QWidget(Pages);
    auto *pl = new QFormLayout(space);
    pl->addRow(QStringLiteral("Before"), Edit_SpaceBefore = Points(space, "Edit_SpaceBefore"));
    pl->addRow(QStringLiteral("After"), Edit_SpaceAfter = Points(space, "Edit_SpaceAfter"));
    auto *align = new QWidget(Pages);
    ComboBox_Alignment =
        List(align, "ComboBox_Alignment", {"Left Justify", "Center", "Right Justify", "Justify"});
    (new QVBoxLayout(align))->addWidget(ComboBox_Alignment);
    // The pages go in the order of kPages, so one number serves as the row in ListView1, the index
    // in Pages and the index of the title.
    for (QWidget *w : {indent, bullet, spacing, space, align})
        Pages->addWidget(w);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *top = new QHBoxLayout;
    top->addWidget(ListView1);
    top->addWidget(GroupBox_Page, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    Edit_FirstIndent->setValue(v.First);
    Edit_LeftIndent->setValue(v.Left);
    Edit_RightIndent->setValue(v.Right);
    ComboBox_Bullet->setCurrentIndex(v.Numbering);
    ComboBox_LineSpacing->setCurrentIndex(v.LineRule);
    Edit_LineValue->setText(QString::number(v.LineValue));
    Edit_SpaceBefore->setValue(v.Before);
    Edit_SpaceAfter->setValue(v.After);
    ComboBox_Alignment->setCurrentIndex(v.Alignment);
    connect(ComboBox_LineSpacing, &QComboBox::currentIndexChanged, this,
            &TDlgBox_Paragraph::LineRuleChanged);
    // The rule was selected before the signal was connected, so the state of the value field is
    // set by hand once.
    LineRuleChanged();
    connect(ListView1, &QListWidget::currentRowChanged, this, &TDlgBox_Paragraph::ShowPage);
    ListView1->setCurrentRow(page >= 0 && page < 5 ? page : 0);
    // setCurrentRow() emits nothing if the row is already current; the direct call sets the page
    // and its title in that case too.
    ShowPage(ListView1->currentRow());
}

void TDlgBox_Paragraph::ShowPage(int page) {
    // The list reports -1 when it has no current row, and kPages must not be indexed with that.
    if (page < 0 || page >= 5) return;
    Pages->setCurrentIndex(page);
    GroupBox_Page->setTitle(QStringLiteral(" ") + QString::fromLatin1(kPages[page]) +
                            QStringLiteral(" "));
}

int TDlgBox_Paragraph::Page() const {
    return Pages->currentIndex();
}

// The value means something only for a specified height or a factor.
void TDlgBox_Paragraph::LineRuleChanged() {
    const int rule = ComboBox_LineSpacing->currentIndex();
    // Rule 4 is "Specified" and 5 is "Multiple". "At least" (3) takes no value from the field:
    // ApplyTo() writes a height of 0 for it.
    Edit_LineValue->setEnabled(rule == 4 || rule == 5);
}

// Moves the value by whole steps and never below 1: "12" becomes "13" or "11", and "1" stays "1"
// on a step down. Empty text counts as 0, so either arrow gives "1".
void TDlgBox_Paragraph::StepLineValue(int delta) {
    const int rule = ComboBox_LineSpacing->currentIndex();
    if (rule != 4 && rule != 5) {
        Edit_LineValue->setEnabled(false);
        return;
    }
    bool ok = false;
    int value = Edit_LineValue->text().trimmed().toInt(&ok);
    if (!ok || value < 0) value = 0;
    Edit_LineValue->setText(QString::number(std::max(1, value + delta)));
}

TParagraphValues TDlgBox_Paragraph::Values() const {
    TParagraphValues v;
    v.First = Edit_FirstIndent->value();
    v.Left = Edit_LeftIndent->value();
    v.Right = Edit_RightIndent->value();
    v.Numbering = ComboBox_Bullet->currentIndex();
    v.LineRule = ComboBox_LineSpacing->currentIndex();
    bool ok = false;
    v.LineValue = Edit_LineValue->text().trimmed().toDouble(&ok);
    // A failed conversion leaves 0; -1 tells unreadable text apart from a typed 0.
    if (!ok) v.LineValue = -1;
    v.Before = Edit_SpaceBefore->value();
    v.After = Edit_SpaceAfter->value();
    v.Alignment = ComboBox_Alignment->currentIndex();
    return v;
}

// Reads the one paragraph the cursor's position is in. With several paragraphs selected, that one
// speaks for all of them, which is why ApplyTo() writes only what the user changed.
TParagraphValues TDlgBox_Paragraph::FromCursor(const QTextCursor &cursor) {
    const QTextBlockFormat f = cursor.blockFormat();
    TParagraphValues v;
    // Qt keeps the other lines' indent and the first line's offset from it.
    v.Left = int(f.leftMargin());
    // First is measured from the page side, not from Left: a left margin of 30 with a text indent
    // of -20 gives Left 30 and First 10, a hanging indent.
    v.First = int(f.leftMargin() + f.textIndent());
    v.Right = int(f.rightMargin());
    if (const QTextList *list = cursor.currentList()) {
        const QTextListFormat::Style style = list->format().style();
        for (int i = 1; i < 7; ++i)
            if (kListStyles[i] == style) v.Numbering = i;
        // A list style outside the table, such as ListSquare, is shown as "Bullet", so the
        // paragraph still counts as a list item.
        if (v.Numbering == 0) v.Numbering = 1;
    }
    const double h = f.lineHeight();
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight: {
        // Qt stores the proportional height in percent: 150 gives the factor 1.5 and rule 1, while
        // 115 gives 1.15, which matches no preset and becomes rule 5, "Multiple". The tolerance
        // absorbs rounding in the division.
        const double factor = h / 100.0;
        v.LineRule = std::abs(factor - 2) < 0.0001     ? 2
                     : std::abs(factor - 1.5) < 0.0001 ? 1
                     : std::abs(factor - 1) < 0.0001   ? 0
                                                       : 5;
        v.LineValue = factor;
        break;
    }
    case QTextBlockFormat::FixedHeight:
        v.LineRule = 4;
        v.LineValue = h;
        break;
    case QTextBlockFormat::MinimumHeight:
        v.LineRule = 3;
        v.LineValue = h;
        break;
    default:
        // Qt's default SingleHeight comes here, and so does any height type the dialog has no
        // entry for.
        v.LineRule = 0;
        v.LineValue = 1;
    }
    v.Before = int(f.topMargin());
    v.After = int(f.bottomMargin());
    // The mask drops the vertical flags. A format with none of the three flags tested next counts
    // as left aligned.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    v.Alignment = a & Qt::AlignJustify ? 3 : a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : 0;
    return v;
}

// Starts from an empty format and sets only properties that differ between the two records.
// Merging it leaves the rest alone, so selected paragraphs that differ in, say, alignment keep
// their own when just the spacing was changed. The edit block makes it all one undo step, so every
// path has to reach endEditBlock().
void TDlgBox_Paragraph::ApplyTo(QTextCursor &cursor, const TParagraphValues &shown,
                                const TParagraphValues &chosen) {
    cursor.beginEditBlock();
    QTextBlockFormat f;
    bool changed = false;
    // Qt's text indent is relative to the left margin, so a change of either value means writing
    // both properties.
    if (chosen.First != shown.First || chosen.Left != shown.Left) {
        const int first = std::max(0, chosen.First);
        // Raising a negative first line to 0 moves Left by the same amount and keeps the offset:
        // First -5 and Left 10 become 0 and 15. The ordinary case First 10 and Left 30 gives a
        // margin of 30 and an indent of -20.
        const int left = std::max(0, first + (chosen.Left - chosen.First));
        f.setLeftMargin(left);
        f.setTextIndent(first - left);
        changed = true;
    }
    if (chosen.Right != shown.Right) {
        f.setRightMargin(std::max(0, chosen.Right));
        changed = true;
    }
    if (chosen.LineRule != shown.LineRule || chosen.LineValue != shown.LineValue) {
        switch (chosen.LineRule) {
        case 0:
        case 1:
        case 2:
            // Rules 0, 1 and 2 become 100, 150 and 200 percent, which FromCursor() maps back to
            // the same rules.
            f.setLineHeight(100.0 + 50.0 * chosen.LineRule, QTextBlockFormat::ProportionalHeight);
            break;
        case 3:
            // A minimum of 0 sets no floor, so lines keep their natural height.
            f.setLineHeight(0, QTextBlockFormat::MinimumHeight);
            break;
        case 4:
            f.setLineHeight(chosen.LineValue, QTextBlockFormat::FixedHeight);
            break;
        default:
            // The factor goes back to percent, 1.15 to 115, the reverse of the division in
            // FromCursor().
            f.setLineHeight(chosen.LineValue * 100.0, QTextBlockFormat::ProportionalHeight);
        }
        changed = true;
    }
    if (chosen.Before >= 0 && chosen.Before != shown.Before) {
        f.setTopMargin(chosen.Before);
        changed = true;
    }
    if (chosen.After >= 0 && chosen.After != shown.After) {
        f.setBottomMargin(chosen.After);
        changed = true;
    }
    // A combo box with no selection reports -1; the bounds keep such a value from indexing the
    // table.
    if (chosen.Alignment != shown.Alignment && chosen.Alignment >= 0 && chosen.Alignment < 4) {
        f.setAlignment(kAlignments[chosen.Alignment]);
        changed = true;
    }
    if (changed) cursor.mergeBlockFormat(f);
    if (chosen.Numbering != shown.Numbering && chosen.Numbering >= 0 && chosen.Numbering < 7) {
        // Only the selected paragraphs change; the rest of their list stays as it was.
        const QTextDocument *doc = cursor.document();
        // Without a selection start and end are equal, so first and last are the same paragraph. A
        // selection that ends at the very start of a paragraph includes that paragraph.
        const QTextBlock first = doc->findBlock(cursor.selectionStart());
        const QTextBlock last = doc->findBlock(cursor.selectionEnd());
        QTextList *list = cursor.currentList();
        // Stays true only if each item of the cursor's list lies inside the selection. With blocks
        // 3 to 5 selected and a list in blocks 4, 5 and 6, item 6 is outside and the result is
        // false.
        bool wholeList = list != nullptr;
        if (list)
            for (int i = 0; i < list->count() && wholeList; ++i) {
                const int at = list->item(i).blockNumber();
                wholeList = at >= first.blockNumber() && at <= last.blockNumber();
            }
        if (chosen.Numbering == 0) {
            for (QTextBlock b = first; b.isValid(); b = b.next()) {
                // Each block is asked for its own list, so a selection that spans several lists,
                // or mixes list items with ordinary paragraphs, is handled block by block.
                if (QTextList *in = b.textList()) {
                    in->remove(b);
                    // The format is read after remove(), because the earlier one still ties the
                    // block to the list and setting it would put the paragraph back. remove() also
                    // adds the list's indent to the block, which setIndent(0) takes away.
                    QTextBlockFormat plain = b.blockFormat();
                    plain.setIndent(0);
                    QTextCursor(b).setBlockFormat(plain);
                }
                if (b == last) break;
            }
        } else {
            // Starting from the present list's format keeps its other settings, such as the
            // indent, and changes just the style.
            QTextListFormat lf = list ? list->format() : QTextListFormat();
            lf.setStyle(kListStyles[chosen.Numbering]);
            // setFormat() restyles every item of the list, so it is used only when all of them are
            // selected.
            if (wholeList)
                list->setFormat(lf);
            else
                cursor.createList(lf); // the selected paragraphs leave their list for a new one
        }
    }
    cursor.endEditBlock();
}
