// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog request of Quillmark documents, shared by the commands
// that open, create or copy one.
#pragma once

#include <QString>

#include "prompt_service.h"

// A dialog for ".qmf" files starting in the folder a remembered path names
// (the program's defaults are relative to the working folder).
TFileDialogRequest DocumentDialog(const QString &title, int filterIndex, const QString &remembered);
