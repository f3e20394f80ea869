// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's formatting and editing commands: clipboard, undo, the toolbar
// (font lists, colour popup, style and alignment buttons), the font dialog,
// and the toolbar following the format at the caret.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>

#include "editor_controller.h"
#include "paragraph_dialog.h"
#include "rtf_text.h"

namespace {

// Carries out the editing and formatting commands on the rich text editor and keeps the toolbar in
// step with the caret. A character command calls CheckReadOnly, tests the editor's read-only
// state, fills a QTextCharFormat with just the properties to change and hands it to MergeFormat.
// The style buttons then call UpdateToolbarState, which reads the format at the caret back into
// the boxes and buttons. It raises updatingToolbar_ meanwhile, so that the font boxes do not take
// its settings for a user's choice. Colours travel as Windows values with red in the lowest byte:
// FromColorRef turns 0x0000FF into red and 0xFF0000 into blue.
QColor FromColorRef(int ref) {
    return QColor(ref & 0xff, (ref >> 8) & 0xff, (ref >> 16) & 0xff);
}

// The family's style that draws font's weight and slant, plain widths first;
// empty when the family lists none.
QString StyleOf(const QFont &font) {
    const QString family = font.family();
    QString best;
    // The lowest score wins. Starting at INT_MAX lets the first style with the right slant win
    // even when its weight is far off, and best stays empty only if no style has that slant.
    int bestScore = INT_MAX;
    for (const QString &style : QFontDatabase::styles(family)) {
        // The database counts an oblique style as upright.
        const bool slanted = QFontDatabase::italic(family, style) ||
                             style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive) ||
                             style.contains(QLatin1String("Italic"), Qt::CaseInsensitive);
        // Slant is a condition and not part of the score: an upright style is not offered for
        // italic text, however well its weight fits.
        if (slanted != font.italic()) continue;
        int score = std::abs(QFontDatabase::weight(family, style) - font.weight());
        // The penalty is far larger than a difference in weight can be, so a width variant wins
        // only where no plain style has the slant. For a font of weight 700, "Bold" scores 0,
        // "Regular" at 400 scores 300 and "Condensed Bold" scores 10000.
        for (const char *width : {"Condensed", "Expanded", "Narrow", "Wide"})
            if (style.contains(QLatin1String(width), Qt::CaseInsensitive)) score += 10000;
        // The strict comparison keeps the style listed first when two score the same.
        if (score < bestScore) {
            best = style;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

// ---- undo and the clipboard ----

void TEditorController::Menu_EditorUndoClick() {
    CheckReadOnly();
    // The state is tested again after CheckReadOnly because undo() works on the document itself
    // and is not held back by the widget's read-only flag.
    if (!RxRichEdit1->isReadOnly()) RxRichEdit1->undo();
}

void TEditorController::Menu_EditorRedoClick() {
    CheckReadOnly();
    if (!RxRichEdit1->isReadOnly()) RxRichEdit1->redo();
}

void TEditorController::Menu_EditorCutClick() {
    CheckReadOnly();
    if (!RxRichEdit1->isReadOnly()) RxRichEdit1->cut();
}

void TEditorController::Menu_EditorCopyClick() {
    // Copying changes nothing in the text, so it needs no read-only test; without a selection the
    // clipboard keeps what it has.
    RxRichEdit1->copy();
}

void TEditorController::Menu_EditorPasteClick() {
    CheckReadOnly();
    if (!RxRichEdit1->isReadOnly()) RxRichEdit1->paste();
}

// Offers the clipboard's formats; the chosen one replaces the selection.
void TEditorController::Menu_EditorPasteEspicalClick() {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data) return;
    struct Format {
        QString Caption;
        int Kind; // 0 rich text, 1 HTML, 2 plain text, 3 picture
    };
    // Filled from the richest format to the plainest. The list box gets its rows in the same
    // order, so a row number is also the index into this vector.
    std::vector<Format> formats;
    if (data->hasFormat(QStringLiteral("text/rtf")) ||
        data->hasFormat(QStringLiteral("application/rtf")))
        formats.push_back({QStringLiteral("Rich text"), 0});
    if (data->hasHtml()) formats.push_back({QStringLiteral("HTML"), 1});
    if (data->hasText()) formats.push_back({QStringLiteral("Plain text"), 2});
    if (data->hasImage()) formats.push_back({QStringLiteral("Picture"), 3});
    if (formats.empty()) return;

    QDialog dialog(Host.Window());
    dialog.setObjectName(QStringLiteral("TDlgBox_PasteSpecial"));
    dialog.setWindowTitle(QStringLiteral("Paste special"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("As:"), &dialog));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("ListBox_Formats"));
    for (const Format &f : formats)
        list->addItem(f.Caption);
    // Preselects the richest format on offer, so pressing OK at once keeps as much formatting as
    // the clipboard has.
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (Prompt().ExecDialog(dialog, dialog.objectName()) != QDialog::Accepted) return;
    const int row = list->currentRow();
    // With no row selected currentRow() is -1, and nothing is pasted.
    if (row < 0 || row >= int(formats.size())) return;

    QTextCursor c = RxRichEdit1->textCursor();
    switch (formats[size_t(row)].Kind) {
    case 0: {
        QByteArray rtf = data->data(QStringLiteral("text/rtf"));
        // Applications offer RTF under either of two type names; the second is read only when the
        // first gives no bytes.
        if (rtf.isEmpty()) rtf = data->data(QStringLiteral("application/rtf"));
        QTextDocument doc;
        TRtfText::Load(rtf, &doc);
        // The fragment holds its own copy of the content, so the scratch document can go at the
        // end of this block. Inserting it replaces the selection held by the cursor.
        c.insertFragment(QTextDocumentFragment(&doc));
        break;
    }
    case 1:
        c.insertFragment(QTextDocumentFragment::fromHtml(data->html()));
        break;
    case 2:
        c.insertText(data->text());
        break;
    case 3:
        // The picture is kept in the document as a resource and does not refer back to the
        // clipboard.
        c.insertImage(qvariant_cast<QImage>(data->imageData()));
        break;
    }
    // textCursor() gave a copy. Handing it back puts the editor's caret behind what was inserted.
    RxRichEdit1->setTextCursor(c);
}

void TEditorController::Menu_EditorClearClick() {
    CheckReadOnly();
    // The removal goes through a QTextCursor, which edits the document whatever the widget's
    // read-only flag says, so the test before it is what protects the text. Without a selection
    // nothing is removed.
    if (!RxRichEdit1->isReadOnly()) RxRichEdit1->textCursor().removeSelectedText();
}

void TEditorController::Menu_EditorSelectAllClick() {
    RxRichEdit1->selectAll();
}

// ---- the toolbar ----

// The selection (one undoable step) or, without one, the text typed next.
void TEditorController::MergeFormat(const QTextCharFormat &format) {
    // Merging changes only the properties set in format. A format that holds just a weight leaves
    // the sizes, families and colours within the selection as they are.
    RxRichEdit1->mergeCurrentCharFormat(format);
}

void TEditorController::Btn_FontBoldClick() {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    QTextCharFormat f;
    // The format at the caret decides for the whole selection, so a mixed selection becomes
    // uniform. The limit is the one UpdateToolbarState uses for the button: weight 700 goes to
    // Normal, while 500 still counts as not bold and goes to Bold.
    f.setFontWeight(RxRichEdit1->currentCharFormat().fontWeight() >= QFont::DemiBold ? QFont::Normal
                                                                                     : QFont::Bold);
    MergeFormat(f);
    UpdateToolbarState();
}

void TEditorController::Btn_FontItalicClick() {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    QTextCharFormat f;
    f.setFontItalic(!RxRichEdit1->currentCharFormat().fontItalic());
    MergeFormat(f);
    UpdateToolbarState();
}

void TEditorController::Btn_FontUnderlineClick() {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    QTextCharFormat f;
    f.setFontUnderline(!RxRichEdit1->currentCharFormat().fontUnderline());
    MergeFormat(f);
    UpdateToolbarState();
}

void TEditorController::Btn_FontStrikeOutClick() {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    QTextCharFormat f;
    f.setFontStrikeOut(!RxRichEdit1->currentCharFormat().fontStrikeOut());
    MergeFormat(f);
    UpdateToolbarState();
}

void TEditorController::Btn_FontVerticalClick(QTextCharFormat::VerticalAlignment alignment) {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    QTextCharFormat f;
    // Raised and lowered are values of one property, so they exclude each other. Asking for
    // superscript on subscript text switches straight to superscript; asking again returns it to
    // AlignNormal.
    f.setVerticalAlignment(RxRichEdit1->currentCharFormat().verticalAlignment() == alignment
                               ? QTextCharFormat::AlignNormal
                               : alignment);
    MergeFormat(f);
    UpdateToolbarState();
}

void TEditorController::Btn_AlignmentClick(int tag) {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    // The tag is an index into kAlign, so values outside 0 to 2 must be turned away before the
    // lookup.
    if (tag < 0 || tag > 2) return;
    // Alignment belongs to paragraphs and not to characters, so it bypasses MergeFormat and
    // applies to each paragraph the selection touches, or to the one with the caret.
    RxRichEdit1->setAlignment(kAlign[tag]);
    UpdateToolbarState();
}

void TEditorController::CBox_FontNameChange(const QString &name) {
    // UpdateToolbarState also changes this box. Without the flag, moving the caret could write the
    // displayed family into the text. The name is empty when the box has no current entry.
    if (updatingToolbar_ || name.isEmpty()) return;
    Guarded([&] {
        CheckReadOnly();
        if (RxRichEdit1->isReadOnly()) return;
        QTextCharFormat f;
        f.setFontFamilies({name});
        MergeFormat(f);
    });
}

void TEditorController::CBox_FontSizeChange(const QString &text) {
    if (updatingToolbar_) return;
    Guarded([&] {
        CheckReadOnly();
        if (RxRichEdit1->isReadOnly()) return;
        int size = 0;
        // Text that does not yield a size leaves the format alone, so a half-typed entry does no
        // harm to the selection.
        if (!EditorText::FontSizeToApply(text, size)) return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        MergeFormat(f);
    });
}

void TEditorController::Btn_FontColorClick() {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    QTextCharFormat f;
    // fontColor_ starts at 0, which FromColorRef turns into black, so the button works before a
    // colour has been picked.
    f.setForeground(FromColorRef(fontColor_));
    MergeFormat(f);
}

void TEditorController::Btn_FontColorDropdown() {
    if (!Btn_FontColorTool) return;
    // Opens the popup with its corner at the lower left of the button. popup() returns at once,
    // and the choice arrives later in PopMenu_FontColorClick.
    PopMenu_FontColor->popup(
        Btn_FontColorTool->mapToGlobal(QPoint(0, Btn_FontColorTool->height())));
}

void TEditorController::PopMenu_FontColorClick(int colorRef) {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    // The colour must be stored before Btn_FontColorClick runs, since that takes it from the field
    // and not from a parameter. Later clicks on the button then repeat it.
    fontColor_ = colorRef;
    Cmd(QStringLiteral("Btn_FontColor"))->setData(colorRef);
    SetColorGlyph(colorRef);
    Btn_FontColorClick();
}

// The button's glyph shows the colour it gives.
void TEditorController::SetColorGlyph(int colorRef) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
    // The rectangle includes both corner points, so the bar covers columns 3 to 13 and rows 12 to
    // 15, 11 by 4 pixels, just below the letter's box.
    p.fillRect(QRect(QPoint(3, 12), QPoint(13, 15)), FromColorRef(colorRef));
    // Painting has to end before the pixmap is turned into an icon.
    p.end();
    Cmd(QStringLiteral("Btn_FontColor"))->setIcon(QIcon(pm));
}

