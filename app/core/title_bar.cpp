// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "title_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

// Builds a raised bar whose caption takes all spare width, which pushes the buttons to the right
// edge in the order of items. The caption label is handed back through label, and parent owns the
// bar.
QWidget *TitleBar(QWidget *parent, const QString &caption, QLabel *&label,
                  std::initializer_list<TitleItem> items) {
    auto *bar = new QFrame(parent);
    // The pane may be narrower than its buttons; they are clipped, not the pane widened.
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 1, 2, 1);
    layout->setSpacing(0);
    label = new QLabel(caption, bar);
    // Lets the caption shrink below its text's width, so the buttons keep their room longer.
    label->setMinimumWidth(1);
    layout->addWidget(label, 1);
    for (const TitleItem &item : items) {
        if (!item.Action) {
            layout->addSpacing(item.Gap);
            continue;
        }
        auto *b = new QToolButton(bar);
        // The button takes its icon, tooltip and enabled state from the action and follows later
        // changes.
        b->setDefaultAction(item.Action);
        b->setAutoRaise(true);
        b->setIconSize(QSize(14, 14));
        b->setFixedSize(18, 18);
        layout->addWidget(b);
    }
    return bar;
}
