// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Callbacks that cross the library boundary (GetPasswdCallback,
// EnumEntriesCallback, OptimizeCallback, ReadContentCallback, ProgressCallback); defined once with
// the other boundary types.
#pragma once

#include "qbx_types.h"