void TEditorController::Menu_EditorFontClick() {
    CheckReadOnly();
    if (!Doc() || RxRichEdit1->isReadOnly()) return;
    const QTextCharFormat format = RxRichEdit1->currentCharFormat();
    QFont current = format.font();
    // Text without a family of its own starts from the family drawn, as the font box shows it.
    if (format.fontFamilies().toStringList().isEmpty())
        current.setFamily(QFontInfo(current).family());
    // Named by its style, the dialog shows the text's own (a family without a
    // "Regular" would otherwise show "Oblique" for plain text).
    if (const QString style = StyleOf(current); !style.isEmpty()) current.setStyleName(style);
    QFontDialog dialog(Host.Window());
    dialog.setObjectName(QStringLiteral("QFontDialog"));
    dialog.setWindowTitle(QStringLiteral("Font"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setCurrentFont(current);
    // What the dialog shows at first counts as unchanged, so only what the
    // user changed reaches the text. As it shows, the dialog picks its style
    // list's first entry again ("Oblique" for DejaVu Sans): the font is set
    // once more then.
    QFont shown = dialog.currentFont();
    // The timer runs in the dialog's own event loop, while the locals captured by reference are
    // still alive. With the dialog as its context the call is dropped if the dialog is gone first.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.setCurrentFont(current);
        shown = dialog.currentFont();
    });
    if (Prompt().ExecDialog(dialog, dialog.objectName()) != QDialog::Accepted) return;
    const QFont font = dialog.currentFont();
    // Only differences from shown go into f. If a selection mixes 10 and 14 point text and the
    // user changes just the family, both sizes survive.
    QTextCharFormat f;
    if (font.family() != shown.family()) f.setFontFamilies({font.family()});
    // A font sized in pixels reports a point size of -1, which must not reach the text.
    if (font.pointSizeF() > 0 && font.pointSizeF() != shown.pointSizeF())
        f.setFontPointSize(font.pointSizeF());
    if (font.bold() != shown.bold()) f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    if (font.italic() != shown.italic()) f.setFontItalic(font.italic());
    if (font.underline() != shown.underline()) f.setFontUnderline(font.underline());
    if (font.strikeOut() != shown.strikeOut()) f.setFontStrikeOut(font.strikeOut());
    // When nothing was changed the text is left alone, and OK has the same effect as Cancel.
    if (!f.properties().isEmpty()) MergeFormat(f);
    UpdateToolbarState();
}

