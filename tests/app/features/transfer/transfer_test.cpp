// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Import and export of branches from the window: documents, folders with
// their listings or bodies, bookmark folders and files, text and HTML. The
// documents are read back through the library.
#include "app_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "bookmarks_file.h"
#include "branch_copy.h"
#include "doc_names.h"
#include "folder_import.h"
#include "rtf_text.h"
#include "text_export.h"
#include "transfer_controller.h"

using qmapptest::AppTest;

namespace {

const QString kRoot = QStringLiteral("\\Organizer\\data\\");

struct TChildEntry {
    bool Folder;
    QString Name, Hint;
};

uint8_t CollectEntry(int isFolder, const char *name, const char *hint, int32_t, intptr_t user) {
    reinterpret_cast<QList<TChildEntry> *>(user)->append(
        {isFolder != 0, QString::fromUtf8(name), QString::fromUtf8(hint)});
    return 1;
}

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TransferTest : public AppTest {
  protected:
    void TearDown() override {
        EXPECT_EQ(0, prompt_->Unanswered());
        EXPECT_EQ(0u, prompt_->Pending());
        form_.reset();
    }

    // A saved document; fill adds to it through the library before the save.
    QString MakeDoc(const QString &name, const std::function<void(QBX_DOC)> &fill = {}) {
        const QString path = Path(name);
        MakeDocument(dll_, path);
        QBX_DOC doc = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
        EXPECT_NE(nullptr, doc);
        if (fill) fill(doc);
        EXPECT_TRUE(dll_.qbx_save(doc));
        EXPECT_TRUE(dll_.qbx_close(doc));
        return path;
    }
    void Item(QBX_DOC doc, const QString &path, const char *title) {
        QBX_ENTRY e = dll_.qbx_get_folder(doc, (kRoot + path).toUtf8().constData(), 1);
        ASSERT_NE(nullptr, e);
        ASSERT_TRUE(dll_.qbx_entry_sethint(e, title));
    }
    void Put(QBX_DOC doc, const QString &path, const QByteArray &bytes) {
        const QString outside = Path(QStringLiteral("put.tmp"));
        WriteFile(outside, bytes);
        ASSERT_LE(0, dll_.qbx_import_file(doc, (kRoot + path).toUtf8().constData(),
                                          outside.toUtf8().constData()))
            << dll_.LastError().Msg;
    }

    void Start(const QString &path) {
        form_ = StartSecondTime({path});
        ASSERT_NE(nullptr, form_->Session().Handle());
        Settle();
    }
    QBX_DOC Doc() { return form_->Session().Handle(); }
    void Run(const char *id) {
        TriggerEnabled(*form_, id);
        Settle();
    }
    void Select(int topLevel) {
        form_->Outline().Tree()->setCurrentItem(form_->Outline().Tree()->topLevelItem(topLevel));
    }

    QList<TChildEntry> Children(QBX_DOC doc, const QString &path) {
        QList<TChildEntry> out;
        EXPECT_TRUE(dll_.qbx_enum_entries(doc, path.toUtf8().constData(), &CollectEntry, 0,
                                          reinterpret_cast<intptr_t>(&out)))
            << path.toStdString();
        return out;
    }
    QByteArray FileBytes(QBX_DOC doc, const QString &path) {
        const QString out = Path(QStringLiteral("read.tmp"));
        QFile::remove(out);
        if (dll_.qbx_export_file(doc, path.toUtf8().constData(), out.toUtf8().constData()) < 0)
            return QByteArray("<missing>");
        return ReadAll(out);
    }
    // The subtree below path as text: titles, files with their bytes, nested.
    QString Dump(QBX_DOC doc, const QString &path, int depth = 0) {
        QString s;
        const QString pad(depth * 2, u' ');
        for (const TChildEntry &e : Children(doc, path))
            if (!e.Folder)
                s += pad + QStringLiteral("file %1 = %2\n")
                               .arg(e.Name, QString::fromUtf8(FileBytes(doc, path + e.Name)));
        for (const TChildEntry &e : Children(doc, path))
            if (e.Folder)
                s += pad + QStringLiteral("item '%1'\n").arg(e.Hint) +
                     Dump(doc, path + e.Name + u'\\', depth + 1);
        return s;
    }
    QStringList Messages() {
        QStringList out;
        for (const TPromptRecord &r : prompt_->RecordsOf(TPromptKind::Message))
            out << r.Text;
        return out;
    }

    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    std::unique_ptr<TMainForm> form_;
};

// ---- documents ----

TEST_F(TransferTest, DocumentImportIntoAnEmptyOutlineGivesTopLevelItems) {
    const QString source = MakeDoc(QStringLiteral("source.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "First");
        Item(d, QStringLiteral("0001\\0003\\"), "Child");
        Item(d, QStringLiteral("0002\\"), "Second");
    });
    Start(MakeDoc(QStringLiteral("empty.qmf")));
    ASSERT_EQ(0, form_->Outline().Tree()->topLevelItemCount());
    prompt_->AnswerOpenFiles({source});
    Run("Menu_ImportTreeBranch");

    QTreeWidget *tree = form_->Outline().Tree();
    ASSERT_EQ(2, tree->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("First"), tree->topLevelItem(0)->text(0));
    EXPECT_EQ(QStringLiteral("Second"), tree->topLevelItem(1)->text(0));
    EXPECT_EQ("item 'First'\n  item 'Child'\nitem 'Second'\n", Dump(Doc(), kRoot).toStdString());
    EXPECT_EQ(source, form_->Options().PathHistory.Branch);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
}

TEST_F(TransferTest, ClashingNamesGetNewHexNamesAndKeepTheirTitles) {
    const QString source = MakeDoc(QStringLiteral("source.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "Imported one");
        Item(d, QStringLiteral("0002\\"), "Imported two");
    });
    Start(MakeDoc(QStringLiteral("target.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "Target");
        Item(d, QStringLiteral("0001\\0001\\"), "Already there");
    }));
    Select(0);
    form_->Outline().Tree()->topLevelItem(0)->setExpanded(true);
    prompt_->AnswerOpenFiles({source});
    Run("Menu_ImportTreeBranch");

    const QList<TChildEntry> kids = Children(Doc(), kRoot + QStringLiteral("0001\\"));
    ASSERT_EQ(3, kids.size());
    std::map<QString, QString> byTitle;
    for (const TChildEntry &e : kids)
        byTitle[e.Hint] = e.Name;
    EXPECT_EQ(QStringLiteral("0001"), byTitle[QStringLiteral("Already there")]);
    EXPECT_EQ(QStringLiteral("0002"), byTitle[QStringLiteral("Imported two")]);
    const QString renamed = byTitle[QStringLiteral("Imported one")];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{4}$")).match(renamed).hasMatch());
    EXPECT_NE(QStringLiteral("0001"), renamed);
    // The target's children were read again and it stays expanded.
    QTreeWidgetItem *target = form_->Outline().Tree()->topLevelItem(0);
    EXPECT_EQ(3, target->childCount());
    EXPECT_TRUE(target->isExpanded());
}

TEST_F(TransferTest, ExportedBranchImportedIntoAnEmptyDocumentIsTheSameBranch) {
    const QString path = MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "Other");
        Item(d, QStringLiteral("0002\\"), "Branch");
        Put(d, QStringLiteral("0002\\_~_~_notes.rtf"), "{\\rtf1 branch note}");
        Put(d, QStringLiteral("0002\\pic.bin"), QByteArray("\x00\x01\x02 bytes", 9));
        Put(d, QStringLiteral("0002\\empty.txt"), QByteArray());
        Item(d, QStringLiteral("0002\\0005\\"), "Sub");
        Put(d, QStringLiteral("0002\\0005\\_~_~_notes.rtf"), "sub note");
    });
    Start(path);
    Select(1);
    const QString out = Path(QStringLiteral("exported.qmf"));
    prompt_->AnswerSaveFile(out);
    Run("Menu_ExportTreeBranch");
    EXPECT_EQ(QStringLiteral("branch_0"),
              prompt_->RecordsOf(TPromptKind::SaveFile).back().File.FileName);
    const QString original = Dump(Doc(), kRoot + QStringLiteral("0002\\"));
    ASSERT_FALSE(original.isEmpty());

    // Into an empty document: one top-level item, the branch.
    form_.reset();
    Start(MakeDoc(QStringLiteral("fresh.qmf")));
    prompt_->AnswerOpenFiles({out});
    Run("Menu_ImportTreeBranch");
    const QList<TChildEntry> top = Children(Doc(), kRoot);
    ASSERT_EQ(1, top.size());
    EXPECT_EQ(QStringLiteral("Branch"), top[0].Hint);
    EXPECT_EQ(original.toStdString(), Dump(Doc(), kRoot + top[0].Name + u'\\').toStdString());
    EXPECT_NE(-1, original.indexOf(QStringLiteral("file empty.txt = \n")));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
}

