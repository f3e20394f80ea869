// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "config_colors.h"

#include <QGuiApplication>

namespace {

// System colour indices of the stored codes and the palette roles closest to them.
QPalette::ColorRole RoleOfSystemColor(quint32 index, QPalette::ColorGroup &group) {
    group = QPalette::Active;
    switch (index) {
    case 0:  // scroll bar
    case 4:  // menu
    case 15: // button face
    case 30: // menu bar
        return QPalette::Button;
    case 1:  // desktop
    case 12: // application workspace
        return QPalette::Mid;
    case 5: // window background
        return QPalette::Base;
    case 7:  // menu text
    case 9:  // caption text
    case 18: // button text
        return QPalette::ButtonText;
    case 8: // window text
        return QPalette::Text;
    case 2:  // active caption
    case 13: // highlight
    case 27: // gradient active caption
    case 29: // menu highlight
        return QPalette::Highlight;
    case 14: // highlighted text
        return QPalette::HighlightedText;
    case 16: // button shadow
        return QPalette::Dark;
    case 17: // grey text
    case 19: // inactive caption text
        group = QPalette::Disabled;
        return QPalette::Text;
    case 20: // button highlight
        return QPalette::Light;
    case 21: // 3D dark shadow
        return QPalette::Shadow;
    case 22: // 3D light
        return QPalette::Midlight;
    case 23: // tool tip text
        return QPalette::ToolTipText;
    case 24: // tool tip background
        return QPalette::ToolTipBase;
    case 26: // hot-tracked item
        return QPalette::Link;
    default: // captions, borders, frames and anything unknown
        return QPalette::Window;
    }
}

} // namespace

QColor ColorFromRef(TColorRef value, const QPalette &palette) {
    if (value & SysColorFlag) {
        QPalette::ColorGroup group;
        QPalette::ColorRole role = RoleOfSystemColor(value & 0xFFFFFFu, group);
        return palette.color(group, role);
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor ColorFromRef(TColorRef value) {
    return ColorFromRef(value, QGuiApplication::palette());
}

TColorRef ColorRefFromColor(const QColor &color) {
    QColor rgb = color.toRgb();
    return TColorRef(rgb.red()) | (TColorRef(rgb.green()) << 8) | (TColorRef(rgb.blue()) << 16);
}
