// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Stored colours (00BBGGRR, or a system colour code with the top bit set)
// and Qt colours. System codes follow the palette when they are shown, and
// stay codes in the record until the user picks a colour.
#pragma once

#include <QColor>
#include <QPalette>

#include "config_options.h"

QColor ColorFromRef(TColorRef value, const QPalette &palette);
QColor ColorFromRef(TColorRef value); // with the application's palette
TColorRef ColorRefFromColor(const QColor &color);