// A document imported into a plain item gets an encrypted branch of it in
// clear only after a question; No stops before anything of that branch is
// copied. Into an item below an encrypted branch of the open document the
// contents stay encrypted, and nothing is asked.
TEST_F(TransferTest, ImportingAnEncryptedBranchIntoClearAsksFirst) {
    const QByteArray secret = "IMPORTED-SECRET-NOTE-9090";
    const QString source = MakeDoc(QStringLiteral("source.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "Plain");
        Item(d, QStringLiteral("0002\\"), "Vault");
        Put(d, QStringLiteral("0002\\_~_~_notes.rtf"), secret);
        ASSERT_LE(0, dll_.qbx_folder_encrypt(
                         dll_.qbx_get_folder(
                             d, (kRoot + QStringLiteral("0002\\")).toUtf8().constData(), 0),
                         "source-pw", 1, 8));
    });
    const QString target = MakeDoc(QStringLiteral("target.qmf"), [&](QBX_DOC d) {
        EXPECT_TRUE(dll_.qbx_set_defpackmethod(d, QBX_PACK_NONE));
        Item(d, QStringLiteral("0001\\"), "Clear");
        Item(d, QStringLiteral("0002\\"), "Safe");
        ASSERT_LE(0, dll_.qbx_folder_encrypt(
                         dll_.qbx_get_folder(
                             d, (kRoot + QStringLiteral("0002\\")).toUtf8().constData(), 0),
                         "target-pw", 1, 8));
    });
    // The outline enters its first item, which is plain.
    Start(target);
    auto imported = [&] {
        Run("Menu_SaveDoc");
        return qmapptest::Holds(qmapptest::Readable(qmapptest::FileBytes(target)), secret);
    };
    const struct {
        TMsgResult Answer;
        bool Copied;
    } rows[] = {{TMsgResult::No, false}, {TMsgResult::Yes, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Copied);
        prompt_->Clear();
        Select(0);
        prompt_->AnswerOpenFiles({source});
        prompt_->AnswerPassword(QStringLiteral("source-pw")); // entering Vault to copy it
        prompt_->AnswerMessage(row.Answer);
        Run("Menu_ImportTreeBranch");
        const auto asked = prompt_->RecordsOf(TPromptKind::Message);
        ASSERT_FALSE(asked.empty());
        EXPECT_TRUE(asked[0].Text.startsWith(
            QStringLiteral("The branch 'Vault' of the imported document is encrypted: here its "
                           "contents will be in clear")))
            << asked[0].Text.toStdString();
        EXPECT_EQ(row.Copied ? 1u : 2u, asked.size()); // No: the report that the import stopped
        EXPECT_EQ(row.Copied, imported());
    }
    // Into the open document's encrypted branch: no question, nothing readable.
    form_.reset();
    prompt_->Clear();
    const QString fresh = MakeDoc(QStringLiteral("fresh.qmf"), [&](QBX_DOC d) {
        EXPECT_TRUE(dll_.qbx_set_defpackmethod(d, QBX_PACK_NONE));
        Item(d, QStringLiteral("0001\\"), "Safe");
        ASSERT_LE(0, dll_.qbx_folder_encrypt(
                         dll_.qbx_get_folder(
                             d, (kRoot + QStringLiteral("0001\\")).toUtf8().constData(), 0),
                         "target-pw", 1, 8));
    });
    prompt_->AnswerPassword(QStringLiteral("target-pw")); // the outline enters Safe
    Start(fresh);
    Select(0);
    prompt_->AnswerOpenFiles({source});
    prompt_->AnswerPassword(QStringLiteral("source-pw"));
    Run("Menu_ImportTreeBranch");
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::Message).empty());
    Run("Menu_SaveDoc");
    EXPECT_FALSE(qmapptest::Holds(qmapptest::Readable(qmapptest::FileBytes(fresh)), secret));
    EXPECT_EQ(2, Children(Doc(), kRoot + QStringLiteral("0001\\")).size());
}

