// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Interrupted writes, simulated: each operation runs over a file layer that
// records every write, truncate, sync and rename. The file is then rebuilt as a
// killed process would leave it (every prefix of the record) and as a power
// failure could leave it (the writes since the last sync persisted in any
// order, any prefix of them), and each result must open as the state before
// the operation or the state after it, with every stored file passing its
// checksum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scope_key.h"
#include "tree_fixture.h"

using namespace qmtest;

namespace {

struct Op {
    enum Kind { Write, Truncate, Sync, Rename } kind;
    int file = 0;       // which stream (0: the document, 1..: replacement copies)
    int32_t offset = 0; // Write: where; Truncate: the new size
    std::string data;   // Write: the bytes
};

using Log = std::vector<Op>;

// One failing write, truncate or sync: the at-th of them (counted from 0)
// fails without reaching the file; failedAt is where the log then stood.
struct Fault {
    int at = -1;
    int seen = 0;
    size_t failedAt = 0;
    bool hit = false;
};
Fault g_fault;

// A memory file that logs what it does to the medium.
class TRecordingStream : public TMyStream {
  public:
    TRecordingStream(Log &log, int file, std::string bytes)
        : log_(log), file_(file), bytes_(std::move(bytes)) {}
    const char *GetName() const override { return "recorded"; }
    int _read(void *buffer, int length) override {
        if (!buffer || length < 1) return 0;
        int n = std::max(0, std::min(length, int(bytes_.size()) - pos_));
        std::copy_n(bytes_.data() + pos_, n, static_cast<char *>(buffer));
        pos_ += n;
        return n;
    }
    int _write(const void *buffer, int length) override {
        if (!buffer || length < 1 || Fails()) return 0;
        std::string data(static_cast<const char *>(buffer), size_t(length));
        log_.push_back({Op::Write, file_, pos_, data});
        Apply(bytes_, pos_, data);
        pos_ += length;
        return length;
    }
    int _SetSize(int size) override {
        if (size < 0 || Fails()) return -1;
        log_.push_back({Op::Truncate, file_, size, {}});
        bytes_.resize(size_t(size), '\0');
        pos_ = std::min(pos_, size);
        return pos_;
    }
    bool _sync() override {
        if (Fails()) return false;
        log_.push_back({Op::Sync, file_, 0, {}});
        return true;
    }
    bool _flush() override { return _sync(); }
    int seek(int offset, int origin) override {
        int64_t p = origin == 0   ? offset
                    : origin == 1 ? pos_ + int64_t(offset)
                                  : int64_t(bytes_.size()) + offset;
        if (p < 0 || p > INT32_MAX) return -1;
        pos_ = int(p);
        return pos_;
    }
    const std::string &Bytes() const { return bytes_; }

    static void Apply(std::string &bytes, int32_t at, const std::string &data) {
        if (bytes.size() < size_t(at) + data.size()) bytes.resize(size_t(at) + data.size(), '\0');
        std::copy(data.begin(), data.end(), bytes.begin() + at);
    }

  private:
    bool Fails() {
        if (g_fault.at < 0 || g_fault.seen++ != g_fault.at) return false;
        g_fault.hit = true;
        g_fault.failedAt = log_.size();
        return true;
    }
    Log &log_;
    int file_;
    std::string bytes_;
    int pos_ = 0;
};

// A container over a recorded file whose optimized copies are recorded too;
// putting a copy in place is a rename of the document's name.
class TSimStorage : public TStructStorage {
  public:
    TSimStorage(Log &log, std::string bytes)
        : TSimStorage(log, std::make_unique<TRecordingStream>(log, 0, std::move(bytes))) {}
    const std::string &Bytes() const { return current_->Bytes(); }

