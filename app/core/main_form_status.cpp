// The hint line, the idle pass (state panel and button enabling) and the
// status-bar counters.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>

#include "frame_logic.h"
#include "main_form.h"
#include "my_tree_view.h"
#include "status_panel.h"

namespace {

// Brings the hint line, the state panel, the counters and the enabled state of the commands in
// line with the document. IdleUpdate works everything out afresh from the current state on each
// pass, so code that changes the document need not touch the buttons. The two counters are not
// part of that pass; UpdateTreeNodeStat and UpdateEditorStat must be called when the current item
// or the caret changes. A null DocHandle means no document is open.
int CountAll(const QTreeWidgetItem *item) {
    // The item itself is not counted: with two children, one of which has three leaves, the result
    // is 2 + 3 = 5. A leaf gives 0 and ends the recursion.
    int n = item->childCount();
    for (int i = 0; i < item->childCount(); ++i)
        n += CountAll(item->child(i));
    return n;
}

} // namespace

void TMainForm::SetHintLine(const QString &text, bool repaint, bool highlight) {
    // A plain-text label shows "&" as it is, so nothing needs doubling.
    Panel_HintLine->setText(FrameLogic::HintLineText(text));
    QColor color = highlight ? ColorFromRef(ConfigOptions.PromptLine.txtColor, palette())
                             : palette().color(QPalette::WindowText);
    // Setting a palette makes the label update, so it is skipped when the colour is already right.
    if (Panel_HintLine->palette().color(QPalette::WindowText) != color) {
        QPalette pal = Panel_HintLine->palette();
        pal.setColor(QPalette::WindowText, color);
        Panel_HintLine->setPalette(pal);
    }
    // Draws the text at once, without waiting for the event loop, which matters when the caller
    // goes on working.
    if (repaint) Panel_HintLine->repaint();
}

QString TMainForm::HintLine() const {
    return Panel_HintLine->text();
}

void TMainForm::UpdateStatePanel() {
    bool doc = DocHandle != nullptr;
    // Each "doc &&" keeps the document queries from running when none is open.
    FrameLogic::TStatePanelView view = FrameLogic::StatePanelView(
        doc, doc && IsLocked(), doc && IsReadOnly(), ViewOnly, doc && IsModified());
    Panel_ModifyFlag->Label_State->setText(view.Caption);
    QString tip = FrameLogic::ShortHint(view.Hint);
    if (Panel_ModifyFlag->toolTip() != tip) Panel_ModifyFlag->setToolTip(tip);
    Panel_ModifyFlag->setStatusTip(FrameLogic::LongHint(view.Hint));
    using AppIcons::TStateImage;
    // The view names one image, so showing one of the three hides the other two.
    Panel_ModifyFlag->Image_PencilHead->setVisible(view.Image == TStateImage::PencilHead);
    Panel_ModifyFlag->Image_ReadOnlyFlag->setVisible(view.Image == TStateImage::ReadOnlyFlag);
    Panel_ModifyFlag->Image_Locked->setVisible(view.Image == TStateImage::Locked);
    // Edits are impossible while blocked, so the editor's flag can go.
    if (doc && EditBlocked() && RxRichEdit1->document()->isModified())
        RxRichEdit1->document()->setModified(false);
}

void TMainForm::UpdateTreeNodeStat() {
    QTreeWidgetItem *item = MyTreeView1->currentItem();
    Panel_TreeNodeStat->setText(
        item ? FrameLogic::SubitemCounterText(item->childCount(), CountAll(item)) : QString());
}

void TMainForm::UpdateEditorStat() {
    if (!DocHandle) {
        Panel_EditorStat->clear();
        return;
    }
    QTextCursor c = RxRichEdit1->textCursor();
    // Qt counts both from 0, so the start of the text shows as "1 : 1". A block is a paragraph:
    // wrapped lines do not raise the first number.
    Panel_EditorStat->setText(QString::number(c.blockNumber() + 1) + QStringLiteral(" : ") +
                              QString::number(c.positionInBlock() + 1));
}