// An exported branch, and a document imported, keep every entry's creation and
// modification times, hint and attribute words (a file of 2001 stays of 2001).
TEST_F(TransferTest, BranchExportAndDocumentImportKeepTimesHintsAndAttributes) {
    const TEntryTime created{2001, 2, 3, 0, 4, 5, 6, 70}, modified{2001, 8, 9, 0, 10, 11, 12, 130};
    const QString outside = Path(QStringLiteral("dated.bin"));
    WriteFile(outside, "from 2001");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {978350400, 0}}; // 2001-01-01 12:00 UTC
    ASSERT_EQ(0, utimensat(AT_FDCWD, QFile::encodeName(outside).constData(), times, 0));
    const QStringList entries = {QStringLiteral("0002\\"), QStringLiteral("0002\\dated.bin"),
                                 QStringLiteral("0002\\marked.txt"),
                                 QStringLiteral("0002\\0005\\")};
    const QString path = MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0002\\"), "Branch");
        ASSERT_LE(0, dll_.qbx_import_file(d, U8(kRoot + entries[1]), U8(outside)));
        Put(d, entries[2], "marked");
        Item(d, entries[3], "Sub");
        QBX_ENTRY marked = dll_.qbx_get_file(d, U8(kRoot + entries[2]), 0);
        ASSERT_TRUE(dll_.qbx_entry_sethint(marked, "a comment") &&
                    dll_.qbx_entry_setappattr(marked, 0x40) &&
                    dll_.qbx_entry_setattr(marked, QBX_ATTR_READONLY | 0x100));
        // The dated file keeps the outside file's time; the others get theirs.
        ASSERT_TRUE(
            dll_.qbx_entry_settime(dll_.qbx_get_file(d, U8(kRoot + entries[1]), 0), 0, created));
        for (const QString &e : {entries[0], entries[2], entries[3]}) {
            QBX_ENTRY entry = e.endsWith(u'\\') ? dll_.qbx_get_folder(d, U8(kRoot + e), 0)
                                                : dll_.qbx_get_file(d, U8(kRoot + e), 0);
            ASSERT_TRUE(dll_.qbx_entry_settime(entry, 0, created) &&
                        dll_.qbx_entry_settime(entry, 1, modified))
                << e.toStdString();
        }
    });
    // What a copy must keep of an entry, as text.
    auto words = [&](QBX_DOC d, const QString &at) {
        QBX_ENTRY e = at.endsWith(u'\\') ? dll_.qbx_get_folder(d, U8(at), 0)
                                         : dll_.qbx_get_file(d, U8(at), 0);
        if (!e) return QStringLiteral("<missing>");
        QString s;
        for (int32_t which : {0, 1}) {
            const TEntryTime t = dll_.qbx_entry_gettime(e, which);
            s += QStringLiteral("%1-%2-%3 %4:%5:%6.%7 ")
                     .arg(t.wYear)
                     .arg(t.wMonth)
                     .arg(t.wDay)
                     .arg(t.wHour)
                     .arg(t.wMinute)
                     .arg(t.wSecond)
                     .arg(t.wMilliseconds);
        }
        return s + QStringLiteral("'%1' %2 %3")
                       .arg(QString::fromUtf8(dll_.qbx_entry_gethint(e)))
                       .arg(dll_.qbx_entry_getattr(e))
                       .arg(dll_.qbx_entry_getappattr(e));
    };
    Start(path);
    Select(0);
    QStringList original;
    for (const QString &e : entries)
        original << words(Doc(), kRoot + e);
    EXPECT_TRUE(original[1].startsWith(QStringLiteral("2001-2-3 "))) << original[1].toStdString();
    EXPECT_TRUE(original[1].contains(QStringLiteral(" 2001-1-1 "))) << original[1].toStdString();
    const QString out = Path(QStringLiteral("exported.qmf"));
    prompt_->AnswerSaveFile(out);
    Run("Menu_ExportTreeBranch");
    form_.reset();

    QBX_DOC exported = dll_.qbx_open(U8(out), 1, nullptr);
    ASSERT_NE(nullptr, exported);
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(original[i].toStdString(), words(exported, kRoot + entries[i]).toStdString());
    dll_.qbx_close(exported);

    Start(MakeDoc(QStringLiteral("fresh.qmf")));
    prompt_->AnswerOpenFiles({out});
    Run("Menu_ImportTreeBranch");
    const QList<TChildEntry> top = Children(Doc(), kRoot);
    ASSERT_EQ(1, top.size());
    const QString item = kRoot + top[0].Name + u'\\';
    EXPECT_EQ(original[0].toStdString(), words(Doc(), item).toStdString());
    for (int i = 1; i < entries.size(); ++i)
        EXPECT_EQ(original[i].toStdString(), words(Doc(), item + entries[i].mid(5)).toStdString());
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
}

// A failure part way names the entry and says that what came before stays.
TEST_F(TransferTest, DocumentImportThatFailsPartWaySaysWhatStays) {
    const QString source = MakeDoc(QStringLiteral("source.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "Open");
        Put(d, QStringLiteral("0001\\a.txt"), "a");
        Item(d, QStringLiteral("0002\\"), "Locked");
        Put(d, QStringLiteral("0002\\b.txt"), "b");
        ASSERT_TRUE(dll_.qbx_set_folderpasswd(d, "\\Organizer\\data\\0002\\", "secret"));
    });
    Start(MakeDoc(QStringLiteral("empty.qmf")));
    prompt_->AnswerOpenFiles({source});
    prompt_->CancelPassword();
    Run("Menu_ImportTreeBranch");

    const QStringList msgs = Messages();
    ASSERT_EQ(1, msgs.size());
    EXPECT_TRUE(msgs[0].contains(QStringLiteral("0002"))) << msgs[0].toStdString();
    EXPECT_TRUE(msgs[0].contains(QStringLiteral("stays"))) << msgs[0].toStdString();
    EXPECT_FALSE(msgs[0].contains(QStringLiteral("success"), Qt::CaseInsensitive));
    // The first item came across whole and is shown.
    EXPECT_EQ(QByteArray("a"), FileBytes(Doc(), kRoot + QStringLiteral("0001\\a.txt")));
    EXPECT_LE(1, form_->Outline().Tree()->topLevelItemCount());
}

// ---- folders ----

