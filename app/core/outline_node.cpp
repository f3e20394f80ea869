// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "outline_node.h"

#include "qbx_wrapper.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include <array>

#include "my_tree_view.h"

namespace {

const char *const kIconsProperty = "qmOutlineIcons";

// 0/1 top-level item, 2/3 item with subitems, 4/5 leaf; odd = selected.
QPixmap DrawImage(int index) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = index % 2 == 1;
    const QColor edge(60, 60, 60);
    // The half picks the shape, the remainder the state: index 3 gives 3 / 2 = 1, a folder, and is
    // odd, so it is drawn open.
    switch (index / 2) {
    case 0: { // a book
        p.setPen(edge);
        p.setBrush(selected ? QColor(220, 120, 40) : QColor(70, 110, 190));
        // Outlines sit on half coordinates so that the antialiased one-pixel pen covers whole
        // pixels: 2.5 to 13.5 fills columns 2 and 13.
        p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1.5, 1.5);
        p.setPen(QColor(255, 255, 255, 200));
        p.drawLine(QPointF(5, 2.5), QPointF(5, 13.5));
        break;
    }
    case 1: { // a folder, open when selected
        p.setPen(edge);
        p.setBrush(QColor(230, 190, 80));
        p.drawRect(QRectF(1.5, 3.5, 6, 2));
        p.setBrush(selected ? QColor(250, 220, 120) : QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 5.5, 13, 8));
        break;
    }
    default: { // a page
        p.setPen(edge);
        p.setBrush(selected ? QColor(255, 250, 200) : Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setPen(QColor(140, 140, 140));
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        break;
    }
    }
    return pm;
}

} // namespace

QIcon TOutlineImages::Icon(int index) {
    // Shared by all trees and filled on demand, because a QPixmap can only be made once the
    // QGuiApplication exists.
    static std::array<QIcon, 6> icons;
    if (index < 0 || index >= 6) return QIcon();
    if (icons[index].isNull()) {
        // The selected picture stands for the node's selected state too.
        QIcon icon(DrawImage(index));
        if (index % 2 == 0) icon.addPixmap(DrawImage(index + 1), QIcon::Selected);
        icons[index] = icon;
    }
    return icons[index];
}

void TOutlineImages::SetEnabled(QTreeWidget *tree, bool enabled) {
    // The first call passes even when it changes nothing, since the property is not set yet; later
    // repeats return without a repaint.
    if (Enabled(tree) == enabled && tree->property(kIconsProperty).isValid()) return;
    tree->setProperty(kIconsProperty, enabled);
    tree->viewport()->update();
}

bool TOutlineImages::Enabled(const QTreeWidget *tree) {
    QVariant v = tree->property(kIconsProperty);
    // A tree that never got the property counts as enabled.
    return !v.isValid() || v.toBool();
}

int TOutlineNode::ImageIndex() const {
    // This test comes first, so a top-level node keeps the book even when it has children.
    if (!parent()) return 0;
    return childCount() > 0 ? 2 : 4;
}

QVariant TOutlineNode::data(int column, int role) const {
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        auto *tree = qobject_cast<const TMyTreeView *>(treeWidget());
        return NodeCaption(Data, tree && tree->ShowsFolderNames && tree->ShowsFolderNames());
    }
    if (role == Qt::DecorationRole && column == 0) {
        const QTreeWidget *tree = treeWidget();
        if (!tree || !TOutlineImages::Enabled(tree)) return QVariant();
        // The icon's selected mode gives the selected picture.
        return TOutlineImages::Icon(ImageIndex());
    }
    return QTreeWidgetItem::data(column, role);
}

