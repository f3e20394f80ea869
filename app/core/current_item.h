// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TCurrentItem: the outline's selected item as every feature sees it, without
// widgets. The outline publishes the selection; the other features read the
// item's path here and learn of a new selection from Changed.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class TDocumentSession;

class TCurrentItem : public QObject {
    Q_OBJECT
  public:
    explicit TCurrentItem(TDocumentSession &session, QObject *parent = nullptr);

    // The item folder path of the selected item; empty when no item is
    // selected or no document is open. Asked of the outline each time, so a
    // moved item answers with its new path.
    QString Path() const;
    bool Selected() const { return !Path().isEmpty(); }

    // Whether the editor takes typing: an item of a document that nothing
    // blocks is selected, and no long work holds the note.
    bool EditorMayType() const;
    // Long work (a search) holds the note read-only while it runs.
    void HoldEditing(bool hold);

    // The outline: where the selection's path comes from, and that it changed.
    void SetSource(std::function<QString()> selectedPath);
    void Publish();
    // Something besides the selection changed whether the editor may type
    // (a lock, a document opened or closed).
    void EditRuleMayHaveChanged() { emit EditRuleChanged(); }

  signals:
    // A new item is selected (path empty: none).
    void Changed(const QString &path);
    void EditRuleChanged();

  private:
    TDocumentSession &session_;
    std::function<QString()> source_;
    bool held_ = false;
};