  protected:
    std::unique_ptr<TMyStream> _NewReplacement() override {
        return std::make_unique<TRecordingStream>(log_, int(++copies_), std::string());
    }
    void _CommitReplacement(std::unique_ptr<TMyStream> &replacement) override {
        log_.push_back({Op::Rename, copies_, 0, {}});
        current_.reset(static_cast<TRecordingStream *>(replacement.release()));
        _SetStream(current_.get());
    }

  private:
    TSimStorage(Log &log, std::unique_ptr<TRecordingStream> stream)
        : TStructStorage(stream.get(), false, nullptr, "sim"), log_(log),
          current_(std::move(stream)) {}
    Log &log_;
    int copies_ = 0;
    std::unique_ptr<TRecordingStream> current_;
};

// Encrypted documents: the passwords the operations use, with the cheapest
// key derivation (every image is opened with them), and the prompt's answer.
const QbxCrypto::TKdfParams kSimKdf{1, 8192};
// The branch conversions below need encrypted branches read and written.
const bool kBranchesOn = (TStructStorage::EncryptedBranches = true);
const char *g_answer = nullptr;
const char *SimPrompt(const char *, const char *, int) {
    return g_answer;
}

// What a reader sees in a file: the document's protection and every entry with
// its content, or the error that opening or reading raised. An encrypted
// document also tells which of the operations' passwords opens it.
std::string StateOf(const std::string &image) {
    std::string bytes = image;
    uint32_t pwd = 0;
    if (bytes.size() > 128) {
        pwd = uint32_t(uint8_t(bytes[25])) | uint32_t(uint8_t(bytes[26])) << 8 |
              uint32_t(uint8_t(bytes[27])) << 16 | uint32_t(uint8_t(bytes[28])) << 24;
        // The password check costs 0.6 s a time; the hash is compared below.
        std::fill_n(bytes.begin() + 25, 4, '\0');
    }
    TMyMemoryStream m(65536);
    if (!bytes.empty()) m.write(bytes.data(), int(bytes.size()));
    const bool encrypted = bytes.size() > 128 && bytes[4] == 2;
    std::string opens;
    try {
        TStructStorage s(&m, true, SimPrompt, "image");
        for (const char *answer : {"crash password", "new crash password"}) {
            g_answer = answer;
            try {
                s.Load();
                opens = answer;
                break;
            } catch (const EMyLocaleException &e) {
                if (!encrypted || std::string(e.Id()) != "TQbxDocHeader.IncorrectPasswd") throw;
            }
        }
        if (encrypted && opens.empty()) return "ERROR no password opens it";
        std::string out = "pwd " + std::to_string(pwd) + " locked " + std::to_string(s.IsLocked()) +
                          " opens with '" + opens + "'\n";
        std::function<void(const TFolderEntry &, const std::string &)> walk =
            [&](const TFolderEntry &f, const std::string &prefix) {
                for (int i = 0; i < f.GetFileCount(); ++i) {
                    const TFileEntry *e = f.FileAt(i);
                    if (!e->CheckIntegrity())
                        throw std::runtime_error("checksum of " + prefix + e->GetName());
                    out += "F " + prefix + e->GetName() + " " + e->GetHint() + " " +
                           std::to_string(e->GetAttr()) + " = " + Content(*e) + "\n";
                }
                for (int i = 0; i < f.GetFolderCount(); ++i) {
                    const TFolderEntry *e = f.FolderAt(i);
                    // An encrypted branch is opened with one of the operations'
                    // passwords; which one is part of the state.
                    std::string branch;
                    for (const char *pw : {"crash password", "new crash password"}) {
                        if (!e->IsLockedBranch()) break;
                        try {
                            const_cast<TFolderEntry *>(e)->UnlockBranch(pw, strlen(pw));
                            branch = std::string(" opens with '") + pw + "'";
                        } catch (const EMyLocaleException &x) {
                            if (std::string(x.Id()) != "TFolderEntry.IncorrectPasswd") throw;
                        }
                    }
                    if (e->IsLockedBranch()) throw std::runtime_error("no password opens a branch");
                    out += "D " + prefix + e->GetName() + " " + e->GetHint() +
                           (e->IsEncryptedBranch() ? " encrypted" + branch : "") + "\n";
                    walk(*e, prefix + e->GetName() + "\\");
                }
            };
        walk(s.GetRoot(), "");
        return out;
    } catch (const EMyLocaleException &e) {
        return std::string("ERROR ") + e.Id() + " " + e.Parameters();
    } catch (const std::exception &e) {
        return std::string("ERROR ") + e.what();
    }
}

// The document's bytes after the given ops, applied in order to the files.
std::string Rebuild(const std::string &initial, const std::vector<const Op *> &ops) {
    std::vector<std::string> files{initial};
    int named = 0; // the file the document's name refers to
    for (const Op *op : ops) {
        if (files.size() <= size_t(op->file)) files.resize(size_t(op->file) + 1);
        std::string &f = files[size_t(op->file)];
        switch (op->kind) {
        case Op::Write:
            TRecordingStream::Apply(f, op->offset, op->data);
            break;
        case Op::Truncate:
            f.resize(size_t(op->offset), '\0');
            break;
        case Op::Rename:
            named = op->file;
            break;
        case Op::Sync:
            break;
        }
    }
    return files[size_t(named)];
}

struct Outcome {
    long images = 0;       // distinct file contents checked
    long permutations = 0; // orders of unsynced ops tried
    bool sampled = false;  // some epoch had too many orders to try them all
    std::vector<std::string> broken;
};

// Every prefix of the log, and for each stretch between two syncs every order
// of its ops (sampled above 6 ops) with every prefix of that order.
Outcome CheckAllCuts(const std::string &initial, const Log &log, const std::string &oldState,
                     const std::string &newState) {
    Outcome r;
    std::set<std::string> seen;
    auto check = [&](const std::vector<const Op *> &ops, const std::string &how) {
        std::string image = Rebuild(initial, ops);
        if (!seen.insert(image).second) return;
        ++r.images;
        std::string state = StateOf(image);
        if (state != oldState && state != newState && r.broken.size() < 5)
            r.broken.push_back(how + ":\n" + state);
    };
    std::vector<const Op *> durable; // everything up to the last sync
    std::vector<const Op *> pending;
    std::mt19937 rng(20010208);
    auto tryOrders = [&]() {
        const size_t n = pending.size();
        if (n == 0) return;
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        auto tryOne = [&]() {
            ++r.permutations;
            std::vector<const Op *> ops = durable;
            for (size_t k = 0; k < n; ++k) {
                ops.push_back(pending[order[k]]);
                check(ops, "after " + std::to_string(durable.size()) + " synced ops, " +
                               std::to_string(k + 1) + " of " + std::to_string(n) + " reordered");
            }
        };
        if (n <= 6) {
            do
                tryOne();
            while (std::next_permutation(order.begin(), order.end()));
        } else {
            r.sampled = true;
            for (int s = 0; s < 500; ++s) {
                std::shuffle(order.begin(), order.end(), rng);
                tryOne();
            }
        }
    };
    check({}, "before the first op");
    for (size_t i = 0; i < log.size(); ++i) {
        std::vector<const Op *> prefix = durable;
        prefix.insert(prefix.end(), pending.begin(), pending.end());
        prefix.push_back(&log[i]);
        check(prefix, "killed after op " + std::to_string(i + 1));
        if (log[i].kind == Op::Sync) {
            tryOrders();
            durable = prefix;
            pending.clear();
        } else {
            pending.push_back(&log[i]);
        }
    }
    tryOrders();
    return r;
}

void AddFiles(TStructStorage &s, const char *folder, int count, int size, unsigned seed) {
    TFolderEntry *f = s._FindFolder(folder, true);
    for (int i = 0; i < count; ++i) {
        char name[16];
        snprintf(name, sizeof name, "f%d", i);
        TFileEntry *e = f->NewFile(name);
        Store(*e, Pattern(size_t(size + 97 * i), seed + unsigned(i)));
    }
}

struct Operation {
    const char *name;
    // Makes the saved state before the operation (nothing: an empty file).
    std::function<void(TStructStorage &)> setup;
    // The operation itself, on the document set up (or just constructed).
    std::function<void(TStructStorage &)> run;
    // Every write and sync of it is needed: no injected fault is taken over
    // by a later step, so none of those runs succeeds.
    bool everyFaultFails = false;
    // It puts a new file in the document's place (a rename).
    bool renames = false;
};

void Saved(TStructStorage &s) {
    s.SetBuffered(true);
    s.update();
}

const Operation kOperations[] = {
    {"save after edits",
     [](TStructStorage &s) {
         Saved(s);
         AddFiles(s, "notes", 4, 900, 1);
         s.update();
     },
     [](TStructStorage &s) {
         AddFiles(s, "more", 2, 700, 10);
         s._FindFile("notes\\f1", false)->SetHint("edited");
         TFolderEntry *notes = s._FindFolder("notes", false);
         notes->DeleteFile(notes->IndexOfFile("f2"));
         s.update();
     }},
    {"save after purge",
     [](TStructStorage &s) {
         Saved(s);
         AddFiles(s, "notes", 5, 800, 20);
         s._FindFile("notes\\f3", false)->MarkRemoved();
         s._FindFile("notes\\f4", false)->MarkRemoved();
         s.update();
     },
     [](TStructStorage &s) {
         s.GetRoot().Purge(true);
         s.update();
     }},
    {"first import into a new document", nullptr,
     [](TStructStorage &s) {
         s.Load();
         s.SetBuffered(true);
         AddFiles(s, "imported", 1, 3000, 30);
         s.update();
     }},
    {"optimize of a fragmented document",
     [](TStructStorage &s) {
         Saved(s);
         AddFiles(s, "a", 6, 600, 40);
         s.update();
         TFolderEntry *a = s._FindFolder("a", false);
         for (const char *gone : {"f0", "f2", "f4"})
             a->DeleteFile(a->IndexOfFile(gone));
         s.update();
     },
     [](TStructStorage &s) { EXPECT_GT(s.OptimizeForSize(nullptr, 0), 0); }, false, true},
    {"lock",
     [](TStructStorage &s) {
         Saved(s);
         AddFiles(s, "n", 2, 500, 50);
         s.update();
     },
     [](TStructStorage &s) { s.lock("lock password"); }},
    {"encrypting a new document", nullptr,
     [](TStructStorage &s) {
         s.Load();
         s.EncryptNewDocument("crash password", 14, kSimKdf);
     },
     true},
    {"save of an encrypted document",
     [](TStructStorage &s) {
         s.EncryptNewDocument("crash password", 14, kSimKdf);
         Saved(s);
         AddFiles(s, "notes", 4, 900, 70);
         s.update();
     },
     [](TStructStorage &s) {
         AddFiles(s, "more", 2, 700, 80);
         s._FindFile("notes\\f1", false)->SetHint("edited");
         TFolderEntry *notes = s._FindFolder("notes", false);
         notes->DeleteFile(notes->IndexOfFile("f2"));
         s.update();
     }},
    {"optimize of an encrypted document",
     [](TStructStorage &s) {
         s.EncryptNewDocument("crash password", 14, kSimKdf);
         Saved(s);
         AddFiles(s, "a", 6, 600, 100);
         s.update();
         TFolderEntry *a = s._FindFolder("a", false);
         for (const char *gone : {"f0", "f2", "f4"})
             a->DeleteFile(a->IndexOfFile(gone));
         s.update();
     },
     [](TStructStorage &s) { EXPECT_GT(s.OptimizeForSize(nullptr, 0), 0); }, false, true},
    {"encrypting a document with contents",
     [](TStructStorage &s) {
         Saved(s);
         AddFiles(s, "notes", 3, 900, 110);
         s.SetDefPackMethod(255);
         AddFiles(s, "lz", 2, 700, 120);
         s._FindFile("notes\\f1", false)->MarkRemoved();
         s.update();
     },
     [](TStructStorage &s) { EXPECT_EQ(s.EncryptDocument("crash password", 14, kSimKdf), 5); },
     false, true},
    {"stored import into an encrypted document", // sealed straight into its chain
     [](TStructStorage &s) {
         s.EncryptNewDocument("crash password", 14, kSimKdf);
         Saved(s);
         AddFiles(s, "notes", 2, 900, 140);
         s.update();
     },
     [](TStructStorage &s) {
         s.SetDefPackMethod(-1);
         AddFiles(s, "big", 1, 3 * 65536 + 5, 150); // several chunks: the workers seal them
         s.update();
     }},
    {"decrypting a document",
     [](TStructStorage &s) {
         s.EncryptNewDocument("crash password", 14, kSimKdf);
         Saved(s);
         AddFiles(s, "notes", 3, 900, 130);
         s.update();
     },
     [](TStructStorage &s) { EXPECT_EQ(s.DecryptDocument(""), 3); }, false, true},
    {"encrypting a branch",
     [](TStructStorage &s) {
         Saved(s);
         AddFiles(s, "bank", 3, 900, 140);
         AddFiles(s, "notes", 2, 700, 150);
         s.update();
     },
     [](TStructStorage &s) {
         EXPECT_EQ(s.EncryptBranch(s._FindFolder("bank", false), "crash password", 14, kSimKdf), 3);
     },
     false, true},
    {"decrypting a branch",
     [](TStructStorage &s) {
         Saved(s);
         AddFiles(s, "notes", 2, 700, 160);
         auto scope = std::make_unique<TScopeKey>();
         scope->Record = QbxCrypto::CreateKeyRecord("crash password", 14, kSimKdf, scope->Key);
         s._FindFolder("bank", true)->SetScopeKey(std::move(scope));
         AddFiles(s, "bank", 3, 900, 170);
         s.update();
     },
     [](TStructStorage &s) {
         TFolderEntry *bank = s.GetRoot().FolderAt(s.GetRoot().IndexOfFolder("bank"));
         bank->UnlockBranch("crash password", 14);
         EXPECT_EQ(s.DecryptBranch(bank, ""), 3);
     },
     false, true},
    {"password change of an encrypted branch",
     [](TStructStorage &s) {
         Saved(s);
         auto scope = std::make_unique<TScopeKey>();
         scope->Record = QbxCrypto::CreateKeyRecord("crash password", 14, kSimKdf, scope->Key);
         s._FindFolder("bank", true)->SetScopeKey(std::move(scope));
         AddFiles(s, "bank", 2, 600, 180);
         s.update();
     },
     [](TStructStorage &s) {
         TFolderEntry *bank = s.GetRoot().FolderAt(s.GetRoot().IndexOfFolder("bank"));
         bank->UnlockBranch("crash password", 14);
         bank->ChangeBranchPassword("new crash password", 18, kSimKdf);
         s.update();
     }},
    {"move of a folder into an encrypted branch and a save",
     [](TStructStorage &s) {
         Saved(s);
         auto scope = std::make_unique<TScopeKey>();
         scope->Record = QbxCrypto::CreateKeyRecord("crash password", 14, kSimKdf, scope->Key);
         s._FindFolder("bank", true)->SetScopeKey(std::move(scope));
         AddFiles(s, "bank", 1, 600, 190);
         AddFiles(s, "notes", 2, 700, 200);
         s.update();
     },
     [](TStructStorage &s) {
         TFolderEntry *bank = s.GetRoot().FolderAt(s.GetRoot().IndexOfFolder("bank"));
         bank->UnlockBranch("crash password", 14);
         TFolderEntry *notes = s._FindFolder("notes", false);
         ASSERT_NE(s.GetRoot().MoveTo(notes, bank, -1, 0, nullptr), nullptr);
         s.update();
     }},
    {"move of a file out of an encrypted branch and a save",
     [](TStructStorage &s) {
         Saved(s);
         auto scope = std::make_unique<TScopeKey>();
         scope->Record = QbxCrypto::CreateKeyRecord("crash password", 14, kSimKdf, scope->Key);
         s._FindFolder("bank", true)->SetScopeKey(std::move(scope));
         AddFiles(s, "bank", 2, 800, 210);
         s._FindFolder("notes", true);
         s.update();
     },
     [](TStructStorage &s) {
         TFolderEntry *bank = s.GetRoot().FolderAt(s.GetRoot().IndexOfFolder("bank"));
         bank->UnlockBranch("crash password", 14);
         ASSERT_NE(bank->MoveTo(bank->FileAt(0), s._FindFolder("notes", false), -1, 0, nullptr),
                   nullptr);
         s.update();
     }},
    {"password change of an encrypted document",
     [](TStructStorage &s) {
         s.EncryptNewDocument("crash password", 14, kSimKdf);
         Saved(s);
         AddFiles(s, "n", 2, 500, 90);
         s.update();
     },
     [](TStructStorage &s) { s.ChangeEncryptionPassword("new crash password", 18, kSimKdf); },
     true},
    {"password change",
     [](TStructStorage &s) {
         Saved(s);
         AddFiles(s, "n", 2, 500, 60);
         s.update();
     },
     [](TStructStorage &s) {
         s.SetPasswd("new password");
         s.update();
     }},
};

// The saved state an operation starts from (none: an empty file).
void Prepare(TSimStorage &doc, const Operation &op) {
    if (!op.setup) return;
    doc.Load();
    doc.SetDefPackMethod(0);
    op.setup(doc);
}

TEST(CrashSimulation, EveryCutLeavesTheOldOrTheNewState) {
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.name);
        Log log;
        auto doc = std::make_unique<TSimStorage>(log, std::string());
        Prepare(*doc, op);
        const std::string initial = doc->Bytes();
        log.clear();
        op.run(*doc);
        const std::string final = doc->Bytes();
        ASSERT_FALSE(doc->IsModified());
        // The final state must be what the log rebuilds, or the check is empty.
        std::vector<const Op *> all;
        for (const Op &o : log)
            all.push_back(&o);
        ASSERT_EQ(Rebuild(initial, all), final);

