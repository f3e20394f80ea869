// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The hint line, the idle pass (state panel and button enabling) and the
// status-bar counters.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>

#include "attachments_controller.h"
#include "editor_controller.h"
#include "frame_logic.h"
#include "main_form.h"
#include "my_tree_view.h"
#include "status_panel.h"

namespace {} // namespace

void TMainForm::SetHintLine(const QString &text, bool repaint, bool highlight) {
    // A plain-text label shows "&" as it is, so nothing needs doubling.
    Panel_HintLine->setText(FrameLogic::HintLineText(text));
    QColor color = highlight ? ColorFromRef(ConfigOptions.PromptLine.txtColor, palette())
                             : palette().color(QPalette::WindowText);
    // The idle pass comes through here too, so the palette is set only when the colour really
    // differs.
    if (Panel_HintLine->palette().color(QPalette::WindowText) != color) {
        QPalette pal = Panel_HintLine->palette();
        pal.setColor(QPalette::WindowText, color);
        Panel_HintLine->setPalette(pal);
    }
    // Paints at once instead of waiting for the event loop, so a caller about to keep the thread
    // busy still gets its text on the screen.
    if (repaint) Panel_HintLine->repaint();
}

QString TMainForm::HintLine() const {
    return Panel_HintLine->text();
}

void TMainForm::UpdateStatePanel() {
    const TDocumentSession &s = *session_;
    const bool doc = s.IsOpen();
    // Without an open document the locked, read-only and modified flags are forced to false and
    // the session is not asked for them; ViewOnly is passed as it is.
    FrameLogic::TStatePanelView view = FrameLogic::StatePanelView(
        doc, doc && s.IsLocked(), doc && s.IsReadOnly(), s.ViewOnly, doc && s.IsModified());
    Panel_ModifyFlag->Label_State->setText(view.Caption);
    QString tip = FrameLogic::ShortHint(view.Hint);
    if (Panel_ModifyFlag->toolTip() != tip) Panel_ModifyFlag->setToolTip(tip);
    Panel_ModifyFlag->setStatusTip(FrameLogic::LongHint(view.Hint));
    using AppIcons::TStateImage;
    Panel_ModifyFlag->Image_PencilHead->setVisible(view.Image == TStateImage::PencilHead);
    Panel_ModifyFlag->Image_ReadOnlyFlag->setVisible(view.Image == TStateImage::ReadOnlyFlag);
    Panel_ModifyFlag->Image_Locked->setVisible(view.Image == TStateImage::Locked);
    // Edits are impossible while blocked, so the editor's flag can go.
    if (doc && s.EditBlocked() && editor_->IsModified()) editor_->DropChanges();
}

void TMainForm::UpdateTreeNodeStat() {
    QTreeWidgetItem *item = outline_->CurrentItem();
    Panel_TreeNodeStat->setText(
        item ? FrameLogic::SubitemCounterText(item->childCount(), outline_->SubitemTotal(item))
             : QString());
}

void TMainForm::UpdateEditorStat() {
    if (!session_->IsOpen()) {
        Panel_EditorStat->clear();
        return;
    }
    Panel_EditorStat->setText(editor_->CaretText());
}

void TMainForm::UpdateAttachmentStat() {
    Panel_AttachmentStat->setText(attachments_->StatText());
}

// The state panel and every command by its rule (the buttons by theirs).
void TMainForm::IdleUpdate() {
    // A nested event loop started during the pass would signal aboutToBlock again, and inIdle_
    // stops that second entry. The other two tests keep the pass off the session during shutdown
    // and while a library call is running.
    if (inIdle_ || shutDown_ || session_->LibraryBusy) return;
    inIdle_ = true;
    // Only an empty line is filled, so a prompt stays until something clears it.
    if (HintLine().isEmpty()) SetHintLine(FrameLogic::IdleHintText(), false, false);
    UpdateStatePanel();
    UpdateMenuEnabling();
    inIdle_ = false;
}
