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
#include <QToolButton>
#include <QVBoxLayout>

#include "editor_controller.h"
#include "paragraph_dialog.h"
#include "rtf_text.h"

namespace {

QColor FromColorRef(int ref) {
    return QColor(ref & 0xff, (ref >> 8) & 0xff, (ref >> 16) & 0xff);
}

} // namespace

// ---- undo and the clipboard ----

void TEditorController::Menu_EditorUndoClick() {
    CheckReadOnly();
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
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (Prompt().ExecDialog(dialog, dialog.objectName()) != QDialog::Accepted) return;
    const int row = list->currentRow();
    if (row < 0 || row >= int(formats.size())) return;

    QTextCursor c = RxRichEdit1->textCursor();
    switch (formats[size_t(row)].Kind) {
    case 0: {
        QByteArray rtf = data->data(QStringLiteral("text/rtf"));
        if (rtf.isEmpty()) rtf = data->data(QStringLiteral("application/rtf"));
        QTextDocument doc;
        TRtfText::Load(rtf, &doc);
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
        c.insertImage(qvariant_cast<QImage>(data->imageData()));
        break;
    }
    RxRichEdit1->setTextCursor(c);
}

void TEditorController::Menu_EditorClearClick() {
    CheckReadOnly();
    if (!RxRichEdit1->isReadOnly()) RxRichEdit1->textCursor().removeSelectedText();
}

void TEditorController::Menu_EditorSelectAllClick() {
    RxRichEdit1->selectAll();
}

// ---- the toolbar ----

void TEditorController::MergeFormat(const QTextCharFormat &format) {
    QTextCursor c = RxRichEdit1->textCursor();
    c.mergeCharFormat(format);
    RxRichEdit1->mergeCurrentCharFormat(format);
}

void TEditorController::Btn_FontBoldClick() {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    QTextCharFormat f;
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

void TEditorController::Btn_AlignmentClick(int tag) {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
    static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    if (tag < 0 || tag > 2) return;
    RxRichEdit1->setAlignment(kAlign[tag]);
    UpdateToolbarState();
}

void TEditorController::CBox_FontNameChange(const QString &name) {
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
    f.setForeground(FromColorRef(fontColor_));
    MergeFormat(f);
}

void TEditorController::Btn_FontColorDropdown() {
    if (!Btn_FontColorTool) return;
    PopMenu_FontColor->popup(
        Btn_FontColorTool->mapToGlobal(QPoint(0, Btn_FontColorTool->height())));
}

void TEditorController::PopMenu_FontColorClick(int colorRef) {
    CheckReadOnly();
    if (RxRichEdit1->isReadOnly()) return;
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
    p.fillRect(QRect(QPoint(3, 12), QPoint(13, 15)), FromColorRef(colorRef));
    p.end();
    Cmd(QStringLiteral("Btn_FontColor"))->setIcon(QIcon(pm));
}

void TEditorController::Menu_EditorFontClick() {
    CheckReadOnly();
    if (!Doc() || RxRichEdit1->isReadOnly()) return;
    const QTextCharFormat current = RxRichEdit1->currentCharFormat();
    QFont font = current.font();
    if (!Prompt().SelectFont(QStringLiteral("Font"), font)) return;
    // Each attribute changes only when the dialog changed it.
    QTextCharFormat f;
    if (font.family() != current.font().family()) f.setFontFamilies({font.family()});
    if (font.pointSizeF() > 0 && font.pointSizeF() != current.font().pointSizeF())
        f.setFontPointSize(font.pointSizeF());
    f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(font.italic());
    f.setFontUnderline(font.underline());
    f.setFontStrikeOut(font.strikeOut());
    MergeFormat(f);
    UpdateToolbarState();
}

void TEditorController::Menu_EditorParagraphClick() {
    CheckReadOnly();
    if (!Doc() || RxRichEdit1->isReadOnly()) return;
    QTextCursor c = RxRichEdit1->textCursor();
    const TParagraphValues shown = TDlgBox_Paragraph::FromCursor(c);
    TDlgBox_Paragraph dialog(shown, paragraphPage_, Host.Window());
    const int result = Prompt().ExecDialog(dialog, dialog.objectName());
    paragraphPage_ = dialog.Page();
    if (result == QDialog::Accepted) {
        TDlgBox_Paragraph::ApplyTo(c, shown, dialog.Values());
        RxRichEdit1->setTextCursor(c);
    }
    UpdateToolbarState();
}

void TEditorController::UpdateToolbarState() {
    if (!RxRichEdit1 || !CBox_FontName) return;
    updatingToolbar_ = true;
    const QTextCharFormat f = RxRichEdit1->currentCharFormat();
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? f.font().family() : families.first();
    int index = CBox_FontName->findText(family, Qt::MatchFixedString);
    // A family this machine lacks shows as the one drawn in its place.
    if (index < 0)
        index = CBox_FontName->findText(QFontInfo(f.font()).family(), Qt::MatchFixedString);
    CBox_FontName->setCurrentIndex(index);
    const qreal size = f.fontPointSize() > 0 ? f.fontPointSize() : f.font().pointSizeF();
    CBox_FontSize->setCurrentIndex(CBox_FontSize->findText(QString::number(qRound(size))));
    Cmd(QStringLiteral("Btn_FontBold"))->setChecked(f.fontWeight() >= QFont::DemiBold);
    Cmd(QStringLiteral("Btn_FontItalic"))->setChecked(f.fontItalic());
    Cmd(QStringLiteral("Btn_FontUnderline"))->setChecked(f.fontUnderline());
    const Qt::Alignment a = RxRichEdit1->alignment() & Qt::AlignHorizontal_Mask;
    Cmd(QStringLiteral("Btn_AlignLeft"))->setChecked(a & Qt::AlignLeft || a == 0);
    Cmd(QStringLiteral("Btn_AlignCenter"))->setChecked(a & Qt::AlignHCenter);
    Cmd(QStringLiteral("Btn_AlignRight"))->setChecked(a & Qt::AlignRight);
    updatingToolbar_ = false;
}
