// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon and minimizing, and the toolbar glyphs.
#include <QBitmap>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSystemTrayIcon>
#include <QUrl>

#include "app_icons.h"
#include "app_paths.h"
#include "frame_logic.h"
#include "main_form.h"

// Manages the tray icon, hides and restores the window, and swaps the toolbar's icons for bitmaps
// from a folder. TrayIcon is created only where the system has a tray; ToggleWindowVisible asks
// TrayAvailable before hiding the window, because without the icon the user would have nothing to
// click to bring it back. BuildTrayIcon needs PopMenu_SysTray, so the menus must exist first.
void TMainForm::BuildTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    TrayIcon = new QSystemTrayIcon(AppIcons::ProgramIcon(), this);
    TrayIcon->setToolTip(QGuiApplication::applicationDisplayName().left(63));
    TrayIcon->setContextMenu(PopMenu_SysTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as a double click or the context menu, do nothing here.
                if (reason == QSystemTrayIcon::Trigger) Guarded([this] { ToggleWindowVisible(); });
            });
    TrayIcon->show();
}

bool TMainForm::TrayAvailable() const {
    return TrayIcon && TrayIcon->isVisible();
}

void TMainForm::ToggleWindowVisible() {
    if (isVisible() && !isMinimized()) {
        // Kept for the next toggle, which picks showMaximized or showNormal by it.
        wasMaximized_ = isMaximized();
        showMinimized();
        // With a tray icon only the icon stays; without one the task bar keeps the window.
        if (TrayAvailable()) hide();
        return;
    }
    if (wasMaximized_)
        showMaximized();
    else
        showNormal();
    raise();
    activateWindow();
}

void TMainForm::LoadToolbarGlyphs() {
    const QString folder = FrameLogic::GlyphFolder(ProgramDir_, ConfigOptions.BtnGlyph.path);
    const std::pair<QAction *, const char *> glyphs[] = {
        {Button(QStringLiteral("Menu_NewDoc")), "new_32x16.bmp"},
        {Button(QStringLiteral("Menu_OpenDoc")), "open_32x16.bmp"},
        {Button(QStringLiteral("Menu_SaveDoc")), "save_32x16.bmp"},
        {Command(QStringLiteral("Btn_Delete")), "delete_32x16.bmp"},
        {Button(QStringLiteral("Menu_FindPrev")), "findprev_32x16.bmp"},
        {Button(QStringLiteral("Menu_Find")), "find_32x16.bmp"},
        {Button(QStringLiteral("Menu_FindNext")), "findnext_32x16.bmp"},
        {Button(QStringLiteral("Menu_SaveMinimize")), "savemin_32x16.bmp"},
        {Button(QStringLiteral("Menu_CloseDoc")), "close_32x16.bmp"},
        {Button(QStringLiteral("Menu_About")), "about_32x16.bmp"},
    };
    // One flag serves the whole loop, so several bad files give a single message and the other
    // buttons still get their icons.
    bool failed = false;
    for (const auto &[button, name] : glyphs) {
        QString file = folder + u'/' + QString::fromLatin1(name);
        if (!QFileInfo(file).isFile()) continue; // a missing glyph keeps the built-in one
        QImage image(file);
        if (image.isNull() || image.width() < 1 || image.height() < 1) {
            failed = true;
            continue;
        }
        const int states = FrameLogic::GlyphStateCount(image.width());
        // With a bitmap 32 pixels wide and 2 states, w is 16: columns 0 to 15 hold the normal
        // picture and 16 to 31 the disabled one. A width below the state count gives 0 and counts
        // as failed.
        const int w = image.width() / states;
        if (w < 1) {
            failed = true;
            continue;
        }
        // The bitmap's bottom-left pixel gives the transparent colour of every state.
        const QRgb transparent = image.pixel(0, image.height() - 1);
        auto slice = [&](int state) {
            QImage part = image.copy(state * w, 0, w, image.height());
            QPixmap pm = QPixmap::fromImage(part);
            pm.setMask(QBitmap::fromImage(part.createMaskFromColor(transparent)));
            return pm;
        };
        QIcon icon(slice(0));
        // With a single state Qt derives the disabled look itself; states past the second are not
        // used.
        if (states >= 2) icon.addPixmap(slice(1), QIcon::Disabled);
        button->setIcon(icon);
    }
    if (failed)
        Prompt().Message(QStringLiteral("Error occurs while loading toolbar glyphs."),
                         TMsgIcon::Information);
}