        const std::string oldState = StateOf(initial), newState = StateOf(final);
        ASSERT_EQ(oldState.find("ERROR"), std::string::npos) << oldState;
        ASSERT_EQ(newState.find("ERROR"), std::string::npos) << newState;
        ASSERT_NE(initial, final);

        Outcome r = CheckAllCuts(initial, log, oldState, newState);
        long syncs =
            std::count_if(log.begin(), log.end(), [](const Op &o) { return o.kind == Op::Sync; });
        std::printf(
            "[ sim      ] %-36s %3zu ops, %2ld syncs, %5ld orders%s, %5ld images, %zu broken\n",
            op.name, log.size(), syncs, r.permutations, r.sampled ? " (sampled)" : "", r.images,
            r.broken.size());
        for (const std::string &b : r.broken)
            ADD_FAILURE() << b;
        EXPECT_GE(r.images, 2); // at least the old and the new file
    }
}

// A save reports success exactly when the header naming the new state is on
// the disk: each write, truncate and sync of each operation fails in turn, and
// the file as the last barrier before the failure left it must hold the new
// state when the operation succeeded and the old one when it failed (or
// either, when the failure says the outcome is unknown).
TEST(CrashSimulation, SuccessIsReportedExactlyWhenTheNewStateIsDurable) {
    for (const Operation &op : kOperations) {
        if (op.renames) continue;
        SCOPED_TRACE(op.name);
        std::string oldState, newState;
        size_t ops = 0;
        {
            Log log;
            TSimStorage doc(log, std::string());
            Prepare(doc, op);
            oldState = StateOf(doc.Bytes());
            log.clear();
            op.run(doc);
            newState = StateOf(doc.Bytes());
            ops = log.size();
        }
        int failed = 0, succeeded = 0;
        for (int k = 0; k < int(ops); ++k) {
            SCOPED_TRACE("failing op " + std::to_string(k));
            Log log;
            TSimStorage doc(log, std::string());
            Prepare(doc, op);
            const std::string before = doc.Bytes(); // its times differ from run to run
            log.clear();
            g_fault = Fault{k};
            std::string id;
            try {
                op.run(doc);
            } catch (const EMyLocaleException &e) {
                id = e.Id();
            }
            const Fault fault = g_fault;
            g_fault = Fault{};
            if (!fault.hit) break; // fewer ops on this path
            std::vector<const Op *> durable;
            for (size_t i = 0; i < fault.failedAt; ++i)
                if (log[i].kind == Op::Sync) {
                    durable.clear();
                    for (size_t j = 0; j <= i; ++j)
                        durable.push_back(&log[j]);
                }
            const std::string state = StateOf(Rebuild(before, durable));
            if (id.empty()) {
                ++succeeded;
                EXPECT_EQ(newState, state) << "reported success before the new state was durable";
            } else if (id != "TStructStorage.SaveOutcomeUnknown") {
                ++failed;
                EXPECT_EQ(oldState, state) << id << " reported for a committed state";
            }
        }
        if (op.everyFaultFails) {
            EXPECT_EQ(succeeded, 0);
        } else {
            EXPECT_GT(failed, 0);
            EXPECT_GT(succeeded, 0);
        }
    }
}

