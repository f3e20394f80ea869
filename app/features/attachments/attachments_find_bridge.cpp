// Selecting and filtering attachments by name, over the list as it stands
// (a row's first column is the stored name).
#include <QTreeWidget>

#include "attachments_controller.h"

void TAttachmentsController::SelectAttachments(const QStringList &names) {
    ListView1->clearSelection();
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ListView1->topLevelItem(i);
        if (!names.contains(row->text(0), Qt::CaseInsensitive)) continue;
        row->setSelected(true);
        if (!first) first = row;
    }
    if (first) {
        ListView1->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
        ListView1->scrollToItem(first);
    }
}

void TAttachmentsController::SetMatchFilter(const std::optional<QStringList> &names) {
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ListView1->topLevelItem(i);
        row->setHidden(names && !names->contains(row->text(0), Qt::CaseInsensitive));
    }
}
