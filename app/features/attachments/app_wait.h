// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a file with its associated program and waiting for it: the
// launcher that finds the program (the MIME type's desktop entry), and
// TAppWait with its listening dialog TDlgBox_WaitApp.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class TPromptService;

struct TLaunchCommand {
    QString Program; // empty: no program could be found
    QStringList Arguments;
};

class TProgramLauncher {
  public:
    // The program that opens file; the default looks up the desktop entry.
    std::function<TLaunchCommand(const QString &file)> Resolve;
    TLaunchCommand Command(const QString &file) const;

    // The default application of the file's MIME type (or of a type it
    // inherits from) from the XDG mimeapps lists and desktop entries, with
    // its Exec line's field codes filled with file. Empty when none.
    static TLaunchCommand DesktopEntryCommand(const QString &file);
    // The words of a desktop entry's Exec value, its quoting undone.
    static QStringList SplitExec(const QString &exec);
};

// The modeless listening dialog; the main window takes no input while it shows.
class TDlgBox_WaitApp : public QDialog {
    Q_OBJECT
  public:
    explicit TDlgBox_WaitApp(QWidget *owner, TPromptService &prompt);
    // Stop was asked and confirmed.
    bool Stop = false;
    // The user said the outside program is finished with the files.
    bool Done = false;
    // The program could not be waited for: the user ends the wait.
    void SwitchToUserWait();
    void reject() override; // Cancel and the window's close box

  signals:
    void Finished();

  private:
    TPromptService &prompt_;
    QLabel *Label_Busy = nullptr;
    QLabel *Label_Advice = nullptr;
    QPushButton *Btn_Done = nullptr;
};

// From the launch of the outside program to the end of the re-import: shows
// the dialog and blocks the main window's input; destroying it closes the
// dialog and brings the window back to the top.
class TAppWait {
  public:
    enum TResult { EndedByItself, Stopped, NotStarted };
    TAppWait(QWidget *owner, TPromptService &prompt);
    ~TAppWait();
    TAppWait(const TAppWait &) = delete;
    TAppWait &operator=(const TAppWait &) = delete;

    // Runs command and waits until it ends by itself (then EndedByItself),
    // or until the user stops listening. A program that ends before handOffMs
    // passed handed the file on, and one that cannot be started from the
    // command (no program found) is opened with xdg-open: in both cases the
    // user says when the outside program is done (EndedByItself) or stops.
    TResult Run(const TLaunchCommand &command, const QString &file, int handOffMs);
    TDlgBox_WaitApp *Dialog() const { return dialog_; }

  private:
    QWidget *owner_;
    TDlgBox_WaitApp *dialog_;
};