// A purge erases what it removed only after its commit. Cut between the two,
// the new state is on the disk with the removed bytes still in idle blocks:
// the next open for writing erases them and changes nothing else.
TEST(CrashSimulation, AnOpenForWritingErasesWhatACutPurgeLeft) {
    Log log;
    TSimStorage doc(log, std::string());
    doc.Load();
    doc.SetDefPackMethod(-1); // stored as they are, so the bytes can be looked for
    Saved(doc);
    AddFiles(doc, "notes", 3, 800, 70);
    const std::string removed = Content(*doc._FindFile("notes\\f1", false));
    doc._FindFile("notes\\f1", false)->MarkRemoved();
    doc.update();
    const std::string initial = doc.Bytes();
    ASSERT_NE(initial.find(removed), std::string::npos);
    log.clear();
    doc.GetRoot().Purge(true);
    doc.update();
    const std::string final = doc.Bytes();
    EXPECT_EQ(final.find(removed), std::string::npos) << "the purge left the removed bytes";

    // The log ends with the erasure: zero writes and their barrier.
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(Op::Sync, log.back().kind);
    size_t firstErase = log.size() - 1;
    while (firstErase > 0 && log[firstErase - 1].kind == Op::Write &&
           log[firstErase - 1].data.find_first_not_of('\0') == std::string::npos)
        --firstErase;
    ASSERT_LT(firstErase, log.size() - 1) << "no erasure after the commit";
    std::vector<const Op *> committed;
    for (size_t k = 0; k < firstErase; ++k)
        committed.push_back(&log[k]);
    const std::string cut = Rebuild(initial, committed);
    ASSERT_NE(cut.find(removed), std::string::npos);
    const std::string newState = StateOf(final);
    ASSERT_EQ(newState, StateOf(cut));

    TMyMemoryStream file(65536);
    file.write(cut.data(), int(cut.size()));
    {
        TStructStorage reopened(&file, false, nullptr, "cut");
        reopened.Load();
    }
    const std::string after(file.Memory(), size_t(file.GetSize()));
    EXPECT_EQ(after.find(removed), std::string::npos);
    EXPECT_EQ(newState, StateOf(after));
}

} // namespace