class FolderTree {
  public:
    explicit FolderTree(const QString &root) : root_(root) { QDir().mkpath(root); }
    void File(const QString &rel, const QByteArray &bytes) {
        const QString p = root_ + u'/' + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void Link(const QString &rel, const QString &target) {
        ASSERT_TRUE(QFile::link(target, root_ + u'/' + rel));
    }
    QString root_;
};

TEST_F(TransferTest, FolderWithBodiesImportsEveryFileAndNeverFollowsALinkBackUp) {
    FolderTree t(Path(QStringLiteral("outside")));
    t.File(QStringLiteral("empty.txt"), QByteArray());
    t.File(QStringLiteral("a b.txt"), "hello");
    t.File(QStringLiteral("sub/inner.bin"), "inner");
    t.File(QStringLiteral("sub/what?.txt"), "odd name");
    t.Link(QStringLiteral("sub/loop"), t.root_); // leads back up
    // One name in a document, which folds case: neither may replace the other.
    t.File(QStringLiteral("Case.txt"), "upper");
    t.File(QStringLiteral("case.txt"), "lower");
    Start(MakeDoc(QStringLiteral("doc.qmf"),
                  [&](QBX_DOC d) { Item(d, QStringLiteral("0001\\"), "Top"); }));
    Select(0);
    prompt_->AnswerFolder(t.root_);
    prompt_->AnswerMessage(TMsgResult::Yes); // copy the bodies
    Run("Menu_ImportFromWinFolder");
    // The outline's refresh is over: its hint does not stay.
    EXPECT_NE(QStringLiteral("Refresh outline ..."), form_->HintLine());

    const QList<TChildEntry> kids = Children(Doc(), kRoot + QStringLiteral("0001\\"));
    ASSERT_EQ(1, kids.size());
    EXPECT_EQ(QDir::toNativeSeparators(t.root_), kids[0].Hint);
    const QString item = kRoot + QStringLiteral("0001\\") + kids[0].Name + u'\\';
    EXPECT_EQ(QByteArray(), FileBytes(Doc(), item + QStringLiteral("empty.txt")));
    EXPECT_EQ(QByteArray("hello"), FileBytes(Doc(), item + QStringLiteral("a b.txt")));
    QByteArrayList bodies;
    for (const TChildEntry &e : Children(Doc(), item))
        if (!e.Folder && e.Name.startsWith(QStringLiteral("case"), Qt::CaseInsensitive))
            bodies << FileBytes(Doc(), item + e.Name);
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(QByteArrayList({"lower", "upper"}), bodies);
    const QList<TChildEntry> sub = Children(Doc(), item);
    QList<TChildEntry> folders;
    for (const TChildEntry &e : sub)
        if (e.Folder) folders << e;
    ASSERT_EQ(1, folders.size()); // the link is no folder of its own
    EXPECT_EQ(QStringLiteral("sub"), folders[0].Hint);
    const QString subPath = item + folders[0].Name + u'\\';
    EXPECT_EQ(QByteArray("inner"), FileBytes(Doc(), subPath + QStringLiteral("inner.bin")));
    // A name the document refuses is made valid.
    EXPECT_EQ(QByteArray("odd name"), FileBytes(Doc(), subPath + QStringLiteral("what_.txt")));
    // The link is listed once, as where it leads.
    const QString note =
        QString::fromUtf8(FileBytes(Doc(), subPath + QStringLiteral("_~_~_notes.rtf")));
    EXPECT_TRUE(note.contains(QStringLiteral("file://") + t.root_)) << note.toStdString();
    for (const TChildEntry &e : Children(Doc(), subPath))
        EXPECT_FALSE(e.Folder) << e.Name.toStdString();
    EXPECT_EQ(t.root_, form_->Options().PathHistory.MapDir);
    EXPECT_EQ(1, Messages().size()) << Messages().join(u'|').toStdString(); // the question only
    // The selected item shows the new one.
    EXPECT_EQ(1, form_->Outline().Tree()->topLevelItem(0)->childCount());
}

TEST_F(TransferTest, FolderListingWritesFourLinesPerMatchingFile) {
    FolderTree t(Path(QStringLiteral("my files")));
    t.File(QStringLiteral("a.txt"), "12345");
    t.File(QStringLiteral("b.doc"), "1");
    t.File(QStringLiteral("skip/x.txt"), "x");
    t.File(QStringLiteral("keep/y.txt"), "yy");
    Start(MakeDoc(QStringLiteral("doc.qmf")));
    form_->Options().TreeImport.FileWildcard = QStringLiteral("*.TXT");
    form_->Options().TreeImport.FolderWildcard = QStringLiteral("k*");
    prompt_->AnswerFolder(t.root_);
    prompt_->AnswerMessage(TMsgResult::No); // listing only
    Run("Menu_ImportFromWinFolder");

    const QList<TChildEntry> top = Children(Doc(), kRoot);
    ASSERT_EQ(1, top.size());
    const QString item = kRoot + top[0].Name + u'\\';
    const QStringList lines =
        QString::fromUtf8(FileBytes(Doc(), item + QStringLiteral("_~_~_notes.rtf")))
            .split(QStringLiteral("\r\n"));
    ASSERT_EQ(4, lines.size()) << lines.join(u'|').toStdString();
    EXPECT_EQ(QString(), lines[0]);
    EXPECT_EQ(QStringLiteral("[ 1 ]"), lines[1]);
    QString url = QStringLiteral("file://") + t.root_ + QStringLiteral("/a.txt");
    url.replace(u' ', QStringLiteral("%20"));
    EXPECT_EQ(url, lines[2]);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Modify Time : "))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\tFile Size : 5"))) << lines[3].toStdString();
    // No bodies, and only the folder that matches.
    QStringList names;
    for (const TChildEntry &e : Children(Doc(), item))
        names << (e.Folder ? e.Hint : e.Name);
    names.sort();
    EXPECT_EQ(QStringList({QStringLiteral("_~_~_notes.rtf"), QStringLiteral("keep")}), names);
}

// Failing part way (the next file vanished) names it; the files before stay.
TEST_F(TransferTest, FolderImportThatFailsPartWayKeepsWhatCameBefore) {
    FolderTree t(Path(QStringLiteral("outside")));
    t.File(QStringLiteral("a.txt"), "a");
    t.File(QStringLiteral("b.txt"), "b");
    t.File(QStringLiteral("c.txt"), "c");
    const QString path = MakeDoc(QStringLiteral("doc.qmf"),
                                 [&](QBX_DOC d) { Item(d, QStringLiteral("0001\\"), "T"); });
    QBX_DOC doc = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
    ASSERT_NE(nullptr, doc);
    TFolderImport import(dll_, doc);
    import.Progress = [&](const QString &p, int) {
        if (p.endsWith(QStringLiteral("a.txt"))) QFile::remove(t.root_ + QStringLiteral("/b.txt"));
};
import.Aborted = [] { return false;
}
;
// b.txt is listed before a.txt's import removes it, then cannot be read.
EXPECT_FALSE(import.ImportFolder(t.root_, kRoot + QStringLiteral("0001\\"),
                                 TFolderImport::TMode::Bodies));
EXPECT_TRUE(import.FailedPath().endsWith(QStringLiteral("b.txt")))
    << import.FailedPath().toStdString();
EXPECT_FALSE(import.Error().isEmpty());
EXPECT_EQ(1, import.Files());
EXPECT_EQ(QByteArray("a"), FileBytes(doc, kRoot + QStringLiteral("0001\\a.txt")));
EXPECT_EQ(QByteArray("<missing>"), FileBytes(doc, kRoot + QStringLiteral("0001\\c.txt")));
dll_.qbx_close(doc);
}

