// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The outline's nodes: each tree node carries the name, title and attr word of
// the container folder it shows, and works out its picture from where it
// stands in the tree whenever the tree asks. A branch's nodes are made only
// when it is shown or walked: a node whose subitems are not loaded yet has
// none in the tree, so whoever walks below a node loads them first
// (FillChildren).
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <cstdint>

#include "qbx.h"

class QTreeWidget;
class TQBX_DllWrapper;

// Folder attr bit of an entry in the recycle bin.
constexpr int32_t kRemovedAttr = 4;
// The outline root inside the container.
inline const QString kOutlineRoot = QStringLiteral("\\Organizer\\data\\");
// The note of an item.
inline const QString kNoteFileName = QStringLiteral("_~_~_notes.rtf");
// What an empty title shows.
inline const QString kNewItemCaption = QStringLiteral("new item");

struct TNodeData {
    QString Name; // folder name in the container (the path component)
    QString Hint; // folder hint: the title
    int32_t Attr = 0;

    bool Removed() const { return (Attr & kRemovedAttr) != 0; }
};

// The children of one folder as one enumeration found them.
struct TFindEntries {
    QStringList FileNames;
    QList<QByteArray> FileBytes; // the names as stored, parallel to FileNames
    QList<int32_t> FileAttrs;    // parallel to FileNames
    QStringList FolderNames;
    QList<int32_t> FolderAttrs; // parallel to FolderNames
    int32_t AttrMask = -5;
    QStringList FileHints;
    QStringList FolderHints;
    uint32_t Kinds = 3; // 1 files, 2 folders
};

enum : uint32_t { kCollectFiles = 1, kCollectFolders = 2, kCollectBoth = 3 };

// A node of the outline tree; it owns its data.
class TOutlineNode : public QTreeWidgetItem {
  public:
    enum { Type = QTreeWidgetItem::UserType + 1 };
    explicit TOutlineNode(TNodeData data) : QTreeWidgetItem(Type), Data(std::move(data)) {}

    TNodeData Data;
    // Its subitems are nodes of the tree (false: not loaded yet).
    bool Filled = false;

    // The picture follows the node's place at once: top-level, with
    // subitems, or a leaf; the selected picture when it is selected. The
    // caption comes from the data as the tree shows it (title or folder
    // name), so a node keeps no copy of it.
    QVariant data(int column, int role) const override;
    // A caption set is not kept: the node's views are told to show it anew.
    void setData(int column, int role, const QVariant &value) override;

    // The image indexes of the node: normal and selected.
    int ImageIndex() const;
    int SelectedIndex() const { return ImageIndex() + 1; }
};

// The node's data; null for a null or foreign item.
TNodeData *NodeDataOf(QTreeWidgetItem *item);
const TNodeData *NodeDataOf(const QTreeWidgetItem *item);

// Loads the subitems of a node not loaded yet through the tree's owner; does
// nothing for a loaded or foreign node. Call it before walking a node's children.
void FillChildren(QTreeWidgetItem *node);
// Whether the node's subitems are nodes of the tree.
bool ChildrenFilled(const QTreeWidgetItem *node);
// node's folder was just entered (its password given, if it has one): an
// encrypted branch, which lists nothing while it is locked, shows its
// subitems now when it was loaded before without any.
void ShowOpenedBranch(TQBX_DllWrapper &dll, QTreeWidgetItem *node, QBX_ENTRY folder);

// The item folder path of node in the container (the outline root for null).
QString ItemPathOf(const QTreeWidgetItem *node);

// The caption of a node: the title ("new item" when empty), or with
// showQbxPath the folder name.
QString NodeCaption(const TNodeData &data, bool showQbxPath);

// The pictures of the outline, by image index 0..5; empty icons while the
// tree's icons are switched off.
class TOutlineImages {
  public:
    static void SetEnabled(QTreeWidget *tree, bool enabled);
    static bool Enabled(const QTreeWidget *tree);
    static QIcon Icon(int index);
};

// Where a node stands among its siblings (-1 outside a tree), and its
// neighbours there; null when there is none.
int IndexOf(const QTreeWidgetItem *node);
QTreeWidgetItem *PrevSibling(const QTreeWidgetItem *node);
QTreeWidgetItem *NextSibling(const QTreeWidgetItem *node);
// Puts node at index among parent's children (the top level for none).
void InsertNode(QTreeWidget *tree, QTreeWidgetItem *parent, int index, QTreeWidgetItem *node);
// ancestor lies above item (item itself does not count).
bool IsAncestor(const QTreeWidgetItem *ancestor, const QTreeWidgetItem *item);

// Holds the tree's repaint back for the length of a bulk change.
class TBeginUpdate_TreeNodes {
  public:
    explicit TBeginUpdate_TreeNodes(QTreeWidget *tree);
    ~TBeginUpdate_TreeNodes();
    TBeginUpdate_TreeNodes(const TBeginUpdate_TreeNodes &) = delete;
    TBeginUpdate_TreeNodes &operator=(const TBeginUpdate_TreeNodes &) = delete;

  private:
    QTreeWidget *tree_;
    bool wasEnabled_;
};
