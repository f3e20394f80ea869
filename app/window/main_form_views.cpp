// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Showing and hiding the views, the three bands, the window geometry, and
// applying and collecting the layout options of the configuration.
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>

#include "attachments_controller.h"
#include "browser_controller.h"
#include "frame_logic.h"
#include "hint_line.h"
#include "main_form.h"
#include "recovery_journal.h"

#include "editor_controller.h"
#include "my_tree_view.h"
#include "options_dialog.h"

namespace {

// A stored width under 4 counts as none, and ShowOutline then falls back to 200. ApplyOptions
// takes over a configured width only when it is above 4.
constexpr int kSplitterMin = 4; // the outline splitter's minimum size

// Lets the splitter take in a pane that was just shown (its handle comes back
// at once), so that the sizes set afterwards are kept.
void Settle(QSplitter *s) {
    s->refresh();
}

// The room the panes share: what they have now, or the splitter's length
// without its handles before it is laid out.
int Total(const QSplitter *s) {
    // Before the first layout the sizes add up to 0, so the length is worked out from the widget:
    // 800 wide with two panes and a 5 pixel handle gives 795. The result is never below 1.
    QList<int> sizes = s->sizes();
    int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    if (total > 0) return total;
    int length = s->orientation() == Qt::Horizontal ? s->width() : s->height();
    return std::max(1, length - s->handleWidth() * int(s->count() - 1));
}

} // namespace

// A pane's size counts only once the window has laid it out; before that the
// stored size (from the configuration) stands.
int TMainForm::OutlineWidth() const {
    return Panel_LeftArea->isVisible() ? Panel_LeftArea->width() : storedOutlineWidth_;
}

int TMainForm::AttachmentHeight() const {
    return Panel_AttachmentArea->isVisible() ? Panel_AttachmentArea->height()
                                             : storedAttachmentHeight_;
}

// Shows or hides the outline pane and keeps its width across the change. The option and the menu
// check mark follow on both paths.
void TMainForm::ShowOutline(bool show) {
    if (!show) {
        // Read before hide(): once the pane is hidden, OutlineWidth only hands back the stored
        // value, and a width the user dragged would be lost.
        storedOutlineWidth_ = OutlineWidth();
        Panel_LeftArea->hide(); // the splitter hides its handle with it
    } else {
        int width = storedOutlineWidth_ < kSplitterMin ? 200 : storedOutlineWidth_;
        Panel_LeftArea->show();
        Settle(Splitter1);
        int total = Total(Splitter1);
        // With 1000 to share and a stored width of 250 the panes get 250 and 750. In a window
        // narrower than the outline the other pane still asks for 1, not for a negative size.
        Splitter1->setSizes({width, std::max(1, total - width)});
        storedOutlineWidth_ = width;
    }
    ConfigOptions.TreeView.visible = show;
    commands_->Action(QStringLiteral("Menu_ShowOutline"))->setChecked(show);
}

void TMainForm::ShowAttachments(bool show) {
    if (!show) {
        // As with the outline, the height has to be read while the pane is still on screen.
        storedAttachmentHeight_ = AttachmentHeight();
        Panel_AttachmentArea->hide();
        // A hidden pane keeps no rows. Showing it here only makes room and loads nothing, so the
        // caller has to see to the list.
        attachments_->Clear();
    } else {
        int height = storedAttachmentHeight_ < 1 ? 120 : storedAttachmentHeight_;
        Panel_AttachmentArea->show();
        Settle(Splitter2);
        int total = Total(Splitter2);
        Splitter2->setSizes({std::max(1, total - height), height});
        storedAttachmentHeight_ = height;
    }
    ConfigOptions.ListView.visible = show;
    commands_->Action(QStringLiteral("Menu_ShowAttachments"))->setChecked(show);
}

void TMainForm::ShowFoundList(bool show) {
    if (!show) {
        // The height is kept in the member alone: unlike the other two panes, this one writes
        // neither its size nor its visibility to the options.
        if (Panel_FoundList->isVisible()) storedFoundListHeight_ = Panel_FoundList->height();
        Panel_FoundList->hide();
    } else {
        int height = storedFoundListHeight_ < 1 ? 120 : storedFoundListHeight_;
        Panel_FoundList->show();
        Settle(Splitter3);
        int total = Total(Splitter3);
        Splitter3->setSizes({std::max(1, total - height), height});
    }
    commands_->Action(QStringLiteral("Menu_ShowFoundList"))->setChecked(show);
}

void TMainForm::Menu_ShowOutlineClick() {
    // isVisibleTo asks for the pane's own state, so the toggle is right even while the window
    // itself is not shown.
    ShowOutline(!Panel_LeftArea->isVisibleTo(this));
}

