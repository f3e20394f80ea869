// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The branch copy between two documents, read back through the library.
#include "app_test_support.h"

#include <QRegularExpression>

#include "branch_copy.h"

using qmapptest::AppTest;

namespace {

// Holds its own copies of the strings, so an entry outlives the pointers passed to the callback.
struct TEntry {
    bool Folder;
    QString Name, Hint;
    int32_t Attr;
};

// The user value carries the address of the caller's list, since a plain function pointer has no
// state of its own.
uint8_t Collect(int isFolder, const char *name, const char *hint, int32_t attr, intptr_t user) {
    reinterpret_cast<QList<TEntry> *>(user)->append(
        {isFolder != 0, QString::fromUtf8(name), QString::fromUtf8(hint), attr});
    return 1;
}

} // namespace

class BranchCopyTest : public AppTest {
  protected:
    // Makes a zero-byte file, opens it as a new document and adds the folder "\T\" that the copies
    // go into. The caller closes the handle. Failures are EXPECTs because ASSERT cannot be used in
    // a function that returns a value.
    QBX_DOC NewDoc(const QString &name) {
        const QString path = Path(name);
        WriteFile(path, QByteArray());
        QBX_DOC doc = dll_.qbx_open(path.toUtf8().constData(), 0, nullptr);
        EXPECT_NE(nullptr, doc);
        EXPECT_NE(nullptr, dll_.qbx_get_folder(doc, "\\T\\", 1));
        return doc;
    }
    // The 0 keeps the enumeration to the direct children, so entries deeper down do not enter the
    // counts. The list is filled before the call returns, so passing the address of a local is
    // fine.
    QList<TEntry> Children(QBX_DOC doc, const char *path) {
        QList<TEntry> out;
        EXPECT_TRUE(
            dll_.qbx_enum_entries(doc, path, &Collect, 0, reinterpret_cast<intptr_t>(&out)));
        return out;
    }
    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
};

// Files and folders with hint and attribute word; removed ones by the flags;
// a name taken in the target becomes four hexadecimal digits.
TEST_F(BranchCopyTest, CopiesEntriesWithHintsAttributesAndFreeNames) {
    // Four bytes long, which is the size the export at the end of each case must report.
    const QString body = Path(QStringLiteral("body.txt"));
    WriteFile(body, "body");
    QBX_DOC a = NewDoc(QStringLiteral("a.qmf"));
    // One call makes the whole chain; neither "\S\" nor "sub" exists before it.
    ASSERT_NE(nullptr, dll_.qbx_get_folder(a, "\\S\\sub\\deep\\", 1));
    for (const char *f : {"\\S\\one.txt", "\\S\\gone.txt", "\\S\\sub\\two.txt"})
        ASSERT_LE(0, dll_.qbx_import_file(a, f, body.toUtf8().constData()));
    QBX_ENTRY one = dll_.qbx_get_file(a, "\\S\\one.txt", 0);
    ASSERT_TRUE(dll_.qbx_entry_sethint(one, "first file") && dll_.qbx_entry_setattr(one, 0x100));
    QBX_ENTRY sub = dll_.qbx_get_folder(a, "\\S\\sub\\", 0);
    // A read-only folder still receives its children in the copy.
    ASSERT_TRUE(dll_.qbx_entry_sethint(sub, "Sub item") &&
                dll_.qbx_entry_setattr(sub, QBX_ATTR_READONLY));
    // Marking leaves the entries in the document. "\S\" now holds one.txt and sub as live entries,
    // and gone.txt and old as removed ones, which the flags below leave out or include.
    ASSERT_TRUE(dll_.qbx_mark_removed(a, "\\S\\gone.txt"));
    ASSERT_NE(nullptr, dll_.qbx_get_folder(a, "\\S\\old\\", 1));
    ASSERT_TRUE(dll_.qbx_mark_removed(a, "\\S\\old\\"));

    struct Case {
        int Flags;
        // With no flags these are one.txt and sub, so 1 and 1. CopyRemovedFiles adds gone.txt for
        // 2 and 1, and CopyRemovedFolders adds old for 2 and 2. two.txt and deep lie a level lower
        // and are not counted.
        int Files, Folders; // copied into the target's own folder
    };
    for (const Case &c :
         {Case{0, 1, 1}, Case{TBranchCopy::CopyRemovedFiles, 2, 1},
          Case{TBranchCopy::CopyRemovedFiles | TBranchCopy::CopyRemovedFolders, 2, 2}}) {
        SCOPED_TRACE(c.Flags);
        // Each case gets a target file of its own, so names copied by one case cannot collide in
        // the next.
        QBX_DOC b = NewDoc(QStringLiteral("b%1.qmf").arg(c.Flags));
        ASSERT_NE(nullptr, dll_.qbx_get_folder(b, "\\T\\sub\\", 1)); // taken
        QStringList progress;
        TBranchCopy copy(dll_, a, b);
        copy.Progress = [&](const QString &s) { progress << s; };
        ASSERT_TRUE(copy.Run(QStringLiteral("\\S\\"), QStringLiteral("\\T\\"), c.Flags))
            << copy.Error().toStdString() << dll_.LastError().Msg;
        // A file is reported by its name even though it has a hint, while the folder is reported
        // by its hint.
        EXPECT_TRUE(progress.contains(QStringLiteral("one.txt")));
        EXPECT_TRUE(progress.contains(QStringLiteral("Sub item")));

        int files = 0, folders = 0;
        QString subCopy;
        for (const TEntry &e : Children(b, "\\T\\")) {
            if (!e.Folder) {
                ++files;
                if (e.Name == QLatin1String("one.txt")) {
                    EXPECT_EQ(QStringLiteral("first file"), e.Hint);
                    EXPECT_EQ(0x100, e.Attr);
                }
                continue;
            }
            // Left out so that folders counts what the copy added; the copied sub had to take
            // another name.
            if (e.Name == QLatin1String("sub")) continue; // the one that was there
            ++folders;
            // The new name cannot be foretold, so the copied folder is recognised by its hint.
            if (e.Hint == QLatin1String("Sub item")) {
                EXPECT_TRUE(
                    QRegularExpression(QStringLiteral("^[0-9a-f]{4}$")).match(e.Name).hasMatch())
                    << e.Name.toStdString();
                // The attribute must arrive although children were written into this folder, as
                // two.txt and deep below confirm.
                EXPECT_EQ(QBX_ATTR_READONLY, e.Attr);
                subCopy = e.Name;
            }
        }
        EXPECT_EQ(c.Files, files);
        EXPECT_EQ(c.Folders, folders);
        // Stops here if the copy was not found, since the paths below are built from its name.
        ASSERT_FALSE(subCopy.isEmpty());
        const QString two = QStringLiteral("\\T\\") + subCopy + QStringLiteral("\\two.txt");
        const QString out = Path(QStringLiteral("out.txt"));
        EXPECT_EQ(4, dll_.qbx_export_file(b, two.toUtf8().constData(), out.toUtf8().constData()));
        // An empty folder is copied as well, two levels below the source.
        EXPECT_TRUE(dll_.qbx_path_exists(
            b,
            (QStringLiteral("\\T\\") + subCopy + QStringLiteral("\\deep\\")).toUtf8().constData()));
        EXPECT_TRUE(dll_.qbx_close(b));
    }

    // A source folder that does not exist: the library's record says why.
    QBX_DOC b = NewDoc(QStringLiteral("c.qmf"));
    TBranchCopy copy(dll_, a, b);
    // A false result with an empty Error() means that the reason lies in the library's
    // LastError(), so a caller has to look at both.
    EXPECT_FALSE(copy.Run(QStringLiteral("\\Nowhere\\"), QStringLiteral("\\T\\"), 0));
    EXPECT_TRUE(copy.Error().isEmpty());
    EXPECT_TRUE(dll_.qbx_close(b));
    EXPECT_TRUE(dll_.qbx_close(a));
}