// Without packing an empty file is stored as no content at all, which the
// library reports as -1 with no error: the import goes on past it.
TEST_F(TransferTest, FolderBodiesWithoutPackingKeepEmptyFiles) {
    FolderTree t(Path(QStringLiteral("outside")));
    t.File(QStringLiteral("a empty.txt"), QByteArray());
    t.File(QStringLiteral("b.txt"), "after the empty one");
    t.File(QStringLiteral("sub/empty too.txt"), QByteArray());
    const QString path = MakeDoc(QStringLiteral("doc.qmf"),
                                 [&](QBX_DOC d) { Item(d, QStringLiteral("0001\\"), "T"); });
    QBX_DOC doc = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
    ASSERT_NE(nullptr, doc);
    dll_.qbx_set_defpackmethod(doc, -1);
    ASSERT_EQ(-1, dll_.qbx_get_defpackmethod(doc));
    TFolderImport importer(dll_, doc);
    const QString item = kRoot + QStringLiteral("0001\\");
    EXPECT_TRUE(importer.ImportFolder(t.root_, item, TFolderImport::TMode::Bodies))
        << importer.Error().toStdString() << " " << importer.FailedPath().toStdString();
    EXPECT_EQ(3, importer.Files());
    EXPECT_EQ(1, importer.Folders());
    // An empty entry has no content to export: its size is what shows it.
    auto size = [&](const QString &path) -> int32_t {
        QBX_ENTRY f = dll_.qbx_get_file(doc, path.toUtf8().constData(), 0);
        return f ? dll_.qbx_file_getsize(f, 0) : -1;
    };
    EXPECT_EQ(0, size(item + QStringLiteral("a empty.txt")));
    EXPECT_EQ(QByteArray("after the empty one"), FileBytes(doc, item + QStringLiteral("b.txt")));
    EXPECT_EQ(0, size(item + QStringLiteral("sub\\empty too.txt")));
    // Copied to another document, empty files stay empty, also one copied
    // right after a file with content.
    const QString other = MakeDoc(QStringLiteral("other.qmf"), [](QBX_DOC) {});
    QBX_DOC target = dll_.qbx_open(other.toUtf8().constData(), 0, nullptr);
    ASSERT_NE(nullptr, target);
    dll_.qbx_set_defpackmethod(target, -1);
    ASSERT_NE(nullptr, dll_.qbx_get_folder(
                           target, (kRoot + QStringLiteral("copy\\")).toUtf8().constData(), 1));
    TBranchCopy copy(dll_, doc, target);
    EXPECT_TRUE(copy.Run(item, kRoot + QStringLiteral("copy\\"), 0)) << copy.Error().toStdString();
    auto sizeIn = [&](QBX_DOC d, const QString &path) -> int32_t {
        QBX_ENTRY f = dll_.qbx_get_file(d, path.toUtf8().constData(), 0);
        return f ? dll_.qbx_file_getsize(f, 0) : -1;
    };
    EXPECT_EQ(0, sizeIn(target, kRoot + QStringLiteral("copy\\a empty.txt")));
    EXPECT_EQ(QByteArray("after the empty one"),
              FileBytes(target, kRoot + QStringLiteral("copy\\b.txt")));
    EXPECT_EQ(0, sizeIn(target, kRoot + QStringLiteral("copy\\sub\\empty too.txt")));
    dll_.qbx_close(target);
    // A real failure is not taken for an empty file: one that vanished after
    // the folder was read still fails the import, and is named.
    t.File(QStringLiteral("c.txt"), "c");
    importer.Progress = [&](const QString &p, int) {
        if (p.endsWith(QStringLiteral("b.txt"))) QFile::remove(t.root_ + QStringLiteral("/c.txt"));
    };
    EXPECT_FALSE(importer.ImportFolder(t.root_, item, TFolderImport::TMode::Bodies));
    EXPECT_TRUE(importer.FailedPath().endsWith(QStringLiteral("c.txt")))
        << importer.FailedPath().toStdString();
    EXPECT_FALSE(importer.Error().isEmpty());
    dll_.qbx_close(doc);
}

// Esc during an import asks, and Yes stops it with what was done kept.
TEST_F(TransferTest, EscStopsAFolderImport) {
    FolderTree t(Path(QStringLiteral("outside")));
    for (int i = 0; i < 5; ++i)
        t.File(QStringLiteral("f%1.txt").arg(i), "x");
    Start(MakeDoc(QStringLiteral("doc.qmf")));
    prompt_->AnswerFolder(t.root_);
    prompt_->AnswerMessage(TMsgResult::Yes); // bodies
    prompt_->AnswerMessage(TMsgResult::Yes); // abort importing
    // The key waits in the queue until the import first lets the window work.
    QCoreApplication::postEvent(form_.get(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    TriggerEnabled(*form_, "Menu_ImportFromWinFolder");
    const QStringList msgs = Messages();
    ASSERT_EQ(3, msgs.size()) << msgs.join(u'|').toStdString();
    EXPECT_EQ(QStringLiteral("Abort importing ?"), msgs[1]);
    EXPECT_TRUE(msgs[2].contains(QStringLiteral("stopped by the user"))) << msgs[2].toStdString();
    const QList<TChildEntry> top = Children(Doc(), kRoot);
    ASSERT_EQ(1, top.size());
    int files = 0;
    for (const TChildEntry &e : Children(Doc(), kRoot + top[0].Name + u'\\'))
        files += !e.Folder;
    EXPECT_LT(files, 5);
    EXPECT_FALSE(form_->Session().ViewOnly);
}

// A big file inside a folder import or a branch copy is copied behind the
// progress dialog: Esc or Cancel there stops the whole transfer at once. The
// stopped file leaves no entry and no temporary file, the window takes no
// click or key meanwhile, and the message says what stays.
TEST_F(TransferTest, ABigFileStopsAFolderImportOrABranchCopyFromItsProgressDialog) {
    qmapptest::TScopedTmpDir tmp(Path(QStringLiteral("tmp")));

    QByteArray big(64 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 7);
    FolderTree outside(Path(QStringLiteral("outside")));
    outside.File(QStringLiteral("big.bin"), big);
    const QString withBig = MakeDoc(QStringLiteral("big.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0002\\"), "Branch");
        Item(d, QStringLiteral("0003\\"), "Other");
        ASSERT_LE(0, dll_.qbx_import_file(d, U8(kRoot + QStringLiteral("0002\\big.bin")),
                                          U8(outside.root_ + QStringLiteral("/big.bin"))));
    });
    const QString exported = Path(QStringLiteral("exported.qmf"));
    auto twoItems = [&](const QString &name) {
        return MakeDoc(name, [&](QBX_DOC d) {
            Item(d, QStringLiteral("0001\\"), "Here");
            Item(d, QStringLiteral("0004\\"), "There");
        });
    };
    auto show = [&](const QString &path) {
        Start(path);
        form_->show();
        Select(0);
    };

    using qmapptest::TStopBy;
    const struct {
        const char *name;
        TStopBy how;
        std::function<void()> start;
        // The document the stopped file would have gone into, and where.
        std::function<QBX_DOC()> into;
        QString bigPath;
    } cases[] = {
        {"folder import, Esc", TStopBy::Esc,
         [&] {
             show(twoItems(QStringLiteral("folder.qmf")));
             prompt_->AnswerFolder(outside.root_);
             prompt_->AnswerMessage(TMsgResult::Yes); // bodies
             TriggerEnabled(*form_, "Menu_ImportFromWinFolder");
         },
         [&] { return Doc(); }, QString()},
        {"branch import, Cancel clicked", TStopBy::CancelClick,
         [&] {
             show(twoItems(QStringLiteral("import.qmf")));
             prompt_->AnswerOpenFiles({withBig});
             TriggerEnabled(*form_, "Menu_ImportTreeBranch");
         },
         [&] { return Doc(); }, QString()},
        {"branch export, Esc", TStopBy::Esc,
         [&] {
             show(withBig);
             prompt_->AnswerSaveFile(exported);
             TriggerEnabled(*form_, "Menu_ExportTreeBranch");
         },
         [&] { return dll_.qbx_open(U8(exported), 1, nullptr); },
         kRoot + QStringLiteral("0002\\big.bin")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool stopped = false, heldAfterStop = false, keptSelection = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (stopped || !form_ || !qmapptest::StopLongCall(*form_, c.how, heldAfterStop)) return;
            stopped = true;
            // The user clicks another item and types while the call ends.
            QTreeWidget *tree = form_->Outline().Tree();
            QTreeWidgetItem *current = form_->Outline().CurrentItem();
            QTreeWidgetItem *other = tree->topLevelItem(1);
            ASSERT_TRUE(current && other && current != other);
            const QPoint at =
                tree->viewport()->mapTo(form_.get(), tree->visualItemRect(other).center());
            QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::keyClick(form_->windowHandle(), Qt::Key_X);
            QApplication::processEvents();
            keptSelection = form_->Outline().CurrentItem() == current;
        });
        poll.start();
        form_.reset();
        c.start();
        Settle();
        poll.stop();
        ASSERT_TRUE(form_);
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(heldAfterStop);
        EXPECT_TRUE(keptSelection);
        EXPECT_FALSE(form_->Session().ViewOnly);
        EXPECT_FALSE(form_->Session().LibraryBusy);
        const QStringList msgs = Messages();
        ASSERT_FALSE(msgs.isEmpty());
        EXPECT_TRUE(msgs.back().contains(QStringLiteral("topped by the user")))
            << msgs.back().toStdString();
        EXPECT_TRUE(msgs.back().contains(QStringLiteral("stays"))) << msgs.back().toStdString();
        EXPECT_TRUE(tmp.Empty());
        // No entry of the stopped file anywhere in the document it went into.
        QBX_DOC into = c.into();
        ASSERT_NE(nullptr, into);
        EXPECT_EQ(-1, Dump(into, kRoot).indexOf(QStringLiteral("file big.bin")))
            << Dump(into, kRoot).toStdString();
        if (into != Doc()) dll_.qbx_close(into);
        prompt_->Clear();
    }
}