void TMainForm::Menu_ShowAttachmentsClick() {
    TWaitCursor wait;
    if (Panel_AttachmentArea->isVisibleTo(this))
        ShowAttachments(false);
    else
        ShowAttachmentView();
}

void TMainForm::Menu_ShowFoundListClick() {
    ShowFoundList(!Panel_FoundList->isVisibleTo(this));
}

void TMainForm::Menu_ShowRTFEditorClick() {
    // The editor's file is read again: the browser may have shown it changed.
    const QString path = current_->Path();
    // With unsaved edits the file is not read again, as that would overwrite them. The editor is
    // emptied only when no outline item is current.
    if (!path.isEmpty() && !editor_->IsModified())
        editor_->LoadEditorFile(path);
    else if (!outline_->CurrentItem())
        editor_->Clear();
    browser_->ShowEditorPane();
}

void TMainForm::ShowEditorArea(bool show) {
    if (show) browser_->HidePane();
    Panel_EditorArea->setVisible(show);
    // Hiding leaves the check marks as they are; only showing the editor claims them.
    if (!show) return;
    commands_->Action(QStringLiteral("Menu_ShowRTFEditor"))->setChecked(true);
    commands_->Button(QStringLiteral("Menu_ShowRTFEditor"))->setChecked(true);
}

// Puts the three bands into the top area in the configured order. Since addToolBar appends, all of
// them are taken out first and then added one by one.
void TMainForm::ApplyBands() {
    struct Band {
        QToolBar *Bar;
        const TBandOptions *Options;
        int Default;
    };
    std::vector<Band> bands = {{Band_MainMenu, &ConfigOptions.MainMenuBar, 0},
                               {TB97_MainToolbar, &ConfigOptions.MainToolBar, 1},
                               {Panel_PathBar, &ConfigOptions.QbxPathBar, 2}};
    // A stored position outside the band count leaves the band where it was.
    auto position = [&](const Band &b) {
        return (b.Options->index >= 0 && b.Options->index < int(bands.size())) ? b.Options->index
                                                                               : b.Default;
    };
    // Stable, so bands with equal positions keep the order of the table. With indexes 7, 0 and 1
    // the menu falls back to its default 0, ties with the toolbar and stays before it.
    std::stable_sort(bands.begin(), bands.end(),
                     [&](const Band &a, const Band &b) { return position(a) < position(b); });
    for (const Band &b : bands) {
        // A break is found through the bar it precedes, so it goes while that bar is still in the
        // layout.
        removeToolBarBreak(b.Bar);
        removeToolBar(b.Bar);
    }
    bool first = true;
    bandOrder_.clear();
    for (const Band &b : bands) {
        // CollectPlacement reads each band's index back from this list.
        bandOrder_.append(b.Bar);
        if (b.Options->Break && !first) addToolBarBreak(Qt::TopToolBarArea);
        addToolBar(Qt::TopToolBarArea, b.Bar);
        // removeToolBar also hid the bar, so its visibility has to be set again in either case.
        b.Bar->setVisible(b.Options->visible);
        first = false;
    }
    QPalette pal = Edit_NodePath->palette();
    pal.setColor(QPalette::Base, ColorFromRef(ConfigOptions.QbxPathBar.bkColor, palette()));
    Edit_NodePath->setPalette(pal);
}

bool TMainForm::CoolBarVisible() const {
    return !Band_MainMenu->isHidden() || !TB97_MainToolbar->isHidden() ||
           !Panel_PathBar->isHidden();
}

void TMainForm::ApplyWindowGeometry(const TConfigOptions &options) {
    QRect r =
        FrameLogic::StartBounds(options.MainForm.left, options.MainForm.top, options.MainForm.width,
                                options.MainForm.height, minimumWidth(), minimumHeight());
    const bool maximize = options.MainForm.state == 2;
    // A maximized window is restored first, so that the move and resize below act on its normal
    // bounds.
    if (isVisible() && isMaximized()) showNormal();
    move(r.topLeft());
    resize(r.size());
    if (options.MainForm.state == 1) return; // minimized is never applied
    if (isVisible()) {
        if (maximize) showMaximized();
    } else {
        // A window not yet shown only remembers the wish; CollectPlacement reads it too, so saving
        // before the first show keeps the state.
        wasMaximized_ = maximize;
    }
}

