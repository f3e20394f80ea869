// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The outline documents the window benchmarks open: a few dozen top-level
// items, nested folders below them, a title and a short RTF note in each,
// made through the C interface with a fixed seed, so every run builds the same.
#pragma once

#include <QString>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qbx_wrapper.h"

namespace BenchOutline {

// One generated document and the items the selection benchmark switches between.
struct TBenchDoc {
    QString Path;
    int Items = 0;
    QString MidLeaf;  // a leaf at the deepest level, halfway through the outline
    QString LastLeaf; // the last leaf of the outline
    QString LastTop;  // the last top-level item (a branch)
};

// Builds items below parent: count items in all, the first level a few dozen
// wide, the rest spread evenly over them.
class TDocBuilder {
  public:
    TDocBuilder(TQBX_DllWrapper &dll, QBX_DOC doc, const std::string &noteFile, int topLevel)
        : dll_(dll), doc_(doc), noteFile_(noteFile), topLevel_(topLevel) {}

    // total items (at least the top level's); with info, where the
    // selection benchmarks go as well (false when there is no middle leaf).
    bool Build(int total, TBenchDoc *info = nullptr) {
        if (total <= 0) return true;
        const int top = std::min(total, topLevel_);
        if (!Children("\\Organizer\\data\\", top, total - top, 1)) return false;
        if (!info) return true;
        TBenchDoc &out = *info;
        out.Items = made_;
        out.LastLeaf = lastLeaf_;
        out.LastTop = lastTop_;
        // The first leaf of the deepest level after the halfway point.
        for (const auto &[index, path] : leaves_) {
            if (index >= total / 2 && path.count(u'\\') == maxDepthSlashes_) {
                out.MidLeaf = path;
                break;
            }
        }
        return !out.MidLeaf.isEmpty();
    }

  private:
    // k children below parentPath sharing `below` descendants.
    bool Children(const QString &parentPath, int k, int below, int level) {
        const unsigned salt = rng_() & 0xffff;
        for (int i = 0; i < k; ++i) {
            // An odd multiplier keeps the names of one folder distinct.
            const QString name = QString::asprintf("%04x", unsigned(i * 40503u + salt) & 0xffffu);
            const QString path = parentPath + name + u'\\';
            const int share = below / k + (i < below % k ? 1 : 0);
            if (!Item(path, level)) return false;
            if (level == 1) lastTop_ = path;
            if (share == 0) {
                leaves_.emplace_back(made_, path);
                lastLeaf_ = path;
                maxDepthSlashes_ = std::max(maxDepthSlashes_, int(path.count(u'\\')));
                continue;
            }
            // Up to three dozen become direct children; more are grouped one level deeper.
            const int width = share <= 36 ? share : 8 + int(rng_() % 24);
            if (!Children(path, width, share - width, level + 1)) return false;
        }
        return true;
    }

    bool Item(const QString &path, int level) {
        const QByteArray p = path.toUtf8();
        QBX_ENTRY folder = dll_.qbx_get_folder(doc_, p.constData(), 1);
        if (!folder) return false;
        const QByteArray title =
            QStringLiteral("Item %1 on level %2").arg(made_).arg(level).toUtf8();
        if (!dll_.qbx_entry_sethint(folder, title.constData())) return false;
        if (dll_.qbx_import_file(doc_, (p + "_~_~_notes.rtf").constData(), noteFile_.c_str()) < 0)
            return false;
        ++made_;
        return true;
    }

    TQBX_DllWrapper &dll_;
    QBX_DOC doc_;
    std::string noteFile_;
    int topLevel_;
    std::minstd_rand rng_{20240601};
    int made_ = 0;
    int maxDepthSlashes_ = 0;
    QString lastLeaf_, lastTop_;
    std::vector<std::pair<int, QString>> leaves_;
};

} // namespace BenchOutline