// ---- bookmarks ----

TEST_F(TransferTest, UrlLines) {
    struct Case {
        const char *Line, *Url;
    } cases[] = {
        {"URL=file://C:\\My Docs\\a.txt", "file://C:\\MyDocs\\a.txt"},
        {"  url = https://example.org/x \t", "https://example.org/x"},
        {"IconFile=C:\\x.ico", ""},
        {"URL=short", ""}, // thirteen characters or fewer
        {"Prefix URL=http://a/URL=b", "http://a/URL=b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QString::fromUtf8(c.Url), TransferText::UrlFileLine(QString::fromUtf8(c.Line)))
            << c.Line;
}

TEST_F(TransferTest, BookmarkFolderBecomesItemsWithLinkNotes) {
    FolderTree t(Path(QStringLiteral("Favorites")));
    t.File(QStringLiteral("My Site.url"),
           "[InternetShortcut]\r\nURL=file://C:\\My Docs\\a.txt\r\n");
    t.File(QStringLiteral("notes.txt"), "URL=http://not.a.bookmark/");
    t.File(QStringLiteral("News/Paper.URL"), "[InternetShortcut]\nURL=https://news.example/\n");
    Start(MakeDoc(QStringLiteral("doc.qmf")));
    prompt_->AnswerFolder(t.root_);
    Run("Menu_ImportBookmarksIE");

    const QList<TChildEntry> top = Children(Doc(), kRoot);
    ASSERT_EQ(1, top.size());
    EXPECT_EQ(QStringLiteral("Favorites (%1)")
                  .arg(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)),
              top[0].Hint);
    const QString item = kRoot + top[0].Name + u'\\';
    EXPECT_EQ(
        QStringLiteral("[ 1 ]\r\nfile://C:\\MyDocs\\a.txt\r\nTitle: My Site\r\nDescription: \r\n"
                       "Comment: \r\n"),
        QString::fromUtf8(FileBytes(Doc(), item + QStringLiteral("_~_~_notes.rtf"))));
    const QList<TChildEntry> kids = Children(Doc(), item);
    ASSERT_EQ(2, kids.size());
    EXPECT_EQ(QStringLiteral("News"), kids[1].Hint);
    EXPECT_TRUE(QString::fromUtf8(
                    FileBytes(Doc(), item + kids[1].Name + QStringLiteral("\\_~_~_notes.rtf")))
                    .contains(QStringLiteral("https://news.example/\r\nTitle: Paper\r\n")));
}

namespace {
// As a browser writes it: loose HTML, upper-case tags, attributes it adds,
// entities in titles, a description, nested and empty folders.
const char kBookmarksHtml[] = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<meta http-equiv="Content-Security-Policy"
      content="default-src 'self'; script-src 'none'; img-src data: *; object-src 'none'"></meta>
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>

<DL><p>
    <DT><A HREF="https://www.example.com/" ADD_DATE="1700000000" LAST_MODIFIED="1700000001" ICON_URI="https://www.example.com/favicon.ico">Example &amp; Co</A>
    <DD>The example site
    <DT><H3 ADD_DATE="1700000002" LAST_MODIFIED="1700000003" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks Toolbar</H3>
    <DL><p>
        <DT><A HREF="https://news.example.org/?a=1&amp;b=2" ADD_DATE="1700000004">News</A>
        <DT><H3 ADD_DATE="1700000005">Dev: C/C++</H3>
        <DL><p>
            <DT><A HREF="https://en.cppreference.com/" ADD_DATE="1700000006">cppreference</A>
            <DT><A HREF="https://doc.qt.io/" ADD_DATE="1700000007">Qt &lt;docs&gt;</A>
        </DL><p>
    </DL><p>
    <DT><H3>Empty</H3>
    <DL><p>
    </DL><p>
    <DT><A HREF="place:sort=8&amp;maxResults=10">Recent</A>
</DL>
)";
} // namespace

TEST_F(TransferTest, BookmarksFileParsesFoldersAndLinks) {
    const TBookmarkFolder root = BookmarksFile::Parse(QByteArray(kBookmarksHtml));
    ASSERT_EQ(1, root.Links.size());
    EXPECT_EQ(QStringLiteral("https://www.example.com/"), root.Links[0].Url);
    EXPECT_EQ(QStringLiteral("Example & Co"), root.Links[0].Title);
    EXPECT_EQ(QStringLiteral("The example site"), root.Links[0].Description);
    EXPECT_EQ(1, root.Queries); // the browser's saved query is no bookmark
    ASSERT_EQ(2, root.Folders.size());
    const TBookmarkFolder &bar = root.Folders[0];
    EXPECT_EQ(QStringLiteral("Bookmarks Toolbar"), bar.Title);
    ASSERT_EQ(1, bar.Links.size());
    EXPECT_EQ(QStringLiteral("https://news.example.org/?a=1&b=2"), bar.Links[0].Url);
    ASSERT_EQ(1, bar.Folders.size());
    EXPECT_EQ(QStringLiteral("Dev: C/C++"), bar.Folders[0].Title);
    ASSERT_EQ(2, bar.Folders[0].Links.size());
    EXPECT_EQ(QStringLiteral("Qt <docs>"), bar.Folders[0].Links[1].Title);
    EXPECT_EQ(QStringLiteral("Empty"), root.Folders[1].Title);
    EXPECT_TRUE(root.Folders[1].Links.isEmpty());
}