void TMainForm::ApplyOptions(const TConfigOptions &options) {
    ApplyWindowGeometry(options);
    // The stored sizes must be in place before ShowOutline and ShowAttachments, which lay out the
    // panes from them. Sizes too small to use leave the previous ones standing.
    if (options.TreeView.width > kSplitterMin) storedOutlineWidth_ = options.TreeView.width;
    if (options.ListView.height > 0) storedAttachmentHeight_ = options.ListView.height;
    ShowOutline(options.TreeView.visible);
    ShowAttachments(options.ListView.visible);
    Label_NodePath->setText(options.TreeView.ShowQbxPath ? QStringLiteral("Caption")
                                                         : QStringLiteral("Path"));
    if (session_->IsOpen())
        QBX_Dll->qbx_set_integritycheck(session_->Handle(), options.DataSafe.IntegrityCheck);
    // Turned off, the journal stops and its files go; turned on, it starts at
    // the next save (what is unsaved now was not recorded).
    if (!options.DataSafe.KeepRecovery && journal_->Active()) {
        const QString path = session_->Path();
        journal_->End(true);
        journal_->Begin(path, session_->Handle(), false);
    }
    TOutlineImages::SetEnabled(outline_->Tree(), options.TreeView.icons);
    outline_->RefreshCaptions();
    editor_->ApplyOptions();
    attachments_->ApplyOptions();
    UpdatePathBar();
    ApplyAutoSave();
}

// The counterpart of ApplyOptions and ApplyBands: writes the current window, pane and band layout
// into options.
void TMainForm::CollectPlacement(TConfigOptions &options) {
    const bool maximized = isMaximized() || (!isVisible() && wasMaximized_);
    if (maximized) {
        options.StoreWindowPlacement(2, 0, 0, 0, 0);
    } else {
        // pos() and size() match the move() and resize() of ApplyWindowGeometry. Hidden or
        // minimized, the window reports its normal geometry instead.
        QRect normal = (isVisible() && !isMinimized()) ? QRect(pos(), size()) : normalGeometry();
        options.StoreWindowPlacement(0, normal.x(), normal.y(), normal.width(), normal.height());
    }
    options.TreeView.visible = Panel_LeftArea->isVisibleTo(this);
    options.TreeView.width = OutlineWidth();
    options.ListView.visible = Panel_AttachmentArea->isVisibleTo(this);
    options.ListView.height = AttachmentHeight();

    auto store = [&](QToolBar *bar, TBandOptions &band) {
        band.visible = !bar->isHidden();
        band.Break = toolBarBreak(bar);
        int at = int(bandOrder_.indexOf(bar));
        // Until ApplyBands has run the list is empty, indexOf gives -1 and the configured index
        // stands.
        if (at >= 0) band.index = at;
    };
    store(Band_MainMenu, options.MainMenuBar);
    store(TB97_MainToolbar, options.MainToolBar);
    store(Panel_PathBar, options.QbxPathBar);
}

void TMainForm::ShowPrompt(const QString &text) {
    // Painted at once, so the text shows even if the caller goes on working before the event loop
    // runs. The idle pass replaces only an empty hint.
    SetHintLine(text, true, true);
}

void TMainForm::ShowError(const QString &text) {
    Prompt().Message(text, TMsgIcon::Error);
}

void TMainForm::Menu_OptionsClick() {
    TQtOptionsDialogPrompts prompts;
    // Taken before the dialog, which changes ConfigOptions in place; afterwards the old value
    // could not be compared.
    const bool showedRemoved = ConfigOptions.DataSafe.DisplayRemoved;
    if (ShowOptionsDialog(ConfigOptions, prompts, this)) {
        ApplyOptions(ConfigOptions);
        // ApplyOptions leaves the bands alone, so they are applied separately.
        ApplyBands();
        // Removed items come and go with the option: the outline is loaded again.
        if (session_->IsOpen() && showedRemoved != ConfigOptions.DataSafe.DisplayRemoved) {
            // Read before the reload, so that LocatePath can go back to the same item afterwards.
            const QString selected = current_->Path();
            outline_->ReloadChildren(nullptr);
            if (!selected.isEmpty()) LocatePath(selected);
        }
    }
}

void TMainForm::Menu_SaveConfigClick() {
    // The named object lives until the method returns, so it spans the whole save.
    TAutoHintLine hint(*this, QString::fromLatin1(TextSavingConfig), true, false);
    SaveConfiguration(ConfigOptions, ConfigPath_, *this);
}

void TMainForm::Menu_ReloadConfigClick() {
    TAutoHintLine hint(*this, QString::fromLatin1(TextLoadingConfig), true, false);
    ReloadConfiguration(ConfigOptions, ConfigPath_, *this, current_->Path());
    ApplyBands();
}
