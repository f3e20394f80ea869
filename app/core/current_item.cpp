// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "current_item.h"

#include "document_session.h"

// Answers from the outline's callback on each call and stores no path, so Changed carries whatever
// Path() gives at the moment of Publish.
TCurrentItem::TCurrentItem(TDocumentSession &session, QObject *parent)
    : QObject(parent), session_(session) {}

QString TCurrentItem::Path() const {
    return session_.IsOpen() && source_ ? source_() : QString();
}

bool TCurrentItem::EditorMayType() const {
    return !held_ && !session_.EditBlocked() && Selected();
}

void TCurrentItem::HoldEditing(bool hold) {
    // A flag, not a count: the first release ends the hold, however many callers asked for it.
    held_ = hold;
    emit EditRuleChanged();
}

void TCurrentItem::SetSource(std::function<QString()> selectedPath) {
    source_ = std::move(selectedPath);
}

void TCurrentItem::Publish() {
    emit Changed(Path());
}
