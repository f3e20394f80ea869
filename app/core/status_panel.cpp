// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "status_panel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>

#include "app_icons.h"

// Status bar labels that turn mouse events into a signal or a popup menu; the state panel adds a
// layout with an image place and a caption. Texts are shown as plain text, so markup characters in
// them appear literally.
TStatusPanel::TStatusPanel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void TStatusPanel::mouseDoubleClickEvent(QMouseEvent *event) {
    emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

void TStatusPanel::contextMenuEvent(QContextMenuEvent *event) {
    // Without a menu the event goes on to QLabel's own handling.
    if (menu_) {
        menu_->popup(event->globalPos());
        event->accept();
        return;
    }
    QLabel::contextMenuEvent(event);
}

TStatePanel::TStatePanel(QWidget *parent) : TStatusPanel(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    auto image = [this](AppIcons::TStateImage kind) {
        auto *l = new QLabel(this);
        l->setPixmap(AppIcons::StateImage(kind));
        l->setFixedSize(16, 16);
        // All images start hidden; whoever shows one must hide the others, as they overlap.
        l->hide();
        return l;
    };
    Image_PencilHead = image(AppIcons::TStateImage::PencilHead);
    Image_ReadOnlyFlag = image(AppIcons::TStateImage::ReadOnlyFlag);
    Image_Locked = image(AppIcons::TStateImage::Locked);
    // The three images share one place; at most one is shown.
    auto *stack = new QWidget(this);
    // The fixed size keeps the caption in place whichever image is shown, or none.
    stack->setFixedSize(16, 16);
    for (QLabel *l : {Image_PencilHead, Image_ReadOnlyFlag, Image_Locked}) {
        l->setParent(stack);
        l->move(0, 0);
    }
    layout->addWidget(stack);
    Label_State = new QLabel(this);
    Label_State->setTextFormat(Qt::PlainText);
    layout->addWidget(Label_State, 1);
}
