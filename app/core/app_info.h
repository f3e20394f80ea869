// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The product's name and version as the program shows them.
#pragma once

inline constexpr char kProductName[] = "Quillmark";
inline constexpr char kVersionText[] = QM_VERSION_TEXT; // project(VERSION) in CMake
// The maker's addresses behind the help commands and the about box.
inline constexpr char kWebSite[] = "https://quillmark.invalid";
inline constexpr char kSupportMail[] = "support@quillmark.invalid";
