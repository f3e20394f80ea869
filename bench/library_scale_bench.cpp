// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The library at scale, through its C interface: items added per second (a
// folder, a title and a 1 KB note each, as a folder import does) and the
// memory an open document takes per item, at 10,000 and 100,000 items (and
// 1,000,000 with --million). Each measurement runs in a fresh child process,
// so one size's memory never counts for the next.
//
//   library_scale_bench [--million] [--keep] [folder]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qbx.h"

namespace {

struct TResult {
    double seconds = 0;
    long rssKiB = 0; // VmRSS
    long hwmKiB = 0; // VmHWM
};

long StatusKiB(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Runs work in a child and hands its result back through a pipe.
template <class F> TResult InChild(F work) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TResult r = work();
        if (write(fds[1], &r, sizeof r) != ssize_t(sizeof r)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    TResult r;
    if (read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r.seconds = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

// Builds a document of items as the program stores them: folders below
// \Organizer\data\ named by four hex digits (100 to a folder), each with a
// title and a 1 KB note. With keep, the documents stay for the program to open.
TResult Build(const std::string &path, int items, const std::string &notePath) {
    unlink(path.c_str());
    QBX_DOC doc = qbx_create(path.c_str(), nullptr);
    if (!doc) {
        std::fprintf(stderr, "create: %s\n", _error_getmsg());
        std::exit(1);
    }
    char folder[64], file[80], title[64];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < items; ++i) {
        std::snprintf(folder, sizeof folder, "\\Organizer\\data\\%04x\\%04x", i / 100, i % 100);
        QBX_ENTRY e = qbx_get_folder(doc, folder, 1);
        std::snprintf(title, sizeof title, "Item number %d", i);
        std::snprintf(file, sizeof file, "%s\\_~_~_notes.rtf", folder);
        if (!e || !qbx_entry_sethint(e, title) ||
            qbx_import_file(doc, file, notePath.c_str()) < 0) {
            std::fprintf(stderr, "item %d: %s\n", i, _error_getmsg());
            std::exit(1);
        }
    }
    const double added =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!qbx_save(doc) || !qbx_close(doc)) std::exit(1);
    return {added, StatusKiB("VmRSS:"), StatusKiB("VmHWM:")};
}

TResult Open(const std::string &path) {
    const auto start = std::chrono::steady_clock::now();
    QBX_DOC doc = qbx_open(path.c_str(), 1, nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!doc) std::exit(1);
    TResult r{seconds, StatusKiB("VmRSS:"), StatusKiB("VmHWM:")};
    qbx_close(doc);
    return r;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes{10000, 100000};
    std::string dir = "/tmp";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0)
            sizes.push_back(1000000);
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else
            dir = argv[i];
    }
    const std::string notePath = dir + "/qbx_scale_note.txt";
    {
        std::ofstream note(notePath, std::ios::binary | std::ios::trunc);
        note << "{\\rtf1\\ansi ";
        for (int i = 0; i < 1014; ++i)
            note.put(char('a' + (i * 7) % 26));
        note << "}";
        // Without its files the figures below would be nonsense.
        if (!note.flush()) {
            std::fprintf(stderr, "library_scale_bench: cannot write into '%s'\n", dir.c_str());
            return 2;
        }
    }
    const std::string emptyPath = dir + "/qbx_scale_empty.qmf";
    InChild([&] { return Build(emptyPath, 0, notePath); });
    const TResult empty = InChild([&] { return Open(emptyPath); });
    std::printf("empty document open: VmRSS %ld KiB, VmHWM %ld KiB\n", empty.rssKiB, empty.hwmKiB);
    std::printf("%9s %12s %14s %10s %14s %14s\n", "items", "added/s", "open s", "RSS MiB",
                "RSS B/item", "HWM B/item");
    double perItem100k = 0, perItem10k = 0, perItemLast = 0;
    for (int items : sizes) {
        const std::string path = dir + "/qbx_scale_" + std::to_string(items) + ".qmf";
        const TResult built = InChild([&] { return Build(path, items, notePath); });
        const TResult open = InChild([&] { return Open(path); });
        const double perItem = double(open.rssKiB - empty.rssKiB) * 1024 / items;
        const double hwmPerItem = double(open.hwmKiB - empty.hwmKiB) * 1024 / items;
        std::printf("%9d %12.0f %14.3f %10.1f %14.0f %14.0f\n", items, items / built.seconds,
                    open.seconds, open.rssKiB / 1024.0, perItem, hwmPerItem);
        if (items == 10000) perItem10k = perItem;
        if (items == 100000) perItem100k = perItem;
        perItemLast = perItem;
        if (keep)
            std::printf("          kept %s\n", path.c_str());
        else
            unlink(path.c_str());
    }
    if (perItem10k > 0) std::printf("per item, 100k / 10k: %.2f\n", perItem100k / perItem10k);
    if (sizes.back() == 1000000 && perItem100k > 0)
        std::printf("per item, 1M / 100k: %.2f\n", perItemLast / perItem100k);
    unlink(emptyPath.c_str());
    unlink(notePath.c_str());
    return 0;
}
