// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up after the library is bound, the command line, the library error
// display, the application's exception display, the example document and
// shutdown.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QToolBar>

#include <typeinfo>

#include "app_exception.h"
#include "app_paths.h"
#include "attachments_controller.h"
#include "command_line.h"
#include "editor_controller.h"
#include "file_stream.h"
#include "frame_logic.h"
#include "main_form.h"
#include "my_exception.h"
#include "my_tree_view.h"

namespace {

const char *const kFirstStartQuestion =
    "This is the first time you use Quillmark.\n\nWould you like to view the example document?";
const char *const kClosingProblem = "Some problems occurred while closing. I appreciate your "
                                    "reporting this message and how to recur.Thanks !";

} // namespace

void TMainForm::InitWindow() {
    // Handlers: the hint handler is event(StatusTip), the exception handler is
    // Guarded/ApplicationException; the idle pass runs whenever the event loop
    // is about to wait, that is when the queue is empty.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TMainForm::IdleUpdate);
    qApp->installEventFilter(this);
    // Copies a killed or crashed run handed to other programs go now.
    AppPaths::RemoveStaleTempDirs();

    Panel_EditorArea->setVisible(true);
    setWindowTitle(QStringLiteral("Quillmark"));
    editor_->ApplyEditRule();
    editor_->FillFontLists();

    LoadConfigAtStartup(ConfigOptions, ConfigPath_, *this);
    editor_->ShowPlaceholder();
    if (ConfigOptions.BtnGlyph.UserDefined) LoadToolbarGlyphs();
    BuildTrayIcon();

    // What the hint line shows over the three views.
    const QString product = FrameLogic::IdleHintText();
    outline_->Tree()->setStatusTip(product);
    editor_->Editor()->setStatusTip(product);
    attachments_->List()->setStatusTip(product);

    ++ConfigOptions.MainForm.StartCount;
}

void TMainForm::ProcessCommandLine() {
    TCommandLine cl = TCommandLine::Parse(Arguments_);
    if (wasMaximized_)
        showMaximized();
    else
        show();

    Guarded([&] {
        if (cl.Arguments.isEmpty()) {
            if (ConfigOptions.MainForm.StartCount > 1) {
                if (ConfigOptions.reopen.LoadLast && ConfigOptions.reopen.Count() > 0) {
                    repaint();
                    TReopenEntry last = ConfigOptions.reopen.At(0);
                    OpenAndLocate(last.DocPath, last.ReadOnly);
                }
            } else if (Prompt().AskYes(QString::fromLatin1(kFirstStartQuestion))) {
                Menu_LoadExampleClick();
            }
            return;
        }
        QString path = cl.DocumentPath();
        if (path.isEmpty()) return;
        OpenAndLocate(path, cl.ReadOnly);
    });
}

void TMainForm::ShowLibraryError() {
    // The display of a raised record, so both ways look the same.
    const TLibraryError e = QBX_Dll->LastError();
    Guarded([&] { RaiseLibraryError(e); });
}

void TMainForm::ApplicationException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ESilentAbort &) {
        // A cancelled password prompt, or no record: the user knows.
    } catch (const ELibraryError &e) {
        Prompt().ShowErrorDialog(e.Record(), ConfigOptions.ErrMsgBox.details);
    } catch (const EMyLocaleException &e) {
        // Only the record class itself gets the plain box, not a class derived from it.
        if (typeid(e) == typeid(EMyLocaleException))
            Prompt().Message(QString::fromUtf8(e.Message()), TMsgIcon::Error);
        else
            Prompt().ShowExceptionBox(QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        Prompt().ShowExceptionBox(QString::fromUtf8(e.what()));
    } catch (...) {
        Prompt().ShowExceptionBox(QStringLiteral("Unknown exception."));
    }
}

void TMainForm::Menu_LoadExampleClick() {
    QString path = AppPaths::FindProgramFile(ProgramDir_, QStringLiteral("example.qmf"));
    if (path.isEmpty()) {
        Prompt().Message(QStringLiteral("The example document file missing."),
                         TMsgIcon::Information);
        return;
    }
    OpenAndLocate(path, true);
}

void TMainForm::Menu_ExitClick() {
    close();
}

void TMainForm::BringToFront() {
    if (!isVisible()) show();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

bool TMainForm::AskPassword(const QString &object, QString &password) {
    return Prompt().AskPassword(QStringLiteral("Enter your password"), QString(), object, password);
}

void TMainForm::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    try {
        CloseDocument(false);
        SaveConfiguration(ConfigOptions, ConfigPath_, *this);
        TempFiles.clear(); // each entry removes its file
        delete TrayIcon;   // removes the icon from the notification area
        TrayIcon = nullptr;
    } catch (...) {
        Prompt().Message(QString::fromLatin1(kClosingProblem), TMsgIcon::Error);
    }
}
