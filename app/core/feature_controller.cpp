// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "feature_controller.h"

// Gives the command table a runner that passes handlers to the window's Guarded; the captured host
// must outlive it.
TFeatureController::TFeatureController(TWindowHost &host, QObject *parent)
    : QObject(parent), Host(host),
      commands_(this, [&host](const std::function<void()> &f) { host.Guarded(f); }) {}

void TFeatureController::RefreshCommands() {
    commands_.Refresh();
}