void TOutlineNode::setData(int column, int role, const QVariant &value) {
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        emitDataChanged();
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

TNodeData *NodeDataOf(QTreeWidgetItem *item) {
    if (!item || item->type() != TOutlineNode::Type) return nullptr;
    return &static_cast<TOutlineNode *>(item)->Data;
}

const TNodeData *NodeDataOf(const QTreeWidgetItem *item) {
    if (!item || item->type() != TOutlineNode::Type) return nullptr;
    return &static_cast<const TOutlineNode *>(item)->Data;
}

void FillChildren(QTreeWidgetItem *node) {
    if (!node || node->type() != TOutlineNode::Type) return;
    auto *n = static_cast<TOutlineNode *>(node);
    if (n->Filled) return;
    auto *tree = qobject_cast<TMyTreeView *>(n->treeWidget());
    if (tree && tree->OnFill) tree->OnFill(tree, n);
}

void ShowOpenedBranch(TQBX_DllWrapper &dll, QTreeWidgetItem *node, QBX_ENTRY folder) {
    if (!node || node->type() != TOutlineNode::Type || node->childCount() > 0 ||
        !ChildrenFilled(node) || !folder || !dll.qbx_folder_isencrypted(folder))
        return;
    static_cast<TOutlineNode *>(node)->Filled = false;
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    FillChildren(node);
}

bool ChildrenFilled(const QTreeWidgetItem *node) {
    if (!node || node->type() != TOutlineNode::Type) return true;
    return static_cast<const TOutlineNode *>(node)->Filled;
}

QString ItemPathOf(const QTreeWidgetItem *node) {
    QStringList names;
    // Climbs from the node to the top, prepending, so the outermost name ends up first; items
    // without node data add nothing. Node b under a gives the root plus "a\b\", and the closing
    // backslash lets a file name be appended directly.
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        if (const TNodeData *d = NodeDataOf(n)) names.prepend(d->Name);
    QString path = kOutlineRoot;
    for (const QString &name : names) {
        path += name;
        path += u'\\';
    }
    return path;
}

QString NodeCaption(const TNodeData &data, bool showQbxPath) {
    if (showQbxPath) return data.Name;
    return data.Hint.isEmpty() ? kNewItemCaption : data.Hint;
}

int IndexOf(const QTreeWidgetItem *node) {
    if (!node) return -1;
    // The cast only satisfies the Qt signatures; the node is not changed.
    auto *n = const_cast<QTreeWidgetItem *>(node);
    if (QTreeWidgetItem *parent = n->parent()) return parent->indexOfChild(n);
    return n->treeWidget() ? n->treeWidget()->indexOfTopLevelItem(n) : -1;
}

namespace {

QTreeWidgetItem *SiblingAt(const QTreeWidgetItem *node, int offset) {
    const int i = IndexOf(node);
    // From here on the node has a parent or a tree, so tree can be used below whenever parent is
    // null.
    if (i < 0) return nullptr;
    QTreeWidgetItem *parent = node->parent();
    QTreeWidget *tree = node->treeWidget();
    const int at = i + offset;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    if (at < 0 || at >= count) return nullptr;
    return parent ? parent->child(at) : tree->topLevelItem(at);
}

} // namespace

QTreeWidgetItem *PrevSibling(const QTreeWidgetItem *node) {
    return SiblingAt(node, -1);
}

QTreeWidgetItem *NextSibling(const QTreeWidgetItem *node) {
    return SiblingAt(node, 1);
}

void InsertNode(QTreeWidget *tree, QTreeWidgetItem *parent, int index, QTreeWidgetItem *node) {
    if (parent)
        parent->insertChild(index, node);
    else
        tree->insertTopLevelItem(index, node);
}

bool IsAncestor(const QTreeWidgetItem *ancestor, const QTreeWidgetItem *item) {
    for (const QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

TBeginUpdate_TreeNodes::TBeginUpdate_TreeNodes(QTreeWidget *tree)
    : tree_(tree), wasEnabled_(tree->updatesEnabled()) {
    tree_->setUpdatesEnabled(false);
}

TBeginUpdate_TreeNodes::~TBeginUpdate_TreeNodes() {
    // With nested guards the inner one found updates already off and leaves them off; the
    // outermost turns them on again. The tree must outlive the guard.
    if (wasEnabled_) tree_->setUpdatesEnabled(true);
}