void TMainForm::IdleUpdate() {
    if (inIdle_ || shutDown_) return;
    // Turns away a nested call while a pass is running. A return added before the reset at the end
    // would block every later pass.
    inIdle_ = true;
    // Only an empty line gets the idle text, so a hint that is still showing stays.
    if (HintLine().isEmpty()) SetHintLine(FrameLogic::IdleHintText(), false, false);
    UpdateStatePanel();

    const bool doc = DocHandle != nullptr;
    const bool editable = Editable();
    SetEnabledIfBuilt(Btn_Save, editable);
    SetEnabledIfBuilt(Btn_SaveMinimize, editable);
    SetEnabledIfBuilt(Btn_Close, doc);
    bool canFind = doc && MyTreeView1->topLevelItemCount() > 0;
    SetEnabledIfBuilt(Btn_Find, canFind);
    SetEnabledIfBuilt(Btn_FindPrev, canFind && !FindText.isEmpty());
    SetEnabledIfBuilt(Btn_FindNext, canFind && !FindText.isEmpty());

    // isVisibleTo ignores whether the main window itself is showing, so hiding it to the tray does
    // not count as closing the area.
    const bool listShown = Panel_AttachmentArea->isVisibleTo(this);
    for (QAction *a : {Btn_NewAttachment, Btn_AddAttachments, Btn_AddShortcuts})
        SetEnabledIfBuilt(a, editable && listShown);
    // A selection left in a hidden list does not count.
    const bool filesSelected = listShown && !ListView1->selectedItems().isEmpty();
    SetEnabledIfBuilt(Btn_ExportAttachments, filesSelected);
    SetEnabledIfBuilt(Btn_OpenAttachments, filesSelected);

    // The combo boxes are widgets, not actions, so the list holds the common base QObject.
    for (QObject *c : std::initializer_list<QObject *>{
             CBox_FontName, CBox_FontSize, Btn_FontColor, Btn_FontBold, Btn_FontItalic,
             Btn_FontUnderline, Btn_AlignLeft, Btn_AlignCenter, Btn_AlignRight})
        SetEnabledIfBuilt(c, editable);
    const bool selection = RxRichEdit1->textCursor().hasSelection();
    SetEnabledIfBuilt(Btn_Cut, editable && selection);
    // Copying changes nothing, so it needs an open document but not an editable one.
    SetEnabledIfBuilt(Btn_Copy, doc && selection);
    SetEnabledIfBuilt(Btn_Paste, editable && RxRichEdit1->canPaste());
    SetEnabledIfBuilt(Btn_Undo, editable && RxRichEdit1->document()->isUndoAvailable());
    SetEnabledIfBuilt(Btn_Redo, editable && RxRichEdit1->document()->isRedoAvailable());

    QTreeWidgetItem *item = MyTreeView1->currentItem();
    const bool onItem = editable && item;
    SetEnabledIfBuilt(Btn_MoveNodeUp, onItem && PrevSibling(item));
    SetEnabledIfBuilt(Btn_MoveNodeRight, onItem && PrevSibling(item));
    SetEnabledIfBuilt(Btn_MoveNodeDown, onItem && NextSibling(item));
    // Needs a grandparent: a top-level item has no parent and its children have no grandparent, so
    // moving left starts at the third level.
    SetEnabledIfBuilt(Btn_MoveNodeLeft, onItem && item->parent() && item->parent()->parent());
    SetEnabledIfBuilt(Btn_NewChild, editable);
    // With no current item a sibling is offered only while the tree is empty, which allows the
    // first item to be made.
    SetEnabledIfBuilt(Btn_NewSibling,
                      onItem || (editable && MyTreeView1->topLevelItemCount() == 0));

    // Has to come before the delete button, which reads the enabled state of Menu_DeleteNode.
    UpdateMenuEnabling();
    // The button deletes what has the focus; so far only the outline's branch.
    SetEnabledIfBuilt(Btn_Delete, editable && QApplication::focusWidget() == MyTreeView1 &&
                                      Menu_DeleteNode->isEnabled());
    inIdle_ = false;
}
