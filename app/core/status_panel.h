// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A panel of the status bar: a label that reports double-clicks and pops a
// menu up on a right click.
#pragma once

#include <QLabel>

class QMenu;

class TStatusPanel : public QLabel {
    Q_OBJECT
  public:
    explicit TStatusPanel(QWidget *parent = nullptr);
    void SetContextMenu(QMenu *menu) { menu_ = menu; }

  signals:
    void doubleClicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    QMenu *menu_ = nullptr;
};

// The state panel: a caption with one of three images stacked at one place.
class TStatePanel : public TStatusPanel {
    Q_OBJECT
  public:
    explicit TStatePanel(QWidget *parent = nullptr);
    QLabel *Image_PencilHead;
    QLabel *Image_ReadOnlyFlag;
    QLabel *Image_Locked;
    QLabel *Label_State;
};
