// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the search asks of the window: the outline, the editor, the
// attachment list and the found list pane.
#include <QTextEdit>
#include <QTreeWidget>

#include "attachments_controller.h"
#include "editor_controller.h"
#include "find_controller.h"
#include "main_form.h"

// Passes what the search asks for on to the outline, editor and attachment controllers; only the
// found list's visibility is answered by the window itself.
QTreeWidget *TMainForm::OutlineTree() {
    return outline_->Tree();
}

// A null node, or one the outline no longer reports as alive, leaves the current selection
// untouched.
void TMainForm::SelectOutlineItem(QTreeWidgetItem *node) {
    if (!node || !outline_->NodeAlive(node)) return;
    outline_->Tree()->setCurrentItem(node);
    outline_->Tree()->scrollToItem(node);
}

QTreeWidgetItem *TMainForm::LocateItem(const QString &itemPath) {
    return outline_->LocateNode(itemPath);
}

QTextEdit *TMainForm::NoteEditor() {
    return editor_->Editor();
}

bool TMainForm::HiddenNoteFile(const QString &name) {
    return attachments_->IsHiddenNoteFile(name);
}

void TMainForm::SelectAttachments(const QStringList &names) {
    attachments_->SelectAttachments(names);
    // An empty list still reaches the controller, but the focus stays where it was.
    if (!names.isEmpty()) attachments_->List()->setFocus();
}

// isVisibleTo ignores whether the window itself is hidden, so this gives the pane's own state.
bool TMainForm::FoundListShown() {
    return Panel_FoundList->isVisibleTo(this);
}
