// STAND-IN, TO BE REPLACED AT THE MERGE with app/features/config (branch
// "config"): config_options.h, config_commands.h and config_colors.h declare
// the same names. This file holds only the part of the record the window frame
// and start-up use, and a minimal key file so that the program keeps its
// layout between runs. At the merge: delete config_stub.h/.cpp, include the
// three headers instead, link qm_config_ui, and add MainForm.StartCount to the
// record (see the member below).
#pragma once

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <QtGlobal>

using TColorRef = quint32;
constexpr TColorRef SysColorFlag = 0x80000000u;
constexpr TColorRef clSysWindow = 0x80000005u;

struct TBandOptions {
    bool visible = true;
    bool Break = false;
    int index = 0;
    int left = 9;
    TColorRef bkColor = clSysWindow;
};

struct TReopenEntry {
    QString DocPath;
    QString ItemPath;
    bool ReadOnly = false;
};

class TReopenList {
  public:
    int CountMax = 16;
    bool LoadLast = true;
    bool LocateLast = true;

    void AddReopen(const QString &docPath, const QString &itemPath, bool readOnly,
                   bool atFront = true);
    QString GetReopenFolder(const QString &docPath) const;
    void Clear() { entries_.clear(); }
    int Count() const { return int(entries_.size()); }
    const TReopenEntry &At(int index) const { return entries_.at(index); }

  private:
    QList<TReopenEntry> entries_;
};

class TConfigOptions {
  public:
    struct SMainForm {
        int left = -1, top = -1, width = -1, height = -1;
        int state = 2;
        // Program starts so far; the first-start question depends on it.
        // Key "MainForm.StartCount" (int, default 0) - not yet in the real record.
        int StartCount = 0;
    } MainForm;

    TBandOptions MainMenuBar{true, false, 0, 9, clSysWindow};
    TBandOptions MainToolBar{true, false, 1, 9, clSysWindow};
    TBandOptions QbxPathBar{false, true, 2, 9, clSysWindow};

    struct SErrMsgBox {
        bool details = false;
    } ErrMsgBox;

    struct SPromptLine {
        TColorRef txtColor = 0x80;
    } PromptLine;

    struct SBtnGlyph {
        bool UserDefined = true;
        QString path = QStringLiteral(".\\glyphs\\");
    } BtnGlyph;

    struct STreeView {
        bool visible = true;
        int width = -1;
        bool ShowQbxPath = false;
    } TreeView;

    struct SListView {
        bool visible = true;
        int height = -1;
        int ViewStyle = 3;
    } ListView;

    TReopenList reopen;

    struct SDataSafe {
        bool IntegrityCheck = true;
    } DataSafe;

    bool LoadConfig(const QString &path);
    bool SaveConfig(const QString &path) const;
    void StoreWindowPlacement(int state, int left, int top, int width, int height);
};

QColor ColorFromRef(TColorRef value, const QPalette &palette);

inline constexpr char ConfigFileName[] = "Quillmark.ini";
QString ConfigFilePath(const QString &programDir);

inline const char *const TextFailsToLoad = "Fails to load configuration.";
inline const char *const TextFailsToSave = "Fails to save configuration.";
inline const char *const TextSavingConfig = "Saving config ...";
inline const char *const TextLoadingConfig = "Loading config ...";
inline const char *const TextLocateLastPath = "Locate last path ...";

class TConfigHost {
  public:
    virtual ~TConfigHost() = default;
    virtual void ShowPrompt(const QString &text) = 0;
    virtual void ShowError(const QString &text) = 0;
    virtual void CollectPlacement(TConfigOptions &options) = 0;
    virtual void ApplyOptions(const TConfigOptions &options) = 0;
    virtual QString SelectedItemPath() = 0;
    virtual void RebuildOutline() = 0;
    virtual void LocatePath(const QString &itemPath) = 0;
};

bool LoadConfigAtStartup(TConfigOptions &options, const QString &path, TConfigHost &host);
bool SaveConfiguration(TConfigOptions &options, const QString &path, TConfigHost &host);
bool ReloadConfiguration(TConfigOptions &options, const QString &path, TConfigHost &host);
