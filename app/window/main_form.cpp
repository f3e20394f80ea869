// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_form.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "about_controller.h"
#include "app_paths.h"
#include "attachments_controller.h"
#include "browser_controller.h"
#include "document_guard.h"
#include "editor_controller.h"
#include "file_stream.h"
#include "find_controller.h"
#include "protection_controller.h"
#include "recovery_journal.h"
#include "transfer_controller.h"

namespace {
TMainForm *g_mainForm = nullptr;
}

TMainForm::TMainForm(TStartupOptions options) : QMainWindow(nullptr) {
    ProgramDir_ = options.ProgramDir.isEmpty() ? AppPaths::ProgramDir() : options.ProgramDir;
    ConfigPath_ = options.ConfigPath.isEmpty() ? ConfigFilePath(ProgramDir_) : options.ConfigPath;
    Prompt_ = options.Prompt ? options.Prompt : std::make_shared<TQtPromptService>();
    OpenUrl_ = options.OpenUrl;
    Arguments_ = options.Arguments;

    // The library, then the form's controls: a missing or old library ends
    // start-up here, before anything registers itself.
    QBX_Dll = std::make_unique<TQBX_DllWrapper>(options.LibraryPath);
    // Every changing call the program makes on the document is journalled.
    journal_ = new TRecoveryJournal(this);
    journal_->Attach(*QBX_Dll);
    session_ = new TDocumentSession(*QBX_Dll, this);
    current_ = new TCurrentItem(*session_, this);
    CreateControllers();
    BuildFrame();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillmark"));
    setWindowTitle(QStringLiteral("Quillmark"));
    QBX_Dll->CheckVersion();

    Prompt_->SetOwner(this);
    g_mainForm = this;
    QbxCallbacks::SetPasswordHost(this);
    InitWindow();
    ProcessCommandLine();
    started_ = true;
}

TMainForm::~TMainForm() {
    Shutdown();
    // Each registration is withdrawn only if it still names this window, so one made later by
    // another window stays.
    if (QbxCallbacks::PasswordHost() == this) QbxCallbacks::SetPasswordHost(nullptr);
    if (g_mainForm == this) g_mainForm = nullptr;
    if (Prompt_ && Prompt_->Owner() == this) Prompt_->SetOwner(nullptr);
}

TMainForm *TMainForm::Instance() {
    return g_mainForm;
}

void TMainForm::CreateControllers() {
    commands_ = std::make_unique<TCommandTable>(
        this, [this](const std::function<void()> &f) { Guarded(f); });
    outline_ = new TOutlineController(*this, *this, this);
    editor_ = new TEditorController(*this, this);
    attachments_ = new TAttachmentsController(*this, *this, this);
    find_ = new TFindController(*this, this);
    find_->SetFindHost(this);
    transfer_ = new TTransferController(*this, *this, this);
    browser_ = new TBrowserController(*this, *this, this);
    protection_ = new TProtectionController(*this, *this, this);
    about_ = new TAboutController(*this, this);
    controllers_ = {outline_,  editor_,  attachments_, find_,
                    transfer_, browser_, protection_,  about_};
    session_->PendingEdits = [this] { return editor_->IsModified(); };
    // The editor's unstored text, as it would be stored; a shortcut's
    // outside file is not the document's and is left out.
    journal_->NoteSource = [this] {
        TRecoveryJournal::TNoteText t;
        const QString item = current_->Path();
        if (item.isEmpty() || !editor_->IsModified() || !editor_->OutsideFileName().isEmpty())
            return t;
        t.ItemPath = item;
        t.FileName = editor_->ShownFileName();
        t.Step = editor_->StoredBytesInSteps();
        return t;
    };
    journal_->LibraryBusy = [this] { return session_->LibraryBusy; };
    guard_ = std::make_unique<TDocumentGuard>(*this, *journal_);
    guard_->SwitchTo = [this](QString path) { SwitchTo(std::move(path)); };
    guard_->UnstoredNote = [this](QString &fileName, QByteArray &bytes) {
        if (!editor_->IsModified() || !editor_->OutsideFileName().isEmpty()) return false;
        fileName = editor_->ShownFileName();
        bytes = editor_->StoredBytes();
        return true;
    };
}

std::vector<const TCommandTable *> TMainForm::CommandTables() const {
    std::vector<const TCommandTable *> tables{commands_.get()};
    for (const TFeatureController *c : controllers_)
        tables.push_back(&c->Commands());
    return tables;
}

// The first match wins, so an identity in the window's own table hides the same one in a
// controller, and earlier controllers hide later ones.
QAction *TMainForm::Command(const QString &id) const {
    for (const TCommandTable *t : CommandTables())
        if (QAction *a = t->Action(id)) return a;
    return nullptr;
}

QAction *TMainForm::Button(const QString &id) const {
    for (const TCommandTable *t : CommandTables())
        if (QAction *a = t->Button(id)) return a;
    return nullptr;
}

bool TMainForm::OutlineEmpty() const {
    return outline_->Tree()->topLevelItemCount() == 0;
}

bool TMainForm::OpenUrl(const QUrl &url) {
    if (OpenUrl_) return OpenUrl_(url);
    return QDesktopServices::openUrl(url);
}

void TMainForm::Guarded(const std::function<void()> &command) {
    try {
        command();
    } catch (...) {
        ApplicationException(std::current_exception());
    }
}

// The answer can be had once: the note is cleared even when another action asks. After the
// shortcut of A, asking for B gives false, and asking for A then gives false too.
bool TMainForm::TriggeredByKey(QAction *action) {
    const bool byKey = action && keyTriggered_ == action;
    keyTriggered_ = nullptr;
    return byKey;
}

bool TMainForm::event(QEvent *e) {
    // The hint handler: a control's or menu entry's long hint goes to the hint line.
    if (e->type() == QEvent::StatusTip) {
        SetHintLine(static_cast<QStatusTipEvent *>(e)->tip(), false, false);
        // Stops the event here; QMainWindow would otherwise show the tip in its status bar itself.
        return true;
    }
    return QMainWindow::event(e);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *e) {
    // Esc anywhere asks a long search to stop; the key goes on to its target.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
        session_->UserAbort = true;
    // Some commands act a little differently when started by their key.
    // The trigger follows the shortcut event at once; the key's release ends it.
    if (e->type() == QEvent::Shortcut) keyTriggered_ = qobject_cast<QAction *>(watched);
    if (e->type() == QEvent::KeyRelease) keyTriggered_ = nullptr;
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::changeEvent(QEvent *e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this,
                           [this] { Guarded([this] { guard_->CheckChangedOnActivation(); }); });
    if (e->type() == QEvent::WindowStateChange) {
        // Minimized with a tray icon, only the icon stays.
        if (isMinimized() && TrayAvailable()) QTimer::singleShot(0, this, [this] { hide(); });
        if (!isMinimized()) wasMaximized_ = isMaximized();
    }
}

void TMainForm::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // Queued, so the bands are placed from the event loop after the show event has returned.
    QMetaObject::invokeMethod(this, &TMainForm::ApplyBands, Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent *e) {
    bool close = true;
    // A cancelled question or a failed save gives false with the document still open, which keeps
    // the window.
    Guarded([&] { close = CloseDocument(true); });
    // A failing close of the library still leaves no document: nothing to keep the window for.
    if (close || !session_->IsOpen())
        e->accept();
    else
        e->ignore();
}
