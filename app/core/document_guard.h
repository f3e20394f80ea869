// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TDocumentGuard: what keeps the user's work when the document's file is not
// what the program left: the recovery question after a run that did not close
// properly, and the check before a save that the path still names the file
// the program last wrote (a sync tool may have replaced it, another program
// changed it, the user deleted it). No widget of its own; the window calls it.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class TRecoveryJournal;
class TWindowHost;

class TDocumentGuard {
  public:
    TDocumentGuard(TWindowHost &host, TRecoveryJournal &journal);

    // Opens the document at path in place of the open one, whose changes are
    // dropped (they were saved elsewhere, or the user let them go).
    // (By value: the path may be the open document's own, which closes first.)
    std::function<void(QString path)> SwitchTo;
    // The editor's unstored text of the current item, as it would be stored,
    // and the item's file it goes to; false when there is none.
    std::function<bool(QString &fileName, QByteArray &bytes)> UnstoredNote;

    // Offers what an earlier run that did not close properly left of the
    // document just opened at path, and replays it as unsaved changes.
    void OfferRecovery(const QString &path);
    // Before a save: the document's path still names the file the program
    // opened, unchanged since it last wrote it. Otherwise nothing is written
    // into the old file or over the new one: the user's version goes to a
    // copy (beside it, or where the user says when the file is gone), or the
    // changed document is reloaded. True when the save may go on; saved is
    // set when the user's version was saved elsewhere.
    bool CheckDocumentFile(bool &saved);
    // The window was activated: a document changed on disk while it has no
    // unsaved changes is offered for reloading, once per change.
    void CheckChangedOnActivation();

  private:
    // The whole open document, the editor's unstored text included, written
    // as a new document at target (which must not exist). False with a message.
    bool WriteWholeCopy(const QString &target);

    TWindowHost &host_;
    TRecoveryJournal &journal_;
    QByteArray declinedState_; // the state of a changed file the user chose not to reload
};
