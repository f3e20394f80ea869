// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TTransferController: importing branches from outside (documents, folders,
// drive listings, bookmark folders and bookmark files) and exporting them
// (documents, text, HTML). The long ones show the file and the count on the
// hint line, keep the window painted and stop on Esc; a failure names the
// entry it stopped at and says that what was copied before it stays.
#pragma once

#include <QString>

#include <functional>

#include "feature_controller.h"
#include "qbx.h"

class QTextDocument;
class TBranchCopy;
class TFolderImport;

// What the transfer commands need of the window beyond TWindowHost.
class TTransferHost {
  public:
    virtual ~TTransferHost() = default;
    // The item folder path of the first top-level item; empty for an empty outline.
    virtual QString FirstItemPath() = 0;
    // A free item folder path below parentPath (without a trailing backslash).
    virtual QString NewItemFolderPath(const QString &parentPath) = 0;
    // Reads the children of the item at itemPath again (the outline root:
    // the whole outline), keeping it expanded when it was.
    virtual void ReloadItemChildren(const QString &itemPath) = 0;
};

class TTransferController : public TFeatureController {
    Q_OBJECT
  public:
    TTransferController(TWindowHost &host, TTransferHost &transferHost, QObject *parent = nullptr);

    void Menu_ImportTreeBranchClick();
    void Menu_ExportTreeBranchClick();
    void Menu_ImportFromWinFolderClick();
    void Menu_ImportCDROMIndexesClick();
    void Menu_ImportBookmarksIEClick();
    void Menu_ImportBookmarksFileClick();
    void Menu_ExportToTextClick();
    void Menu_ExportToHTMLClick();

    // The names of the two HTML templates beside the program.
    static const QString PageTemplate;
    static const QString NoteTemplate;

  private:
    void RefreshOutline(const QString &itemPath);
    // The title of a bookmarks import's item: the source's name and today's date.
    static QString ImportTitle(const QString &source);
    void DeclareCommands();
    int CopyFlags() const;
    // The selected item, else the first one; empty when there is none.
    QString ExportItemPath();
    // The folder a new import goes under: the selected item or the outline
    // root, made when missing. Raises the library's error.
    QString ImportParentPath();
    // A new subitem of parentPath titled title; its path, or empty when no
    // name is free (said). Raises the library's error.
    QString NewImportItem(const QString &parentPath, const QString &title);
    using TRunCall =
        std::function<int32_t(QBX_DOC, const QString &, qint64, const std::function<int32_t()> &)>;
    // Runs a big file's library call behind the progress dialog that stops it.
    TRunCall LongRunner();
    // Polled by long work: paints the window now and then and asks about Esc.
    bool AbortRequested(const QString &question);
    void ShowProgress(const QString &verb, const QString &what, int count);
    void ReportCopyFailure(const TBranchCopy &copy, const QString &what);
    void ReportImportFailure(const TFolderImport &import);
    void RunFolderImport(TFolderImport &import, const QString &dir, const QString &itemPath,
                         bool bodies);
    // The pre-order walk of an export, the document held meanwhile: calls
    // visit(title, note) for each item with a non-empty note that reads;
    // false when it failed (already shown).
    bool WalkNotes(const QString &itemPath,
                   const std::function<void(const QString &, const QTextDocument &)> &visit);
    void WriteExportFile(const QString &path, const QByteArray &bytes);

    TTransferHost &transferHost_;
    int branchCounter_ = 0, textCounter_ = 0, webCounter_ = 0;
    int importFilterIndex_ = 1;
    qint64 lastPaint_ = 0;
};
