// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The title bar of a pane: its caption on the left and its buttons
// right-aligned in groups.
#pragma once

#include <QString>

#include <initializer_list>

class QAction;
class QLabel;
class QWidget;

struct TitleItem {
    QAction *Action = nullptr;
    int Gap = 0; // without an action: a gap in pixels between groups
};

QWidget *TitleBar(QWidget *parent, const QString &caption, QLabel *&label,
                  std::initializer_list<TitleItem> items);
