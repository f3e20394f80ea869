// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TProtectionController: protecting and maintaining the document as a whole:
// saving a copy, the document and branch passwords, the lock, compression,
// properties, emptying the recycle bin and optimizing the file.
#pragma once

#include <QString>

#include "feature_controller.h"

class TSecret;

// What the protection commands need of the window beyond TWindowHost.
class TProtectionHost {
  public:
    virtual ~TProtectionHost() = default;
    // The window's save (the note, optionally the purge, the file, the flush);
    // forcePurge empties the recycle bin whatever the options say.
    virtual bool SaveDocument(bool forcePurge) = 0;
    // The backup beside the document; false when it failed (already shown).
    virtual bool BackupDocument() = 0;
    // The number of nodes in the outline tree.
    virtual int OutlineItemCount() = 0;
    // The document's file is still the one the program last wrote; when it
    // is not, the window has asked what to do about it and false comes back.
    virtual bool DocumentFileUnchanged() = 0;
};

class TProtectionController : public TFeatureController {
    Q_OBJECT
  public:
    TProtectionController(TWindowHost &host, TProtectionHost &protectionHost,
                          QObject *parent = nullptr);

    void Menu_SaveMirrorClick();
    void Menu_OptimizeForSizeClick();
    void Menu_EmptyRecycleBinClick();
    void Menu_DocPropertyClick();
    void Menu_DocPasswdClick();
    void Menu_NodePasswdClick();
    void Menu_LockFileClick();
    void Menu_UnlockFileClick();
    void Menu_DocPackOptionsClick();

  signals:
    // The document was locked or unlocked: the editor follows EditBlocked.
    void EditStateChanged();

  private:
    void DeclareCommands();
    // Runs the set-password dialog; true with the password when OK was pressed.
    bool AskNewPassword(const QString &object, bool passwordSet, const QString &caption,
                        TSecret &password);
    // Asks the password of every locked encrypted branch (with binOnly, of
    // those in the recycle bin, so that emptying it deletes them); false when
    // one was not given (shown).
    bool EnterLockedBranches(bool binOnly);
    // The slow copy: the outline into a new document at path.
    void CopyOutline(const QString &path);
    void ShowOptimizeProgress(int total, int moved, int index);
    static void OptimizeProgress(int32_t total, int32_t moved, int32_t index, intptr_t user,
                                 uint8_t *stop);

    TProtectionHost &protectionHost_;
    int mirrorCounter_ = 0; // suggested names of copies
};
