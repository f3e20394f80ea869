// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The found list: one row per matching item of a collecting search, the
// position list over every word match of every row, and the visits.
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "find_controller.h"
#include "outline_node.h"
#include "title_bar.h"

namespace {

// Holds the results of a collecting search in three structures that must stay in step: the rows of
// ListView2, entries_ with the same index, and positions_, which has one (row, word) pair per
// stop. AppendFound extends all three and Clear empties them. Go, previous and next all end in
// ShowPosition, which moves cursor_ and queues ShowFoundEntry to find the item in the outline and
// show the match. From then on navigating_ and shownPath_ mark a visit, until OutlineItemChanged
// or Clear ends it and lifts the attachment filter. BuildPane creates the list, so it has to run
// before the other methods.
enum TFoundColumn { ColNo, ColItem, ColTitle, ColWords, ColFiles, ColLookFor, ColState };

} // namespace

QWidget *TFindController::BuildPane(QAction *hideButton) {
    QWidget *window = Host.Window();
    const TCommandTable &t = commands_;
    PopMenu_FoundList = new QMenu(window);
    PopMenu_FoundList->setObjectName(QStringLiteral("PopMenu_FoundList"));
    for (const char *id :
         {"Menu_FoundListGo", "Menu_SeekPrevFound", "Menu_SeekNextFound", "Menu_FoundListClear"})
        PopMenu_FoundList->addAction(t.Action(id));
    // The enabled states are worked out just before the menu opens, so they fit the list as it is
    // at that moment.
    connect(PopMenu_FoundList, &QMenu::aboutToShow, this, [this] { RefreshCommands(); });

    Panel_FoundList = new QWidget(window);
    auto *layout = new QVBoxLayout(Panel_FoundList);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel *title = nullptr;
    layout->addWidget(TitleBar(Panel_FoundList, QStringLiteral("  Found list"), title,
                               {{t.Button("Menu_SeekPrevFound")},
                                {t.Button("Menu_SeekNextFound")},
                                {nullptr, 8},
                                {hideButton}}));
    ListView2 = new QTreeWidget(Panel_FoundList);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setRootIsDecorated(false);
    ListView2->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView2->setHeaderLabels({QStringLiteral("No."), QStringLiteral("Item"),
                                QStringLiteral("Title match"), QStringLiteral("Word matches"),
                                QStringLiteral("File matches"), QStringLiteral("Look for"),
                                QStringLiteral("State")});
    ListView2->header()->resizeSection(ColNo, 48);
    ListView2->header()->resizeSection(ColItem, 200);
    ListView2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView2, &QWidget::customContextMenuRequested, PopMenu_FoundList,
            [this](const QPoint &pos) {
                // An item view reports the position in viewport coordinates, below the header, so
                // the viewport does the mapping, not the list.
                PopMenu_FoundList->popup(ListView2->viewport()->mapToGlobal(pos));
            });
    // Enter and a double click go to the row.
    connect(ListView2, &QTreeWidget::itemActivated, this,
            [this] { Guarded([this] { Menu_FoundListGoClick(); }); });
    // Delete in the list clears it (after asking).
    commands_.Action("Menu_FoundListClear")->setShortcut(QKeySequence(Qt::Key_Delete));
    // Its keys act in the list itself: the list's menu is not open when they are pressed.
    commands_.Localize(ListView2, QStringLiteral("found list"),
                       {"Menu_FoundListClear", "Menu_SeekPrevFound", "Menu_SeekNextFound"});
    layout->addWidget(ListView2, 1);
    return Panel_FoundList;
}

// Rows are referred to by index only, so the list, the entries and the positions have to go
// together. With cursor_ at -1 the next forward step lands on position 0. The attachment filter is
// lifted only if a visit had been under way.
void TFindController::Clear() {
    ListView2->clear();
    entries_.clear();
    positions_.clear();
    cursor_ = -1;
    if (navigating_) emit AttachmentFilterChanged(std::nullopt);
    navigating_ = false;
    shownPath_.clear();
}

void TFindController::AppendFound(const TFoundNode &node) {
    // Taken before the push, so it is the index of the new entry and of the new list row alike;
    // the column shows it counted from 1.
    const int row = int(entries_.size());
    entries_.push_back(node);
    auto *item =
        new QTreeWidgetItem({QString::number(row + 1), node.Item ? node.Item->text(0) : QString(),
                             node.TitleMatch ? QStringLiteral("Yes") : QStringLiteral("No"),
                             QString::number(node.WordMatches.size()),
                             QString::number(node.FileMatches.size()), node.LookFor, QString()});
    ListView2->addTopLevelItem(item);
    // Each row gets at least one position, so an entry that matched only in its title or files can
    // be visited too. Row 2 with three word matches adds (2,0), (2,1), (2,2); with none it adds
    // (2,-1).
    if (node.WordMatches.isEmpty())
        positions_.append({row, -1});
    else
        for (int i = 0; i < node.WordMatches.size(); ++i)
            positions_.append({row, i});
    RefreshCommands();
}