TEST_F(TransferTest, BookmarksFileImportGivesTheSameFoldersAndLinks) {
    const QString file = Path(QStringLiteral("bookmarks.html"));
    WriteFile(file, kBookmarksHtml);
    Start(MakeDoc(QStringLiteral("doc.qmf")));
    prompt_->AnswerOpenFiles({file});
    Run("Menu_ImportBookmarksFile");

    const QList<TChildEntry> top = Children(Doc(), kRoot);
    ASSERT_EQ(1, top.size());
    const QString item = kRoot + top[0].Name + u'\\';
    EXPECT_EQ(QStringLiteral("[ 1 ]\r\nhttps://www.example.com/\r\nTitle: Example & Co\r\n"
                             "Description: The example site\r\nComment: \r\n"),
              QString::fromUtf8(FileBytes(Doc(), item + QStringLiteral("_~_~_notes.rtf"))));
    QStringList titles;
    std::function<void(const QString &, int)> walk = [&](const QString &p, int depth) {
        for (const TChildEntry &e : Children(Doc(), p))
            if (e.Folder) {
                titles << QString(depth, u'-') + e.Hint;
                walk(p + e.Name + u'\\', depth + 1);
            }
    };
    walk(item, 0);
    EXPECT_EQ(QStringList({QStringLiteral("Bookmarks Toolbar"), QStringLiteral("-Dev: C/C++"),
                           QStringLiteral("Empty")}),
              titles);
    // A refused file is said so, and nothing is made.
    prompt_->AnswerOpenFiles({Path(QStringLiteral("doc.qmf"))});
    Run("Menu_ImportBookmarksFile");
    EXPECT_EQ(1, Children(Doc(), kRoot).size());
    ASSERT_EQ(1, Messages().size());
}

// What a bookmarks file holds that is no bookmark is left out and counted;
// a folder's description is kept.
TEST_F(TransferTest, BookmarksFileLeavesOutWhatLeadsNowhereAndKeepsFolderDescriptions) {
    // The tree as text: folders with their description, links, and the counts.
    std::function<QString(const TBookmarkFolder &, int)> dump = [&](const TBookmarkFolder &f,
                                                                    int depth) {
        QString s;
        const QString pad(depth * 2, u' ');
        for (const auto &l : f.Links)
            s += pad + l.Url + u'|' + l.Title + u'|' + l.Description + u'\n';
        for (const TBookmarkFolder &sub : f.Folders)
            s += pad + QStringLiteral("[%1|%2]\n").arg(sub.Title, sub.Description) +
                 dump(sub, depth + 1);
        return s;
    };
    const struct {
        const char *name;
        const char *html;
        const char *tree;
        int noAddress, queries;
    } cases[] = {
        {"anchor without HREF",
         "<DL><p><DT><A NAME=\"x\">Anchor</A><DD>not a link's\n"
         "<DT><A HREF=\"https://a.example/\">A</A></DL>",
         "https://a.example/|A|\n", 1, 0},
        {"empty HREF", "<DL><p><DT><A HREF=\"\">Empty</A><DT><A HREF=\"  \">Blank</A></DL>", "", 2,
         0},
        {"place: queries in folders",
         "<DL><p><DT><A HREF=\"place:sort=8\">Recent</A>"
         "<DT><H3>Bar</H3><DL><p><DT><A HREF=\"PLACE:folder=1\">Most visited</A>"
         "<DT><A HREF=\"https://b.example/\">B</A></DL></DL>",
         "[Bar|]\n  https://b.example/|B|\n", 0, 2},
        {"folder descriptions",
         "<DL><p><DT><H3 ADD_DATE=\"1\">Work</H3>\n<DD>Links for work &amp; more\n<DL><p>"
         "<DT><A HREF=\"https://w.example/\">W</A>\n<DD>the W site\n"
         "<DT><H3>Plain</H3><DL><p></DL></DL></DL>",
         "[Work|Links for work & more]\n  https://w.example/|W|the W site\n  [Plain|]\n", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TBookmarkFolder root = BookmarksFile::Parse(QByteArray(c.html));
        EXPECT_EQ(QString::fromUtf8(c.tree).toStdString(), dump(root, 0).toStdString());
        EXPECT_EQ(c.noAddress, root.NoAddress);
        EXPECT_EQ(c.queries, root.Queries);
    }
}

// The import is titled with the file's name and the day; a folder's
// description heads its note; what was left out is counted on the hint line.
TEST_F(TransferTest, BookmarksFileImportTitlesItselfAndSummarises) {
    const QString file = Path(QStringLiteral("firefox.html"));
    WriteFile(file, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                    "<DT><A HREF=\"place:sort=8\">Recent</A>\n"
                    "<DT><A NAME=\"top\">No link</A>\n"
                    "<DT><H3>Work</H3>\n<DD>Links for work\n<DL><p>\n"
                    "<DT><A HREF=\"https://w.example/\">W</A>\n</DL><p>\n</DL>\n");
    Start(MakeDoc(QStringLiteral("doc.qmf")));
    prompt_->AnswerOpenFiles({file});
    Run("Menu_ImportBookmarksFile");
    prompt_->AnswerOpenFiles({file});
    Run("Menu_ImportBookmarksFile");

    const QString title =
        QStringLiteral("firefox.html (%1)")
            .arg(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    const QList<TChildEntry> top = Children(Doc(), kRoot);
    ASSERT_EQ(2, top.size());
    for (const TChildEntry &t : top)
        EXPECT_EQ(title, t.Hint);
    const QString item = kRoot + top[0].Name + u'\\';
    EXPECT_EQ(QByteArray("<missing>"), FileBytes(Doc(), item + QStringLiteral("_~_~_notes.rtf")));
    const QList<TChildEntry> kids = Children(Doc(), item);
    ASSERT_EQ(1, kids.size());
    EXPECT_EQ(QStringLiteral("Work"), kids[0].Hint);
    EXPECT_TRUE(FileBytes(Doc(), item + kids[0].Name + QStringLiteral("\\_~_~_notes.rtf"))
                    .startsWith("Links for work\r\n[ 1 ]\r\nhttps://w.example/\r\n"));
    EXPECT_EQ(QStringLiteral("Imported 1 bookmark in 2 folders. Skipped 1 browser query (place:). "
                             "Skipped 1 link without an address."),
              form_->HintLine().trimmed());
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
}

// The filter picked in the save dialog decides the extension of a name typed
// without one, and what is written.
TEST_F(TransferTest, TextExportTakesTheExtensionOfThePickedFilter) {
    const QString path = MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "Title");
        Put(d, QStringLiteral("0001\\_~_~_notes.rtf"), "{\\rtf1 plain words}");
    });
    // The program's own file dialog, filled in as the user does.
    WriteFile(ConfigPath(), "MainForm.StartCount\t\t=1");
    TStartupOptions o = Options({path});
    o.Prompt = nullptr;
    form_ = std::make_unique<TMainForm>(o);
    ASSERT_NE(nullptr, form_->Session().Handle());
    Settle();
    Select(0);
    const struct {
        const char *filter;
        const char *typed, *written;
        bool rtf;
    } cases[] = {
        {"Plain text file(*.txt) (*.txt)", "plain", "plain.txt", false},
        {"Rich text file(*.rtf) (*.rtf)", "rich", "rich.rtf", true},
        {"Plain text file(*.txt) (*.txt)", "named.text", "named.text", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        bool filled = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, dialog);
            dialog->setDirectory(dir_.path());
            // The filter picked in its list with the keyboard.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(nullptr, types);
            const int wanted = types->findText(QString::fromLatin1(c.filter));
            ASSERT_LE(0, wanted);
            types->setFocus();
            while (types->currentIndex() != wanted)
                QTest::keyClick(types, wanted > types->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_EQ(QString::fromLatin1(c.filter), dialog->selectedNameFilter());
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nullptr, name);
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QString::fromLatin1(c.typed));
            QTest::keyClick(name, Qt::Key_Return);
            filled = true;
        });
        Run("Menu_ExportToText");
        EXPECT_TRUE(filled);
        const QByteArray bytes = ReadAll(Path(QString::fromLatin1(c.written)));
        EXPECT_TRUE(bytes.contains("plain words")) << bytes.toStdString();
        EXPECT_EQ(c.rtf, bytes.startsWith("{\\rtf")) << bytes.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("plain.rtf"))));
}