void TEditorController::Menu_EditorParagraphClick() {
    CheckReadOnly();
    if (!Doc() || RxRichEdit1->isReadOnly()) return;
    QTextCursor c = RxRichEdit1->textCursor();
    const TParagraphValues shown = TDlgBox_Paragraph::FromCursor(c);
    TDlgBox_Paragraph dialog(shown, paragraphPage_, Host.Window());
    const int result = Prompt().ExecDialog(dialog, dialog.objectName());
    // The page is remembered before the result is looked at, so it is kept after Cancel too.
    paragraphPage_ = dialog.Page();
    if (result == QDialog::Accepted) {
        TDlgBox_Paragraph::ApplyTo(c, shown, dialog.Values());
        RxRichEdit1->setTextCursor(c);
    }
    UpdateToolbarState();
}

void TEditorController::UpdateToolbarState() {
    if (!RxRichEdit1 || !CBox_FontName) return;
    // From here to the reset at the end, changes in the two boxes are display only;
    // CBox_FontNameChange and CBox_FontSizeChange return at once.
    updatingToolbar_ = true;
    const QTextCharFormat f = RxRichEdit1->currentCharFormat();
    const QStringList families = f.fontFamilies().toStringList();
    // Text without a family of its own has an empty list here, so the family of its resolved font
    // stands in.
    const QString family = families.isEmpty() ? f.font().family() : families.first();
    int index = CBox_FontName->findText(family, Qt::MatchFixedString);
    // A family this machine lacks shows as the one drawn in its place.
    if (index < 0)
        index = CBox_FontName->findText(QFontInfo(f.font()).family(), Qt::MatchFixedString);
    CBox_FontName->setCurrentIndex(index);
    // An unset size reads as 0 and falls back to the font's own. The box shows whole points, so
    // 10.5 appears as 11 while the text keeps 10.5.
    const qreal size = f.fontPointSize() > 0 ? f.fontPointSize() : f.font().pointSizeF();
    const QString sizeText = QString::number(qRound(size));
    const int sizeIndex = CBox_FontSize->findText(sizeText);
    // An index of -1 clears the box, so a typed size has to be written after this call and not
    // before it.
    CBox_FontSize->setCurrentIndex(sizeIndex);
    // A size the list does not offer (a typed one) shows as typed.
    if (sizeIndex < 0 && size > 0) CBox_FontSize->setEditText(sizeText);
    Cmd(QStringLiteral("Btn_FontBold"))->setChecked(f.fontWeight() >= QFont::DemiBold);
    Cmd(QStringLiteral("Btn_FontItalic"))->setChecked(f.fontItalic());
    Cmd(QStringLiteral("Btn_FontUnderline"))->setChecked(f.fontUnderline());
    Cmd(QStringLiteral("Btn_FontStrikeOut"))->setChecked(f.fontStrikeOut());
    Cmd(QStringLiteral("Btn_FontSuperscript"))
        ->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    Cmd(QStringLiteral("Btn_FontSubscript"))
        ->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    const Qt::Alignment a = RxRichEdit1->alignment() & Qt::AlignHorizontal_Mask;
    // Text with no horizontal flag counts as left aligned. Justified text has a flag of its own
    // and leaves all three buttons unchecked.
    Cmd(QStringLiteral("Btn_AlignLeft"))->setChecked(a & Qt::AlignLeft || a == 0);
    Cmd(QStringLiteral("Btn_AlignCenter"))->setChecked(a & Qt::AlignHCenter);
    Cmd(QStringLiteral("Btn_AlignRight"))->setChecked(a & Qt::AlignRight);
    // If the flag stayed up, the font boxes would ignore the user from then on, so a return added
    // above must lower it as well.
    updatingToolbar_ = false;
}