// Goes to the first position of the selected row, whichever of its word matches was visited last.
// cursor_ moves along, so previous and next carry on from there.
void TFindController::Menu_FoundListGoClick() {
    QTreeWidgetItem *row = ListView2->currentItem();
    if (!row) return;
    const int index = ListView2->indexOfTopLevelItem(row);
    for (int i = 0; i < positions_.size(); ++i)
        if (positions_[i].first == index) {
            ShowPosition(i);
            return;
        }
}

// Before the first visit cursor_ is -1, so this asks for -2, which ShowPosition turns into the
// last position.
void TFindController::Menu_SeekPrevFoundClick() {
    if (!positions_.isEmpty()) ShowPosition(cursor_ - 1);
}

void TFindController::Menu_SeekNextFoundClick() {
    if (!positions_.isEmpty()) ShowPosition(cursor_ + 1);
}

void TFindController::Menu_FoundListClearClick() {
    if (ListView2->topLevelItemCount() == 0) return;
    if (Prompt().MessageBox(
            QStringLiteral("Do you really want to remove all the found entries from list?"),
            TMsgIcon::Question, TMsgButtons::YesNo, TMsgResult::No) != TMsgResult::Yes)
        return;
    // Clear does not refresh the commands itself, so that follows here, once the list is empty.
    Clear();
    RefreshCommands();
}

void TFindController::ShowPosition(int index) {
    if (positions_.isEmpty()) return;
    // Stepping wraps round at both ends: with 5 positions, -1 and -2 become 4, and 5 becomes 0.
    if (index < 0) index = int(positions_.size()) - 1;
    if (index >= positions_.size()) index = 0;
    cursor_ = index;
    const auto [row, word] = positions_[index];
    QTreeWidgetItem *item = ListView2->topLevelItem(row);
    ListView2->setCurrentItem(item);
    ListView2->scrollToItem(item);
    // The entry is shown once the list's own events are done, as a message.
    const TFoundNode node = entries_[size_t(row)];
    // The entry is captured by value, because the list may be cleared before the queued call runs;
    // a reference into entries_ would then dangle.
    QMetaObject::invokeMethod(
        this,
        [this, node, row, word] {
            if (!Doc() || row >= ListView2->topLevelItemCount()) return;
            Guarded([&] {
                QTreeWidgetItem *shown = ShowFoundEntry(node, word);
                // The row is fetched again rather than captured, as showing the entry may have
                // changed the list meanwhile.
                if (QTreeWidgetItem *r = ListView2->topLevelItem(row))
                    r->setText(ColState,
                               shown ? QStringLiteral("OK.") : QStringLiteral("Out-of-date!"));
            });
        },
        Qt::QueuedConnection);
}

QTreeWidgetItem *TFindController::ShowFoundEntry(const TFoundNode &node, int wordIndex) {
    if (!fh_ || !Doc()) return nullptr;
    // The attachment list shows only the entry's matches while it is on show.
    navigating_ = true;
    // Set before the item is located, so an OutlineItemChanged call for this same path leaves the
    // visit running.
    shownPath_ = node.ItemPath;
    if (Options().ListView.MatchesOnly) {
        QStringList names;
        // A file match is the item path followed by the name, so cutting off the path's length
        // leaves the bare attachment name.
        for (const QString &m : node.FileMatches)
            names.append(m.mid(node.ItemPath.size()));
        emit AttachmentFilterChanged(names);
    }
    QTreeWidgetItem *item = fh_->LocateItem(node.ItemPath);
    // The item found may have another path than the one wanted, so the paths are compared. A
    // mismatch ends the visit and returns null, which the list shows as out of date.
    if (!item || ItemPathOf(item).compare(node.ItemPath, Qt::CaseInsensitive) != 0) {
        OutlineItemChanged(item ? ItemPathOf(item) : QString());
        return nullptr;
    }
    // The stored Item pointer may be stale, so a copy gets the item just located.
    TFoundNode shown = node;
    shown.Item = item;
    ShowResult(shown, wordIndex);
    if (Options().ListView.MatchesOnly) {
        QStringList names;
        for (const QString &m : node.FileMatches)
            names.append(m.mid(node.ItemPath.size()));
        emit AttachmentFilterChanged(names);
    }
    return item;
}

// Ends the visit once the outline shows another item, or none (an empty path). Outside a visit, or
// for the visited path in any letter case, it does nothing.
void TFindController::OutlineItemChanged(const QString &itemPath) {
    if (!navigating_ || itemPath.compare(shownPath_, Qt::CaseInsensitive) == 0) return;
    navigating_ = false;
    shownPath_.clear();
    emit AttachmentFilterChanged(std::nullopt);
}