// The file bodies cross in a private folder of this run (0700, named with the
// process number so that a later start can remove it after a kill), and
// nothing of them stays in the temporary folder.
TEST_F(BranchCopyTest, BodiesCrossInAPrivateFolderThatGoesWithTheCopy) {
    const QString body = Path(QStringLiteral("body.txt"));
    WriteFile(body, "a private body");
    QBX_DOC a = NewDoc(QStringLiteral("a.qmf"));
    // The import makes the missing folder "\S\" itself. Two files give two progress calls, and so
    // two looks into the temporary folder.
    ASSERT_LE(0, dll_.qbx_import_file(a, "\\S\\one.txt", body.toUtf8().constData()));
    ASSERT_LE(0, dll_.qbx_import_file(a, "\\S\\two.txt", body.toUtf8().constData()));
    QBX_DOC b = NewDoc(QStringLiteral("b.qmf"));
    const QString temp = Path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // qgetenv gives an empty array for an unset variable and for an empty one, so this flag
    // decides between restoring and unsetting.
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    QStringList seen;
    TBranchCopy copy(dll_, a, b);
    // Runs in the middle of the copy, while the private folder still stands, and notes each
    // entry's name with its permissions in hexadecimal.
    copy.Progress = [&](const QString &) {
        for (const QFileInfo &e :
             QDir(temp).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            seen << e.fileName() + QStringLiteral(" %1").arg(e.permissions() & 0x7777, 0, 16);
    };
    // The result is kept and checked after TMPDIR is restored: an ASSERT here would leave the test
    // at once and pass the changed variable on to later tests.
    const bool ok = copy.Run(QStringLiteral("\\S\\"), QStringLiteral("\\T\\"), 0);
    if (hadTemp)
        qputenv("TMPDIR", oldTemp);
    else
        qunsetenv("TMPDIR");
    ASSERT_TRUE(ok) << copy.Error().toStdString();
    // One entry at each of the two calls: the bodies lie inside a single folder and not beside it.
    ASSERT_EQ(2, seen.size());
    const QString prefix = QStringLiteral("quillmark-%1-").arg(QCoreApplication::applicationPid());
    for (const QString &s : seen) {
        EXPECT_TRUE(s.startsWith(prefix)) << s.toStdString();
        // Qt gives owner, user, group and others one hexadecimal digit each, so 7700 is full
        // access for the first two and none for the rest.
        EXPECT_TRUE(s.endsWith(QStringLiteral(" 7700"))) << s.toStdString(); // owner only
    }
    // The copy object is still alive at this point, so the folder must already be gone when Run
    // returns, not just when the object is destroyed.
    EXPECT_EQ(QStringList(),
              QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(dll_.qbx_close(a) && dll_.qbx_close(b));
}