// ---- text and HTML ----

TEST_F(TransferTest, TextExportOfItemsWithoutNotesIsEmpty) {
    Start(MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "A");
        Item(d, QStringLiteral("0001\\0002\\"), "B");
        Put(d, QStringLiteral("0001\\0002\\_~_~_notes.rtf"), QByteArray()); // empty note
    }));
    const QString out = Path(QStringLiteral("out.txt"));
    prompt_->AnswerSaveFile(out, 2);
    Run("Menu_ExportToText");
    EXPECT_EQ(QStringLiteral("text_0"),
              prompt_->RecordsOf(TPromptKind::SaveFile).back().File.FileName);
    EXPECT_TRUE(QFileInfo::exists(out));
    EXPECT_EQ(QByteArray(), ReadAll(out));
    EXPECT_EQ(out, form_->Options().PathHistory.TxtFile);
}

TEST_F(TransferTest, TextExportGivesTitlesThenNotesInOutlineOrder) {
    Start(MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "Parent");
        Put(d, QStringLiteral("0001\\_~_~_notes.rtf"), "{\\rtf1\\ansi parent {\\i note}}");
        Item(d, QStringLiteral("0001\\0002\\"), "Quiet child");
        Item(d, QStringLiteral("0001\\0003\\"), "Child");
        Put(d, QStringLiteral("0001\\0003\\_~_~_notes.rtf"), "plain child note");
        Item(d, QStringLiteral("0009\\"), "Outside the branch");
        Put(d, QStringLiteral("0009\\_~_~_notes.rtf"), "not exported");
    }));
    Select(0);
    const QString out = Path(QStringLiteral("out.rtf"));
    prompt_->AnswerSaveFile(out); // rich text, the first filter
    Run("Menu_ExportToText");
    QTextDocument back;
    ASSERT_TRUE(TRtfText::Load(ReadAll(out), &back));
    EXPECT_EQ("\n\nParent\n\nparent note\n\nChild\n\nplain child note",
              back.toPlainText().trimmed().prepend(QStringLiteral("\n\n")).toStdString());
    // The title is bold, underlined and of size 13.
    QTextCursor c = back.find(QStringLiteral("Child"));
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(QFont::Bold, c.charFormat().fontWeight());
    EXPECT_TRUE(c.charFormat().fontUnderline());
    EXPECT_EQ(13, qRound(c.charFormat().fontPointSize()));
}

// Each placeholder everywhere, in one pass; the document's texts as HTML text.
TEST_F(TransferTest, HtmlExportFillsBothTemplates) {
    WriteFile(Path(TTransferController::PageTemplate),
              "<title>%TITLE%</title><h1>%TITLE%</h1><!--%FILENAME%-->%TEXT_CONTENTS%");
    WriteFile(Path(TTransferController::NoteTemplate), "[%CAPTION%|%TEXT%]");
    const QString doc = MakeDoc(QStringLiteral("doc.qmf"), [&](QBX_DOC d) {
        Item(d, QStringLiteral("0001\\"), "Top %TEXT_CONTENTS%");
        Put(d, QStringLiteral("0001\\_~_~_notes.rtf"), "a < b\r\nsecond");
        Item(d, QStringLiteral("0001\\0002\\"), "Sub");
        Put(d, QStringLiteral("0001\\0002\\_~_~_notes.rtf"), "{\\rtf1 <b>kept</b>}");
    });
    Start(doc);
    const QString out = Path(QStringLiteral("page.html"));
    prompt_->AnswerSaveFile(out);
    Run("Menu_ExportToHTML");
    EXPECT_EQ(QStringLiteral("webpage_0"),
              prompt_->RecordsOf(TPromptKind::SaveFile).back().File.FileName);
    EXPECT_EQ(QStringLiteral("<title>Top %TEXT_CONTENTS%</title><h1>Top %TEXT_CONTENTS%</h1><!--") +
                  form_->Session().Path() +
                  QStringLiteral("-->[Top %TEXT_CONTENTS%|a &lt; b</p>\r\n<p>second]"
                                 "[Sub|&lt;b&gt;kept&lt;/b&gt;]"),
              QString::fromUtf8(ReadAll(out)));
}

TEST_F(TransferTest, HtmlExportWithoutTemplatesSaysSo) {
    WriteFile(Path(TTransferController::PageTemplate), "%TEXT_CONTENTS%");
    Start(MakeDoc(QStringLiteral("doc.qmf"),
                  [&](QBX_DOC d) { Item(d, QStringLiteral("0001\\"), "A"); }));
    Run("Menu_ExportToHTML");
    EXPECT_EQ(QStringList({QStringLiteral("The HTML template files missing!")}), Messages());
    EXPECT_EQ(TMsgIcon::Error, prompt_->RecordsOf(TPromptKind::Message).back().Icon);
    EXPECT_TRUE(prompt_->RecordsOf(TPromptKind::SaveFile).empty());
}

TEST_F(TransferTest, TemplatesAndWildcards) {
    EXPECT_EQ(QStringLiteral("x 1 1 %Y%"),
              TextExport::FillTemplate(QStringLiteral("x %A% %A% %Y%"),
                                       {{QStringLiteral("%A%"), QStringLiteral("1")}}));
    EXPECT_EQ(QStringLiteral("&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt; &amp;"),
              TextExport::HtmlText(QStringLiteral("<a href=\"x\" title='y'> &")));
    struct Case {
        const char *Pattern, *Name;
        bool Match;
    } cases[] = {
        {"*.*", "README", true},        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},  {"a?c", "abc", true},
        {"a?c", "ac", false},           {"*.jpg;*.png", "x.png", true},
        {"[ab].txt", "[ab].txt", true}, {"[ab].txt", "a.txt", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Match, TransferText::MatchesWildcard(QString::fromUtf8(c.Pattern),
                                                         QString::fromUtf8(c.Name)))
            << c.Pattern << " " << c.Name;
}
