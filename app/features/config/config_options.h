// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// TConfigOptions: every user option of the program in one record, with its
// built-in defaults, read from and written to the configuration file.
//
// Members are grouped by the file's sections and carry the file's key names
// (Break stands for the key "break", a C++ keyword).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "find_options.h"
#include "reopen_list.h"

class TMySettings;

// A colour as stored: 00BBGGRR, or a system colour code with the top bit set.
using TColorRef = quint32;
constexpr TColorRef SysColorFlag = 0x80000000u;
constexpr TColorRef clSysWindow = 0x80000005u; // the system's window background

struct TBandOptions {
    bool visible = true;
    bool Break = false; // the band starts a new row
    int index = 0;
    int left = 9;
    TColorRef bkColor = clSysWindow; // stored for the path bar only
    bool operator==(const TBandOptions &) const = default;
};

class TConfigOptions {
  public:
    TConfigOptions();

    struct SMainForm {
        int left = -1, top = -1, width = -1, height = -1;
        int state = 2; // 0 normal, 2 maximized; 1 (minimized) is never applied
        int StartCount = 0; // program starts so far; the first-start question depends on it
        bool operator==(const SMainForm &) const = default;
    } MainForm;

    TBandOptions MainMenuBar{true, false, 0, 9, clSysWindow};
    TBandOptions MainToolBar{true, false, 1, 9, clSysWindow};
    TBandOptions QbxPathBar{false, true, 2, 9, clSysWindow};

    struct SErrMsgBox {
        bool details = false;
        bool operator==(const SErrMsgBox &) const = default;
    } ErrMsgBox;

    struct SPromptLine {
        TColorRef txtColor = 0x80;
        bool ProgressDetails = true;
        bool ShowFilesProgress = false;
        bool operator==(const SPromptLine &) const = default;
    } PromptLine;

    struct SBtnGlyph {
        bool UserDefined = true;
        QString path = QStringLiteral(".\\glyphs\\");
        bool operator==(const SBtnGlyph &) const = default;
    } BtnGlyph;

    struct STreeView {
        bool visible = true;
        int width = -1;
        bool ShowQbxPath = false;
        bool ShowLines = true;
        bool HotTrack = false;
        bool ToolTips = true;
        bool AutoExpand = false;
        bool RowSelect = false;
        bool icons = true;
        TColorRef bkColor = clSysWindow;
        bool AutoEditing = true;
        bool DragExpand = true;
        int ExpandDelay = 1500;
        bool DragScrollX = false;
        bool DragScrollY = true;
        int ScrollMargin = 20;
        int ScrollInterval = 150;
        bool operator==(const STreeView &) const = default;
    } TreeView;

    struct SEditor {
        QString DefFontName = QStringLiteral("Verdana");
        int DefFontSize = 9;
        bool DefFontBold = false;
        bool DefFontUnderline = false;
        TColorRef DefFontColor = 0x8000;
        bool URLDetect = true;
        bool URLClickMenu = true;
        bool AllowInplace = true;
        bool AllowObjects = true;
        int ImeMode = 3; // 0..11
        QString ImeName;
        bool PlainText = false;
        int UndoLimit = 100;
        bool WantReturns = true;
        bool WantTabs = false;
        bool WordSelection = false;
        bool WordWrap = true;
        TColorRef bkColor = clSysWindow;
        bool operator==(const SEditor &) const = default;
    } editor;

    struct SListView {
        bool visible = true;
        int height = -1;
        int ViewStyle = 3; // 0 icons, 1 small icons, 2 list, 3 details
        QList<int> ColumnIDs;
        bool GridLines = false;
        bool HotTrack = false;
        bool RowSelect = false;
        bool AutoHide = true;
        TColorRef bkColor = clSysWindow;
        bool ShowNoteFile = false;
        bool MatchesOnly = true;
        bool operator==(const SListView &) const = default;
    } ListView;

    struct SFoundList {
        TColorRef bkColor = clSysWindow;
        bool operator==(const SFoundList &) const = default;
    } FoundList;

    struct SFileIcon {
        bool visible = true;
        quint32 MaxSize = 0x300000;
        bool operator==(const SFileIcon &) const = default;
    } FileIcon;

    TReopenList reopen;

    struct SCopyMove {
        bool RemovedFiles = false;
        bool RemovedFolders = false;
        bool operator==(const SCopyMove &) const = default;
    } CopyMove;

    TFindOptions FindOptions;

    struct SDataSafe {
        bool ForceFlush = true;
        bool BackupOnOpen = true;
        bool BackupOnOptimize = true;
        bool PurgeOnSave = false;
        bool DisplayRemoved = false;
        bool FastMirror = true;
        bool IntegrityCheck = true;
        bool AutoSave = false;
        // The editor's unsaved text and the document's unsaved changes are
        // journalled in a private folder, for recovery after a crash.
        bool KeepRecovery = true;
        double IntervalAutoSave = 15.0; // minutes
        bool operator==(const SDataSafe &) const = default;
    } DataSafe;

    // The last folder or file of each file dialog.
    struct SPathHistory {
        QString AppFile = DefaultPath(), TxtFile = DefaultPath(), MapDir = DefaultPath(),
                Branch = DefaultPath(), FileLink = DefaultPath(), FolderLink = DefaultPath(),
                AddAttachment = DefaultPath(), ExportAttachment = DefaultPath();
        bool operator==(const SPathHistory &) const = default;
    } PathHistory;

    struct STreeImport {
        QString FileWildcard = QStringLiteral("*.*"), FolderWildcard = QStringLiteral("*.*"),
                CDFileWildcard = QStringLiteral("*.*"), CDFolderWildcard = QStringLiteral("*.*");
        bool operator==(const STreeImport &) const = default;
    } TreeImport;

    struct SBrowseInplace {
        bool offline = false;
        bool silent = true;
        QStringList DefWebFileMatches;
        QString DefWebPage = QStringLiteral("defpage.html");
        bool AlbumFrame = true;
        QString DefAlbumFrame = QStringLiteral("albumframe.html");
        bool operator==(const SBrowseInplace &) const = default;
    } BrowseInplace;

    struct SShortcuts {
        bool enabled = true;
        bool operator==(const SShortcuts &) const = default;
    } shortcuts;

    bool operator==(const TConfigOptions &) const = default;

    // Reads the file into the record; keys missing from it keep their values
    // (but see the reopen list, the find history and flags, and the paths).
    // False when the path is empty, the file cannot be read or anything fails.
    bool LoadConfig(const QString &path);
    // Writes every key into the file, keeping its other lines. A file that
    // exists but cannot be read is left alone (false). Creates the folder.
    bool SaveConfig(const QString &path) const;

    // The same, on settings already in memory.
    void ReadFrom(const TMySettings &settings);
    void WriteTo(TMySettings &settings) const;

    // Milliseconds between automatic saves, 0 when auto-saving is off.
    int AutoSaveIntervalMs() const;
    // Collects the window placement before a save: while maximized only the
    // state is stored, so the normal bounds from before stay in the file.
    void StoreWindowPlacement(int state, int left, int top, int width, int height);

    static QString DefaultPath() { return QStringLiteral(".\\"); }
};
