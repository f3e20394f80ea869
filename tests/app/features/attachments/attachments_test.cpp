// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The attachment list and its commands driven as a user would: commands by
// identity, questions answered by the scripted prompt service, outside
// programs stood in for by small scripts.
#include "app_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include "attachment_rows.h"
#include "doc_names.h"
#include "long_call.h"

using qmapptest::AppTest;

namespace {

// The item folder that SetUp() creates as "0a3f". The closing backslash lets a name be appended
// directly: kItem + "a.txt" is \Organizer\data\0a3f\a.txt.
const QString kItem = QStringLiteral("\\Organizer\\data\\0a3f\\");

// A file that cannot be opened gives "<unreadable>", so a missing file is never mistaken for an
// empty one.
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Reads the names from the row data in display order, so comparing the result with a list checks
// the sorting as well as the content.
QStringList Names(QTreeWidget *list) {
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return names;
}

} // namespace

// A test works in two phases. Store() and its relatives first write the document through dll_ and
// close it; Open() then gives it to the window, and from there on content is read through form_.
// The phases must not overlap, because a writable document is not shared and the window holds it
// until it is destroyed.
class AttachmentsTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        doc_ = Path(QStringLiteral("files.qmf"));
        // The second item gives the outline another row, which the stop test needs as a place to
        // click. The macro wrapper is needed because an ASSERT inside a helper returns from the
        // helper only, not from its caller.
        ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, doc_, {"0a3f", "0b00"}));
        outside_ = Path(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(outside_));
    }

    // Stores bytes as attachment name of the item, before the window opens it.
    void Store(const QString &name, const QByteArray &bytes, bool shortcut = false) {
        const QString source = Path(QStringLiteral("store.tmp"));
        WriteFile(source, bytes);
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        ASSERT_NE(nullptr, d);
        const QByteArray path = (kItem + name).toUtf8();
        ASSERT_GE(dll_.qbx_import_file(d, path.constData(), source.toUtf8().constData()), 0)
            << dll_.LastError().Msg;
        // A shortcut is an ordinary file entry holding the bytes of a link file; bit 1 of its
        // application attribute is what marks it as a shortcut.
        if (shortcut) {
            QBX_ENTRY e = dll_.qbx_get_file(d, path.constData(), 0);
            ASSERT_TRUE(dll_.qbx_entry_setappattr(e, 1));
        }
        // The window later reads the document from disk, so the import has to be saved before the
        // handle is closed.
        ASSERT_TRUE(dll_.qbx_save(d));
        ASSERT_TRUE(dll_.qbx_close(d));
    }
    // Writes a link file outside the document and stores its bytes with the shortcut bit set. The
    // target need not exist: tests pass missing paths to get broken links.
    void StoreShortcut(const QString &name, const QString &target) {
        const QString link = Path(QStringLiteral("link.url"));
        ASSERT_TRUE(ItemFiles::WriteShortcut(link, target));
        Store(name, ReadAll(link), true);
    }

    // The content of attachment name as the open document holds it.
    QByteArray Stored(const QString &name) {
        const QString out = Path(QStringLiteral("stored.out"));
        // Removes the output of an earlier call, so that old bytes are not read as the present
        // content. The results stay distinct: "<missing>" when the export is refused,
        // "<unreadable>" when no document is open, and an empty array for an empty attachment.
        QFile::remove(out);
        if (form_->Session().IsOpen()) {
            // Exports through the window's own handle, so changes that have not been saved to disk
            // are seen too.
            if (form_->Dll().qbx_export_file(form_->Session().Handle(), (kItem + name).toUtf8(),
                                             out.toUtf8()) < 0)
                return "<missing>";
        }
        return ReadAll(out);
    }

    // Stores a name the library may refuse; true when it took it.
    bool TryStore(const QString &name, const QByteArray &bytes) {
        const QString source = Path(QStringLiteral("store.tmp"));
        WriteFile(source, bytes);
        QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
        if (!d) return false;
        bool ok = dll_.qbx_import_file(d, (kItem + name).toUtf8().constData(),
                                       source.toUtf8().constData()) >= 0;
        if (!ok) {
            // The library's name rule refuses it; a crafted document has it
            // anyway: give a stored file that name.
            const QByteArray plain = (kItem + QStringLiteral("crafted.tmp")).toUtf8();
            QBX_ENTRY e =
                dll_.qbx_import_file(d, plain.constData(), source.toUtf8().constData()) >= 0
                    ? dll_.qbx_get_file(d, plain.constData(), 0)
                    : nullptr;
            // A failed import leaves e null, which counts as a refusal just as a failed rename
            // does.
            ok = e && dll_.qbx_entry_setname(e, name.toUtf8().constData());
            if (!ok) dll_.qbx_mark_removed(d, plain.constData());
        }
        // Nothing is saved after a refusal, while the handle is closed in either case, so that
        // Open() can take the document afterwards.
        ok = ok && dll_.qbx_save(d);
        dll_.qbx_close(d);
        return ok;
    }

    // Replaces the window by a fresh one showing the attachments of kItem. Row, tree and outline
    // pointers taken from an earlier window are dangling after this call and have to be fetched
    // again.
    void Open(bool readOnly = false) {
        form_.reset(); // the document's lock goes with the window
        form_ = StartSecondTime();
        // Set between creating the window and opening the document, so that it already holds for
        // this open.
        form_->Options().DataSafe.BackupOnOpen = false;
        ASSERT_TRUE(form_->OpenDocument(doc_, readOnly));
        // The item is selected and checked before its list is loaded, as adding and dropping work
        // on the item selected in the outline.
        form_->LocatePath(kItem);
        ASSERT_NE(nullptr, form_->Outline().CurrentItem());
        form_->ShowAttachmentView();
        form_->Attachments().LoadAttachmentList(kItem);
    }

    TAttachmentsController &A() { return form_->Attachments(); }
    QTreeWidget *List() { return A().List(); }
    // Finds a row by the name in its data and gives null when there is none. Fetch the row again
    // after a command that refills the list instead of keeping the pointer.
    QTreeWidgetItem *Row(const QString &name) {
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            if (List()->topLevelItem(i)->data(0, Qt::UserRole).toString() == name)
                return List()->topLevelItem(i);
        return nullptr;
    }
    void Select(QStringList names) { A().SelectAttachments(names); }
    void Run(const char *id) { TriggerEnabled(*form_, id); }
    // Returns a copy of the records. Messages().back() is good for one expression; store the
    // record, as the tests do with q, to use it longer.
    std::vector<TPromptRecord> Messages() const { return prompt_->RecordsOf(TPromptKind::Message); }

    // A script standing in as the associated program; it gets the file as $1.
    void UseProgram(const QByteArray &script) {
        const QString path = Path(QStringLiteral("program.sh"));
        WriteFile(path, "#!/bin/sh\n" + script);
        // Replaces the lookup of the associated program and records the file it was asked for. The
        // script is an argument of /bin/sh, so it needs no execute permission. The path is
        // captured by value because the function runs long after UseProgram() has returned.
        A().Launcher.Resolve = [this, path](const QString &file) {
            launched_ << file;
            TLaunchCommand c;
            c.Program = QStringLiteral("/bin/sh");
            c.Arguments = {path, file};
            return c;
        };
    }

    // Declared before form_ and therefore destroyed after it. The window has its own binding,
    // form_->Dll(), and handles belong to the binding's document they were opened from.
    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
    QString doc_, outside_;
    std::unique_ptr<TMainForm> form_;
    // Files handed to the associated program, in order. Shortcut targets do not pass through here;
    // they arrive in opened_.
    QStringList launched_;
};

// ---- the cells and the sort rules ----

TEST(AttachmentRowsTest, RatioIsTruncatedAndSizeZeroIsAHundred) {
    // The results fit 100 minus the packed percentage cut to a whole number: for 3 and 2 that is
    // 100 - 66 = 34, where rounding would give 33. A packed size above the original goes negative,
    // as 150 of 100 gives -50. Size 0 is a case of its own, because it cannot be divided by.
    struct Case {
        int64_t size, packed;
        const char *text;
    } cases[] = {{0, 0, "100 %"},     {0, 50, "100 %"}, {1000, 333, "67 %"},
                 {1000, 1000, "0 %"}, {3, 2, "34 %"},   {100, 150, "-50 %"}};
    for (const Case &c : cases)
        EXPECT_EQ(QString::fromLatin1(c.text), AttachmentRows::RatioText(c.size, c.packed))
            << c.size << "/" << c.packed;
}

// The stem reaches to the last dot, so "a.b.c" splits into "a.b" and "c". Callers may rely on the
// sign of the result, with 0 for names that differ in case only.
TEST(AttachmentRowsTest, NamesCompareByStemThenExtension) {
    using AttachmentRows::CompareNames;
    EXPECT_LT(CompareNames("a.txt", "B.doc"), 0); // stems first, case ignored
    EXPECT_LT(CompareNames("a.doc", "A.TXT"), 0); // equal stems: extensions
    EXPECT_GT(CompareNames("a.b.c", "a.c"), 0);   // stem "a.b" after "a"
    EXPECT_EQ(0, CompareNames("Read.Me", "read.me"));
}

TEST_F(AttachmentsTest, NumericColumnsNeverCompareEqualAndOtherColumnsFollowTheirRules) {
    ASSERT_NO_FATAL_FAILURE(Open());
    TAttachmentRow a(QStringLiteral("b.txt")), b(QStringLiteral("a.txt"));
    for (int c : {colSize, colPacked, colRatio, colPackLevel}) {
        a.setText(c, QStringLiteral("42"));
        b.setText(c, QStringLiteral("42"));
        // Equal numbers give -1 in both orders, so 0 cannot be expected from these columns and the
        // result depends on which row is passed first.
        EXPECT_EQ(-1, AttachmentRows::Compare(form_->Dll(), a, b, c)) << c;
        EXPECT_EQ(-1, AttachmentRows::Compare(form_->Dll(), b, a, c)) << c;
        b.setText(c, QStringLiteral("7"));
        // Shows that the cells are compared as numbers: as text, "42" would come before "7" and
        // the result would be negative.
        EXPECT_EQ(1, AttachmentRows::Compare(form_->Dll(), a, b, c)) << c;
    }
    a.setText(colType, QStringLiteral("text"));
    b.setText(colType, QStringLiteral("Text"));
    // Lower case 't' has a higher code than 'T', so a comparison that heeds case puts "text" after
    // "Text".
    EXPECT_EQ(1, AttachmentRows::Compare(form_->Dll(), a, b, colType)); // case counts
    a.setText(colComment, QStringLiteral("Same"));
    b.setText(colComment, QStringLiteral("same"));
    // The comments are equal when case is ignored, so the names decide, and "b.txt" comes after
    // "a.txt".
    EXPECT_EQ(1, AttachmentRows::Compare(form_->Dll(), a, b, colComment)); // then by name
    a.TimesValid = b.TimesValid = true;
    a.Modify = AttachmentRows::ToEntryTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4)));
    b.Modify = AttachmentRows::ToEntryTime(QDateTime(QDate(2021, 1, 2), QTime(3, 4)));
    EXPECT_EQ(-1, AttachmentRows::Compare(form_->Dll(), a, b, colModify));
    b.TimesValid = false;
    // One row without valid times is enough: the times are then not compared and the rows count as
    // equal, although both still hold a value in Modify.
    EXPECT_EQ(0, AttachmentRows::Compare(form_->Dll(), a, b, colModify));
}

// The sizes 5, 1 and 3 for b, a and c make the order by size (a, c, b) differ from the order by
// name (a, b, c), so a list sorted by the wrong column is noticed.
TEST_F(AttachmentsTest, EveryColumnClickFlipsOneDirection) {
    Store(QStringLiteral("b.txt"), "12345");
    Store(QStringLiteral("a.txt"), "1");
    Store(QStringLiteral("c.txt"), "123");
    ASSERT_NO_FATAL_FAILURE(Open());
    // A click of the mouse on the column's header.
    auto click = [&](int column) {
        QHeaderView *h = List()->header();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                        h->height() / 2);
        // The header reports a click on the release that follows a press in the same section, so
        // both events are needed. They go to the viewport, which is the widget that receives the
        // mouse in a scroll area.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, h->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(h->viewport(), &e);
        }
    };
    click(colName); // first click of a run: descending
    EXPECT_EQ(QStringList({"c.txt", "b.txt", "a.txt"}), Names(List()));
    click(colSize); // next click ascending, whatever the column
    EXPECT_EQ(QStringList({"a.txt", "c.txt", "b.txt"}), Names(List()));
    // A second click on the same column flips the direction again, giving 5, 3, 1.
    click(colSize);
    EXPECT_EQ(QStringList({"b.txt", "c.txt", "a.txt"}), Names(List()));
}

// ---- the list ----

TEST_F(AttachmentsTest, ListShowsFilesAndShortcutsWithTheirCells) {
    // Ten bytes long, which is the size the shortcut's row must show instead of the size of the
    // stored link file.
    const QString target = Path(QStringLiteral("linked.txt"));
    WriteFile(target, "0123456789");
    Store(QStringLiteral("a.txt"), QByteArray(1000, 'x'));
    Store(QStringLiteral("_~_~_notes.rtf"), "{\\rtf1 note}");
    ASSERT_NO_FATAL_FAILURE(StoreShortcut(QStringLiteral("link.txt"), target));
    ASSERT_NO_FATAL_FAILURE(StoreShortcut(QStringLiteral("gone.txt"), Path("missing.txt")));
    ASSERT_NO_FATAL_FAILURE(Open());
    // The file with the "_~_~_" prefix is stored but left out, and the title and the count below
    // leave it out too.
    EXPECT_EQ(QStringList({"a.txt", "link.txt", "gone.txt"}), Names(List()));
    EXPECT_EQ(QStringLiteral("  3 attachments"),
              W<QLabel>(*form_, "Label_AttachmentTitle")->text());
    EXPECT_EQ(QStringLiteral("3  "), A().StatText());
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false
    // whenever the window is not on screen.
    EXPECT_FALSE(W<QLabel>(*form_, "Image_AttachmentFlag")->isHidden());

    QTreeWidgetItem *a = Row("a.txt");
    EXPECT_EQ("1000", a->text(colSize));
    // The packed size depends on the packer, so the test takes it from the cell and checks that
    // the ratio agrees with it instead of expecting a fixed figure.
    const qint64 packed = a->text(colPacked).toLongLong();
    EXPECT_GT(packed, 0);
    EXPECT_EQ(AttachmentRows::RatioText(1000, packed), a->text(colRatio));
    EXPECT_NE(QStringLiteral("errors."), a->text(colModify));
    EXPECT_EQ(QString(), a->text(colLinkTo));
    EXPECT_FALSE(a->text(colType).isEmpty());
    // This role holds the state of a shortcut: no value for a stored file, 0 for a link whose
    // target exists and 1 for a broken link.
    EXPECT_FALSE(a->data(0, Qt::UserRole + 1).isValid()); // no state image

    QTreeWidgetItem *link = Row("link.txt");
    EXPECT_EQ("10", link->text(colSize)); // the linked file's
    // A shortcut's row shows data of the linked file, for which the document has no packing
    // figures.
    for (int c : {colPacked, colRatio, colPackMethod, colPackLevel})
        EXPECT_EQ("-", link->text(c)) << c;
    EXPECT_EQ(target, link->text(colLinkTo));
    EXPECT_EQ(0, link->data(0, Qt::UserRole + 1).toInt());
    QTreeWidgetItem *gone = Row("gone.txt");
    EXPECT_EQ("-", gone->text(colSize));
    EXPECT_EQ("-", gone->text(colModify));
    EXPECT_EQ(1, gone->data(0, Qt::UserRole + 1).toInt()); // broken link

    Select({"a.txt", "gone.txt"});
    EXPECT_EQ(QStringLiteral("  2 / 3"), W<QLabel>(*form_, "Label_AttachmentTitle")->text());
    EXPECT_EQ(QStringLiteral("2 / 3  "), A().StatText());

    // Changing the option does not touch the rows that are there; the refresh command refills the
    // list under the new setting.
    form_->Options().ListView.ShowNoteFile = true;
    Run("Menu_RefreshFiles");
    EXPECT_TRUE(Names(List()).contains("_~_~_notes.rtf"));

    // The find feature's filter and selection.
    A().SetMatchFilter(QStringList{"link.txt"});
    Run("Menu_RefreshFiles");
    EXPECT_EQ(QStringList({"link.txt"}), Names(List()));
    // An empty optional means no filter. The four rows that follow are the three from before and
    // the note file, since ShowNoteFile is still on.
    A().SetMatchFilter(std::nullopt);
    Run("Menu_RefreshFiles");
    EXPECT_EQ(4, List()->topLevelItemCount());
}

TEST_F(AttachmentsTest, IconsAndTypeNamesAreLookedUpOncePerExtension) {
    // Even numbers become .png and odd ones .txt, ten of each, so f1 and f3 share an extension
    // while f1 and f2 do not.
    for (int i = 0; i < 20; ++i)
        Store(QStringLiteral("f%1.%2").arg(i).arg(i % 2 ? "txt" : "png"), "x");
    ASSERT_NO_FATAL_FAILURE(Open());
    TImageList large, small;
    // A cache of its own with empty image lists, so the counts below do not depend on what the
    // window has already looked up.
    TFileIconCache cache(large, small);
    EXPECT_EQ(QSize(32, 32), large.Size);
    EXPECT_EQ(QSize(16, 16), small.Size);
    EXPECT_EQ(-1, cache.Find(".TXT"));
    const int i = cache.AddFile(QStringLiteral("a.txt"), TFileIconCache::ByExtension);
    EXPECT_EQ(i, cache.Find(".TXT")); // case ignored
    // The use count is 1 after one AddFile(), although Find() has been called as well: looking an
    // extension up is not a use.
    EXPECT_EQ(1, cache.Record(".txt")->UseCount);
    EXPECT_EQ(1, large.Count());
    EXPECT_EQ(TFileIconCache::TypeNameOf("x.txt", true), cache.Record(".txt")->TypeName);
    EXPECT_EQ(QStringLiteral("Unknown"), TFileIconCache::TypeNameOf("x.qqqzzz", true));
    // In the list: every .txt row has the same type name as every other.
    EXPECT_EQ(Row("f1.txt")->text(colType), Row("f3.txt")->text(colType));
    EXPECT_NE(Row("f1.txt")->text(colType), Row("f2.png")->text(colType));
}

// ---- adding ----

TEST_F(AttachmentsTest, AddAsksBeforeOverwritingAndNewNumbersItsNames) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString file = QDir(outside_).filePath("x.txt");
    WriteFile(file, "first");
    // Answers are queued before the command is run, because the command asks its questions and
    // finishes before Run() returns.
    prompt_->AnswerOpenFiles({file});
    Run("Menu_AddAttachments");
    EXPECT_EQ("first", Stored("x.txt"));
    EXPECT_EQ(file, form_->Options().PathHistory.AddAttachment);
    const TPromptRecord dialog = prompt_->RecordsOf(TPromptKind::OpenFiles).back();
    EXPECT_EQ(QStringLiteral("Add attachment files"), dialog.File.Title);
    EXPECT_TRUE(dialog.File.MultiSelect);
    EXPECT_TRUE(dialog.File.Filter.startsWith("Any file(*.*)|*.*|Text files(*.txt;*.rtf)|"));

    WriteFile(file, "second");
    // Yes comes last because it is the answer that changes the stored content; No and Cancel must
    // both find "first" still in place.
    for (auto [answer, expect] : {std::pair{TMsgResult::No, "first"},
                                  {TMsgResult::Cancel, "first"},
                                  {TMsgResult::Yes, "second"}}) {
        // Each round needs two answers: one for the file dialog and one for the overwrite question
        // that follows from it.
        prompt_->AnswerOpenFiles({file});
        prompt_->AnswerMessage(answer);
        Run("Menu_AddAttachments");
        EXPECT_EQ(expect, Stored("x.txt"));
        const TPromptRecord q = Messages().back();
        EXPECT_EQ(QStringLiteral("File exists: 'x.txt'\nDo you want to overwrite it?"), q.Text);
        // Cancel is the default button, so pressing Enter by mistake does not overwrite.
        EXPECT_EQ(TMsgResult::Cancel, q.Default);
    }
    // Overwriting replaces the entry; a second row with the same name would show here.
    EXPECT_EQ(QStringList({"x.txt"}), Names(List()));

    // Two runs show the numbering: the second finds newfile_1.txt taken and goes on to
    // newfile_2.txt. The file is created empty and becomes the current row.
    Run("Menu_NewAttachment");
    Run("Menu_NewAttachment");
    EXPECT_EQ(QStringList({"x.txt", "newfile_1.txt", "newfile_2.txt"}), Names(List()));
    EXPECT_EQ("", Stored("newfile_2.txt"));
    EXPECT_EQ(QStringLiteral("newfile_2.txt"), A().CurrentRow()->Name());
}

TEST_F(AttachmentsTest, WebPageLosesItsCompanionFolderNameAndBringsOnlyItsPictures) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString page = QDir(outside_).filePath("page.html");
    // The second reference spells the folder in capitals, so the check below also shows that the
    // folder name is matched without regard to case.
    WriteFile(page, "<img src=\"page.files/a.gif\"><link href=\"PAGE.FILES/b.css\">");
    ASSERT_TRUE(QDir(outside_).mkpath("page.files"));
    WriteFile(QDir(outside_).filePath("page.files/a.gif"), "GIF89a");
    WriteFile(QDir(outside_).filePath("page.files/b.css"), "body{}");
    prompt_->AnswerOpenFiles({page});
    Run("Menu_AddAttachments");
    // Attachments of an item lie side by side without subfolders, so the folder part is cut from
    // the references: page.files/a.gif becomes a.gif and resolves next to the page.
    EXPECT_EQ("<img src=\"a.gif\"><link href=\"b.css\">", Stored("page.html"));
    EXPECT_EQ("GIF89a", Stored("a.gif"));
    // b.css exists on disk and its reference was rewritten, yet it is not added: the companion
    // files that come along are pictures.
    EXPECT_EQ(QStringList({"page.html", "a.gif"}), Names(List()));
    // The rewriting happens on the way into the document; the user's own page on disk keeps its
    // bytes.
    EXPECT_EQ(ReadAll(page), "<img src=\"page.files/a.gif\"><link href=\"PAGE.FILES/b.css\">");
}

// The command stores the link file without packing by changing the document's default pack method
// for a moment. That setting belongs to the document, so it must be back afterwards, or later
// additions would be stored unpacked too.
TEST_F(AttachmentsTest, ShortcutsAreStoredUnpackedWithTheirBit) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString file = QDir(outside_).filePath("big doc.txt");
    WriteFile(file, "outside");
    QBX_DOC d = form_->Session().Handle();
    const int32_t method = form_->Dll().qbx_get_defpackmethod(d);
    prompt_->AnswerOpenFiles({file});
    Run("Menu_AddShortcuts");
    EXPECT_EQ(method, form_->Dll().qbx_get_defpackmethod(d)); // restored
    QBX_ENTRY e = form_->Dll().qbx_get_file(d, (kItem + "big doc.txt").toUtf8(), 0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, form_->Dll().qbx_entry_getappattr(e) & 1);
    // An entry stored without packing reports -1 as its method.
    EXPECT_EQ(-1, form_->Dll().qbx_file_getpackmethod(e));
    EXPECT_EQ(file, Row("big doc.txt")->text(colLinkTo));
}

// An item folder with the read-only attribute refuses new files: the
// library's error shows once for each command and nothing is added. The
// shortcut command leaves the document's pack method as it found it.
TEST_F(AttachmentsTest, AFolderThatRefusesNewFilesShowsTheLibrarysErrorOnce) {
    // Stored while the folder still accepts files; the attribute is set afterwards.
    Store(QStringLiteral("a.txt"), "a");
    QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
    ASSERT_NE(nullptr, d);
    QBX_ENTRY folder = dll_.qbx_get_folder(d, kItem.toUtf8().constData(), 0);
    // The flag is added to the attributes already present, so the others stay set.
    ASSERT_TRUE(dll_.qbx_entry_setattr(folder, dll_.qbx_entry_getattr(folder) | QBX_ATTR_READONLY));
    ASSERT_TRUE(dll_.qbx_save(d));
    ASSERT_TRUE(dll_.qbx_close(d));
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString file = QDir(outside_).filePath("linked.txt");
    WriteFile(file, "outside");
    const int32_t method = form_->Dll().qbx_get_defpackmethod(form_->Session().Handle());
    // If the default were already "no packing", the comparison at the end would hold even when the
    // shortcut command had failed to restore it.
    ASSERT_NE(QBX_PACK_NONE, method);

    Run("Menu_NewAttachment");
    prompt_->AnswerOpenFiles({file});
    Run("Menu_AddShortcuts");
    const auto errors = prompt_->RecordsOf(TPromptKind::ErrorDialog);
    // One record for each of the two commands. A failure reported at two levels would give more.
    ASSERT_EQ(2u, errors.size());
    for (const TPromptRecord &e : errors) {
        EXPECT_EQ("_TEntryBase.ReadOnlyQBXFile", e.Error.Id);
        EXPECT_EQ("Can not modify readonly qbx-file!", e.Error.Msg);
    }
    EXPECT_EQ(3u, prompt_->Records().size()); // and the file dialog
    // The import failed halfway through the shortcut command, so this checks that the pack method
    // is restored on the error path too.
    EXPECT_EQ(method, form_->Dll().qbx_get_defpackmethod(form_->Session().Handle()));
    EXPECT_EQ(QStringList({"a.txt"}), Names(List()));
    EXPECT_EQ("<missing>", Stored(QStringLiteral("newfile_1.txt")));
    EXPECT_EQ("<missing>", Stored(QStringLiteral("linked.txt")));
}

// ---- rename, delete, undelete, comment, selection ----

TEST_F(AttachmentsTest, DeletedAttachmentStaysListedWithDisplayRemovedAndComesBack) {
    Store(QStringLiteral("a.txt"), "a");
    Store(QStringLiteral("b.txt"), "b");
    ASSERT_NO_FATAL_FAILURE(Open());
    // Set before deleting, so that the removed file stays in the list as a row.
    form_->Options().DataSafe.DisplayRemoved = true;
    Select({"a.txt"});
    prompt_->AnswerMessage(TMsgResult::Yes);
    Run("Menu_DeleteAttachments");
    EXPECT_EQ(QStringLiteral("Do you really want to delete selected attachment ?"),
              Messages().back().Text);
    EXPECT_EQ(TMsgResult::No, Messages().back().Default);
    ASSERT_EQ(2, List()->topLevelItemCount());
    // A removed file is listed under a changed name, so the test takes the name from the list
    // instead of expecting a fixed one. Undeleting gives the old name back.
    const QString removed = Names(List()).front();
    EXPECT_NE(QStringLiteral("a.txt"), removed);
    Run("Menu_RefreshFiles"); // still there after a refill
    ASSERT_TRUE(Names(List()).contains(removed));
    Select({removed});
    Run("Menu_UndeleteAttachments");
    EXPECT_TRUE(Names(List()).contains("a.txt"));
    EXPECT_EQ("a", Stored("a.txt"));

    // Without the option a deleted file leaves the list; No deletes nothing.
    form_->Options().DataSafe.DisplayRemoved = false;
    Run("Menu_RefreshFiles");
    Run("Menu_SelectAllFiles");
    prompt_->AnswerMessage(TMsgResult::No);
    Run("Menu_DeleteAttachments");
    EXPECT_EQ(2, List()->topLevelItemCount());
    prompt_->AnswerMessage(TMsgResult::Yes);
    Run("Menu_DeleteAttachments");
    // Two files are selected here and the question uses the plural; for one file, above, it is
    // "attachment".
    EXPECT_EQ(QStringLiteral("Do you really want to delete selected attachments ?"),
              Messages().back().Text);
    EXPECT_EQ(0, List()->topLevelItemCount());
    // An empty list shows the bare title without a count, and the flag image is hidden.
    EXPECT_EQ(QStringLiteral("  Attachment"), W<QLabel>(*form_, "Label_AttachmentTitle")->text());
    EXPECT_TRUE(W<QLabel>(*form_, "Image_AttachmentFlag")->isHidden());
}

TEST_F(AttachmentsTest, RenameCommentAndSelection) {
    Store(QStringLiteral("a.txt"), "a");
    Store(QStringLiteral("b.txt"), "b");
    Store(QStringLiteral("c.txt"), "c");
    ASSERT_NO_FATAL_FAILURE(Open());
    Select({"a.txt"});
    // One of three is selected, so inverting leaves the other two.
    Run("Menu_InvertFileSelection");
    EXPECT_EQ(QStringLiteral("2 / 3  "), A().StatText());
    Run("Menu_SelectAllFiles");
    EXPECT_EQ(QStringLiteral("3 / 3  "), A().StatText());

    // In-place edit: the caption typed is the new name; a taken name reverts.
    Select({"a.txt"});
    // Setting the text of the name cell stands for the end of an in-place edit: the controller
    // sees the change and renames the entry in the document.
    Row("a.txt")->setText(colName, QStringLiteral("renamed.txt"));
    EXPECT_EQ("a", Stored("renamed.txt"));
    EXPECT_TRUE(Names(List()).contains("renamed.txt"));
    // The name belongs to another attachment, so the library refuses it. One error is shown, and
    // the row must go back to the name the document still has.
    Row("b.txt")->setText(colName, QStringLiteral("c.txt"));
    EXPECT_EQ("b", Stored("b.txt"));
    EXPECT_TRUE(Names(List()).contains("b.txt"));
    EXPECT_EQ(1u, prompt_->RecordsOf(TPromptKind::ErrorDialog).size());

    Select({"c.txt"});
    prompt_->AnswerInput(QStringLiteral("the third"));
    Run("Menu_AttachmentComment");
    const TPromptRecord input = prompt_->RecordsOf(TPromptKind::Input).back();
    EXPECT_EQ(QStringLiteral("Add Comment"), input.Caption);
    EXPECT_EQ(QStringLiteral("Comment on 'c.txt'"), input.Text);
    EXPECT_EQ(QStringLiteral("the third"), Row("c.txt")->text(colComment));
    // After the refill the cells come from the document, which shows that the comment was stored
    // and not just written into the row.
    Run("Menu_RefreshFiles");
    EXPECT_EQ(QStringLiteral("the third"), Row("c.txt")->text(colComment));
}

// ---- export ----

TEST_F(AttachmentsTest, ExportSkipsShortcutsOnceAndAsksBeforeOverwriting) {
    Store(QStringLiteral("a.txt"), "stored a");
    // Two shortcuts are selected so that "once" can be tested: the notice must appear one time for
    // the command, not one time for each shortcut.
    ASSERT_NO_FATAL_FAILURE(StoreShortcut(QStringLiteral("l1.txt"), Path("a")));
    ASSERT_NO_FATAL_FAILURE(StoreShortcut(QStringLiteral("l2.txt"), Path("b")));
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString dir = Path(QStringLiteral("export"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // A file of the same name with other content, which makes the export ask and lets the test
    // tell a kept file from an overwritten one.
    WriteFile(QDir(dir).filePath("a.txt"), "old");
    Run("Menu_SelectAllFiles");
    prompt_->AnswerFolder(dir);
    prompt_->AnswerMessage(TMsgResult::No);
    Run("Menu_ExportAttachments");
    // Nothing remembered yet: the picker starts at the home folder.
    EXPECT_EQ(QDir::homePath(), prompt_->RecordsOf(TPromptKind::Folder).front().Object);
    EXPECT_EQ("old", ReadAll(QDir(dir).filePath("a.txt")));
    int skipped = 0;
    for (const TPromptRecord &m : Messages())
        skipped += m.Text.startsWith("Quillmark ignores all the shortcuts while exporting!");
    EXPECT_EQ(1, skipped);
    EXPECT_EQ(QStringLiteral("Please select folder to save."),
              prompt_->RecordsOf(TPromptKind::Folder).back().Text);
    // The folder is remembered although the one export into it was declined.
    EXPECT_EQ(dir, form_->Options().PathHistory.ExportAttachment);
    Select({"a.txt"});
    prompt_->AnswerFolder(dir);
    prompt_->AnswerMessage(TMsgResult::Yes);
    Run("Menu_ExportAttachments");
    EXPECT_EQ("stored a", ReadAll(QDir(dir).filePath("a.txt")));
    // The shortcuts were selected in the first run, yet no file for them exists in the folder.
    EXPECT_EQ(QStringList({"a.txt"}), QDir(dir).entryList(QDir::Files));
}

// Names in a document are outside input: none writes outside the folder chosen
// or the private folder of an opened page.
TEST_F(AttachmentsTest, HostileNamesStayInsideTheChosenFolder) {
    const QStringList hostile{"..", "../x.txt", "/etc/y.txt", "a\nb.txt", "sub/../../z"};
    QStringList stored;
    // The library may refuse some of these names. Those it took are kept in stored, and the counts
    // below are made against that list.
    for (const QString &name : hostile)
        if (TryStore(name, name.toUtf8())) stored << name;
    // The container takes ".." as a name; outside it would be the parent folder.
    ASSERT_TRUE(stored.contains("..")) << stored.join(",").toStdString();
    Store(QStringLiteral("page.html"), "<img src=\"..\"><img src=\"../x.txt\">");
    stored << QStringLiteral("page.html");
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString dir = Path(QStringLiteral("deep/export"));
    ASSERT_TRUE(QDir().mkpath(dir));
    Run("Menu_SelectAllFiles");
    prompt_->AnswerFolder(dir);
    Run("Menu_ExportAttachments");
    const QStringList written = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    // Equal counts show two things: no file went elsewhere, and no two names were reduced to the
    // same safe name, where one would replace the other.
    EXPECT_EQ(stored.size(), written.size()) << written.join(",").toStdString();
    for (const QString &name : stored)
        EXPECT_TRUE(written.contains(DocNames::SafeFileComponent(name))) << name.toStdString();
    // Nothing next to or above the folder.
    EXPECT_EQ(QStringList({"export"}),
              QDir(Path("deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_FALSE(QFileInfo::exists(Path("x.txt")));

    // Opening the page copies it and what it references into a private folder.
    QStringList seen;
    // The folder has to be listed inside this callback, while the command is running, because it
    // is deleted before Run() returns.
    A().Launcher.Resolve = [&](const QString &file) {
        seen =
            QFileInfo(file).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        launched_ << file;
        return TLaunchCommand{QStringLiteral("/bin/true"), {}};
    };
    // A program that ends sooner than this many milliseconds is taken to have passed the file on,
    // and the user is then asked to say when the work is done. With 0 the end of the process ends
    // the wait, so /bin/true does not block the test.
    A().HandOffMs = 0;
    Select({"page.html"});
    Run("Menu_OpenAttachmentsDefault");
    ASSERT_EQ(1, launched_.size());
    // The reference to ".." arrives as "_", the safe form of that name.
    QStringList want{"_", "page.html"};
    if (stored.contains("../x.txt")) want << DocNames::SafeFileComponent("../x.txt");
    seen.sort();
    want.sort();
    EXPECT_EQ(want, seen);
    const QString privateDir = QFileInfo(launched_.front()).absolutePath();
    // A folder of its own and not the common temporary folder, so removing it afterwards takes
    // nothing else along.
    EXPECT_NE(QDir(QDir::tempPath()).absolutePath(), privateDir);
    EXPECT_FALSE(QFileInfo::exists(privateDir)); // gone with the command
}

// Every file the library lists is a row, its name escaped where it holds
// what a list cannot show: control characters, bytes that are no UTF-8, a
// backslash. Names the library's rule refuses are written into the saved
// document's bytes, as a crafted document would hold them.
TEST_F(AttachmentsTest, EveryListedNameIsARowEscapedWhereNeeded) {
    // The text in shown is not copied, so what it points to must outlive the table; longName is
    // declared before it for that reason.
    struct Case {
        QByteArray stored, placeholder; // placeholder: stored first, then rewritten
        const char *shown;
    };
    const QByteArray longName = QByteArray(200, 'L') + ".txt";
    const Case cases[] = {
        {"plain.txt", {}, "plain.txt"},
        {"x\xff\xfe.bin", {}, "x\\xff\\xfe.bin"},
        {".hidden", {}, ".hidden"},
        {"..", {}, ".."},
        {longName, {}, longName.constData()},
        {"a\nb.txt", "aQb.txt", "a\\x0ab.txt"},
        {"tab\there", "tabQhere", "tab\\x09here"},
        {"back\\slash", "backQslash", "back\\x5cslash"},
        {"sl/ash", "slQash", "sl/ash"},
        {"Case.txt", {}, "Case.txt"},
        {"case.TXT", "dase.TXT", "case.TXT"},
        {"\xc3\xa9t\xc3\xa9.txt", {}, "\xc3\xa9t\xc3\xa9.txt"},
    };
    const QString source = Path(QStringLiteral("store.tmp"));
    WriteFile(source, "content");
    QBX_DOC d = dll_.qbx_open(doc_.toUtf8().constData(), 0, nullptr);
    ASSERT_NE(nullptr, d);
    // First pass: each file is stored under a name the library accepts. A name it would refuse
    // goes in as a placeholder, and so does "case.TXT", which equals "Case.txt" for a container
    // that ignores case.
    for (const Case &c : cases) {
        const QByteArray name = c.placeholder.isEmpty() ? c.stored : c.placeholder;
        ASSERT_GE(dll_.qbx_import_file(d, kItem.toUtf8() + name, source.toUtf8().constData()), 0)
            << name.toStdString() << ": " << dll_.LastError().Msg;
    }
    ASSERT_TRUE(dll_.qbx_save(d));
    ASSERT_TRUE(dll_.qbx_close(d));
    // A stored name is a key byte, its length and its bytes each xor-ed with the key.
    QFile f(doc_);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    for (const Case &c : cases) {
        if (c.placeholder.isEmpty()) continue;
        // The lengths must match, because the name is replaced in place and a shift would move the
        // data behind it.
        ASSERT_EQ(c.placeholder.size(), c.stored.size());
        int hits = 0;
        // The key of an entry is not known, so each value from 1 to 255 is tried. For "aQb.txt"
        // and key 1 the pattern is the byte 01, the length 7 as four unmasked bytes, then the
        // masked name 60 50 63 and so on, 12 bytes in all.
        for (int key = 1; key < 256; ++key) {
            QByteArray from(1, char(key)), to(1, char(key));
            const qint32 len = qint32(c.stored.size());
            from.append(reinterpret_cast<const char *>(&len), 4);
            to.append(reinterpret_cast<const char *>(&len), 4);
            for (qsizetype i = 0; i < len; ++i) {
                from.append(char(c.placeholder[i] ^ key));
                to.append(char(c.stored[i] ^ key));
            }
            // The replacement has the same size, so offsets stay valid and the search can go on
            // one byte further.
            for (qsizetype at = bytes.indexOf(from); at >= 0; at = bytes.indexOf(from, at + 1)) {
                bytes.replace(at, to.size(), to);
                ++hits;
            }
        }
        // Exactly one place must match. None would leave the placeholder in the document, and
        // several would mean that bytes other than the name were changed.
        ASSERT_EQ(1, hits) << c.placeholder.toStdString();
    }
    // Reading moved the position to the end of the file. Writing the same number of bytes from the
    // start replaces the content without changing its size.
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(bytes.size(), f.write(bytes));
    f.close();

    ASSERT_NO_FATAL_FAILURE(Open());
    QStringList shown;
    // Takes the visible text of the name column, not the name in the row data, because the
    // escaping is what is being tested.
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
        shown << List()->topLevelItem(i)->text(colName);
    QStringList want;
    for (const Case &c : cases)
        want << QString::fromUtf8(c.shown);
    shown.sort();
    want.sort();
    EXPECT_EQ(want, shown);
}

// ---- opening and listening ----

TEST_F(AttachmentsTest, ChangesMadeByTheAssociatedProgramComeBack) {
    Store(QStringLiteral("a.txt"), "before");
    ASSERT_NO_FATAL_FAILURE(Open());
    // The script adds to its file and then stays alive for a second, so the dialog is still open
    // when the timer looks at it after 300 ms.
    UseProgram("printf ' after' >> \"$1\"\nsleep 1\n");
    A().HandOffMs = 0;
    Select({"a.txt"});
    bool dialogSeen = false;
    // Run() does not return until listening has ended. The timer fires in the event loop that runs
    // meanwhile, which is the one chance to look at the dialog.
    QTimer::singleShot(300, [&] {
        auto *dlg = form_->findChild<TDlgBox_WaitApp *>("TDlgBox_WaitApp");
        dialogSeen = dlg && dlg->isVisible() && dlg->windowTitle() == "Listening ..." &&
                     QApplication::activeModalWidget() == dlg;
    });
    Run("Menu_OpenAttachmentsDefault");
    EXPECT_TRUE(dialogSeen);
    ASSERT_EQ(1, launched_.size());
    EXPECT_EQ("a.txt", QFileInfo(launched_.front()).fileName());
    EXPECT_EQ("before after", Stored("a.txt"));
    EXPECT_FALSE(QFileInfo::exists(launched_.front())); // the copy is gone
    // The change went into the open document and has not been saved to disk.
    EXPECT_TRUE(form_->Session().IsModified());
}

TEST_F(AttachmentsTest, CancelledListeningKeepsTheStoredAttachment) {
    Store(QStringLiteral("a.txt"), "before");
    ASSERT_NO_FATAL_FAILURE(Open());
    // The script writes at once and then sleeps for two seconds. The copy has therefore normally
    // changed by the time Cancel is clicked at 300 ms, so "before" at the end means the change was
    // dropped.
    UseProgram("printf ' after' >> \"$1\"\nsleep 2\n");
    A().HandOffMs = 0;
    Select({"a.txt"});
    prompt_->AnswerMessage(TMsgResult::No); // first Cancel: not confirmed
    prompt_->AnswerMessage(TMsgResult::Yes);
    QTimer::singleShot(300, [&] {
        auto *dlg = form_->findChild<TDlgBox_WaitApp *>("TDlgBox_WaitApp");
        ASSERT_NE(nullptr, dlg);
        dlg->findChild<QPushButton *>("Btn_Cancel")->click();
        // The first click was answered with No, so listening goes on; the second is answered with
        // Yes and ends it.
        EXPECT_FALSE(dlg->Stop);
        dlg->findChild<QPushButton *>("Btn_Cancel")->click();
    });
    Run("Menu_OpenAttachmentsDefault");
    const auto messages = Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(QStringLiteral("Do you really want to stop listening?"), messages.back().Text);
    EXPECT_EQ(TMsgResult::No, messages.back().Default);
    EXPECT_EQ("before", Stored("a.txt"));
}

// A launcher that returns at once (the file went to a running program): the
// user says when done, and what was saved meanwhile comes back.
TEST_F(AttachmentsTest, ProgramThatReturnsAtOnceWaitsForTheUser) {
    Store(QStringLiteral("page.html"), "<img src=\"pic.png\">");
    Store(QStringLiteral("pic.png"), "old picture");
    ASSERT_NO_FATAL_FAILURE(Open());
    UseProgram("exit 0\n");
    // The script exits long before 60 seconds are over, so its end is read as handing the file to
    // another program, and the dialog waits for the user.
    A().HandOffMs = 60000;
    Select({"page.html"});
    QTimer::singleShot(300, [&] {
        auto *dlg = form_->findChild<TDlgBox_WaitApp *>("TDlgBox_WaitApp");
        ASSERT_NE(nullptr, dlg);
        // Edited in the outside program after the launcher returned.
        ASSERT_EQ(1, launched_.size());
        // The picture lies next to the page in the private folder, because opening a page also
        // copies the attachments it references.
        const QString pic = QFileInfo(launched_.front()).dir().filePath("pic.png");
        QFile f(pic);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("new picture");
        f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
        f.close();
        auto *done = dlg->findChild<QPushButton *>("Btn_Done");
        ASSERT_TRUE(done && done->isVisible());
        done->click();
    });
    Run("Menu_OpenAttachmentsDefault");
    // The files copied along are watched as well as the page: the edited picture is taken back,
    // while the untouched page keeps its content.
    EXPECT_EQ("new picture", Stored("pic.png"));
    EXPECT_EQ("<img src=\"pic.png\">", Stored("page.html"));
}

TEST_F(AttachmentsTest, ShortcutOpensItsLinkedFileUnwatchedAndProgramsAsk) {
    const QString target = Path(QStringLiteral("linked.txt"));
    WriteFile(target, "outside");
    const QString script = Path(QStringLiteral("run.sh"));
    WriteFile(script, "#!/bin/sh\n");
    // The execute permission and the script line make the target a program, which is what the
    // question below depends on.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_NO_FATAL_FAILURE(StoreShortcut(QStringLiteral("linked.txt"), target));
    ASSERT_NO_FATAL_FAILURE(StoreShortcut(QStringLiteral("run.sh"), script));
    ASSERT_NO_FATAL_FAILURE(StoreShortcut(QStringLiteral("gone.txt"), Path("missing.txt")));
    ASSERT_NO_FATAL_FAILURE(Open());
    UseProgram("exit 0\n");
    Select({"linked.txt"});
    Run("Menu_OpenAttachmentsDefault");
    // The linked file is opened where it lies, through the desktop, so there is no private copy to
    // watch and the launcher is not asked.
    EXPECT_TRUE(launched_.isEmpty()); // nothing watched
    ASSERT_EQ(1, opened_.size());
    EXPECT_EQ(QUrl::fromLocalFile(target), opened_.front());

    Select({"run.sh"});
    prompt_->AnswerMessage(TMsgResult::No);
    Run("Menu_OpenAttachmentsDefault");
    EXPECT_TRUE(Messages().back().Text.contains("is a program or a script"));
    EXPECT_EQ(1, opened_.size());

    Select({"gone.txt"});
    Run("Menu_OpenAttachmentsDefault");
    // A broken link is not opened at all; the message names the target and not the attachment.
    EXPECT_EQ(QStringLiteral("The linked original file '") + Path("missing.txt") +
                  QStringLiteral("' does not exist !"),
              Messages().back().Text);
    EXPECT_EQ(TMsgIcon::Error, Messages().back().Icon);
}

// Whether opening asks first is told by content and mode, whatever the name.
TEST_F(AttachmentsTest, ProgramQuestionFollowsContentAndModeNotTheName) {
    // The literal is split after \x7f because the E that follows is itself a hexadecimal digit and
    // would be read as part of the escape. The length is passed along with the bytes.
    QByteArray elf("\x7f"
                   "ELF\x02\x01\x01",
                   7);
    elf.append(57, '\0');
    const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/x'\n";
    // The content is plain text, so its execute permission is the one thing that makes this file a
    // program.
    const QString exe = Path(QStringLiteral("tool"));
    WriteFile(exe, "plain words, but executable");
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool shortcut, asked;
    } cases[] = {
        {"readme", entry, false, true},
        {"README.txt", "# made by hand\n\n" + entry, false, true},
        {"go.desktop", entry, false, true},
        {"go.sh", "#!/bin/sh\necho hello\n", false, true},
        {"picture.png", elf, false, true},
        {"tool", QByteArray(), true, true},
        {"data.bin", QByteArray("\x01\x02\x03\x04 measured values \xff\xfe", 24), false, false},
        {"notes.txt", "plain words\n", false, false},
    };
    for (const Case &c : cases) {
        // For a shortcut the bytes in the table are unused; it points to the executable file made
        // above.
        if (c.shortcut)
            ASSERT_NO_FATAL_FAILURE(StoreShortcut(QString::fromLatin1(c.name), exe));
        else
            ASSERT_NO_FATAL_FAILURE(Store(QString::fromLatin1(c.name), c.bytes));
    }
    ASSERT_NO_FATAL_FAILURE(Open());
    A().Launcher.Resolve = [this](const QString &file) {
        launched_ << file;
        return TLaunchCommand{QStringLiteral("/bin/true"), {}};
    };
    A().HandOffMs = 0;
    // Counts the questions asked so far. Records pile up over the loop, so each case compares the
    // count before and after its own command.
    const auto questions = [this] {
        int n = 0;
        for (const TPromptRecord &r : Messages())
            n += r.Text.contains(QLatin1String("is a program or a script"));
        return n;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int asked = questions();
        // Stored files start through launched_ and shortcuts through opened_, so the sum covers
        // both ways.
        const qsizetype started = launched_.size() + opened_.size();
        // An answer is queued only when a question is expected; a spare one would be used up by a
        // later case and hide its result.
        if (c.asked) prompt_->AnswerMessage(TMsgResult::No);
        Select({QString::fromLatin1(c.name)});
        Run("Menu_OpenAttachmentsDefault");
        EXPECT_EQ(asked + (c.asked ? 1 : 0), questions());
        // Refused, nothing starts; not asked, it opens with its program.
        EXPECT_EQ(started + (c.asked ? 0 : 1), launched_.size() + opened_.size());
    }
}

TEST_F(AttachmentsTest, OpenRuleAndTheEditor) {
    Store(QStringLiteral("read.me"), "plain words");
    Store(QStringLiteral("notes.txt"), "text words");
    ASSERT_NO_FATAL_FAILURE(Open());
    Select({"notes.txt"});
    A().OpenByRule(); // .txt: the editor, no question
    EXPECT_EQ(QStringLiteral("notes.txt"), form_->Editor().ShownFileName());
    EXPECT_TRUE(form_->Editor().Editor()->toPlainText().contains("text words"));
    Select({"read.me"});
    prompt_->AnswerMessage(TMsgResult::No);
    Run("Menu_OpenWithEditor");
    EXPECT_EQ(QStringLiteral("Do you really want to open file 'read.me' with the integrated text "
                             "editor."),
              Messages().back().Text);
    // Declining leaves the editor as it was, still showing the file opened before.
    EXPECT_EQ(QStringLiteral("notes.txt"), form_->Editor().ShownFileName());
}

// ---- drops and long work ----

TEST_F(AttachmentsTest, DropsOnTheListAddToTheSelectedItemUnlessReadOnly) {
    const QString file = QDir(outside_).filePath("dropped.txt");
    WriteFile(file, "dropped");
    // The same drop is tried on a read-only document first. It must be refused with a message and
    // add no row, and after reopening for writing it must go through.
    ASSERT_NO_FATAL_FAILURE(Open(true));
    A().DropFiles({file});
    EXPECT_EQ(QStringLiteral("Can not modify the Readonly document !"), Messages().back().Text);
    EXPECT_EQ(0, List()->topLevelItemCount());
    ASSERT_NO_FATAL_FAILURE(Open(false));
    A().DropFiles({file, outside_}); // the folder is skipped
    EXPECT_EQ(QStringList({"dropped.txt"}), Names(List()));
    EXPECT_EQ("dropped", Stored("dropped.txt"));
}

TEST_F(AttachmentsTest, BigFilesGoThroughTheWorkerAndComeBackWhole) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Just above the threshold, so both the add and the export take the path through the worker.
    QByteArray bytes(int(LongCall::kWorkerThreshold) + 12345, '\0');
    // The bytes vary, starting with 0, 247, 238, 230, so a lost, repeated or swapped block changes
    // the comparison. With zeros throughout it could pass unnoticed.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 5);
    const QString file = QDir(outside_).filePath("big.bin");
    WriteFile(file, bytes);
    prompt_->AnswerOpenFiles({file});
    Run("Menu_AddAttachments");
    // Both flags are raised for the time of a long call and must be down again, or the window
    // would stay locked.
    EXPECT_FALSE(form_->Session().LibraryBusy);
    EXPECT_FALSE(form_->Session().ViewOnly);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of content.
    EXPECT_TRUE(Stored("big.bin") == bytes);
    const QString dir = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(dir));
    Select({"big.bin"});
    prompt_->AnswerFolder(dir);
    Run("Menu_ExportAttachments");
    EXPECT_TRUE(ReadAll(QDir(dir).filePath("big.bin")) == bytes);
}

// A big add or export stops on Esc or Cancel in its progress dialog. The dialog
// holds the window until the call has ended: no click or key reaches the
// outline or the note meanwhile. Nothing of the stopped call stays: no entry,
// no target, no temporary file.
TEST_F(AttachmentsTest, ABigAddOrExportStopsFromItsProgressDialog) {
    // Temporary files of this test go to a folder of its own, so leftovers of a stopped call can
    // be told from those of other programs.
    qmapptest::TScopedTmpDir tmp(Path(QStringLiteral("tmp")));

    // 64 MiB, so that the add or export lasts long enough for the poll below to find the progress
    // dialog and stop it.
    QByteArray bytes(64 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 7);
    const QString big = QDir(outside_).filePath("big.bin");
    WriteFile(big, bytes);
    Store(QStringLiteral("stored.bin"), bytes);
    ASSERT_NO_FATAL_FAILURE(Open());
    // The mouse and key events below are sent to the native window, which exists only once the
    // form is shown.
    form_->show();
    ASSERT_NE(nullptr, form_->windowHandle());
    QTreeWidget *tree = form_->Outline().Tree();
    QTreeWidgetItem *current = form_->Outline().CurrentItem();
    // Any outline row next to the current one will do: a click that got through would make it
    // current.
    QTreeWidgetItem *other =
        tree->itemBelow(current) ? tree->itemBelow(current) : tree->itemAbove(current);
    ASSERT_NE(nullptr, other);
    QTextEdit *note = form_->Editor().Editor();
    const QString noteText = note->toPlainText();
    const QString exportDir = Path(QStringLiteral("exported"));
    ASSERT_TRUE(QDir().mkpath(exportDir));

    using qmapptest::TStopBy;
    const struct {
        const char *name;
        TStopBy how;
        std::function<void()> start;
    } cases[] = {
        {"add, Esc", TStopBy::Esc,
         [&] {
             prompt_->AnswerOpenFiles({big});
             Run("Menu_AddAttachments");
         }},
        {"export, Esc", TStopBy::Esc,
         [&] {
             Select({"stored.bin"});
             prompt_->AnswerFolder(exportDir);
             Run("Menu_ExportAttachments");
         }},
        {"export, Cancel clicked", TStopBy::CancelClick,
         [&] {
             Select({"stored.bin"});
             prompt_->AnswerFolder(exportDir);
             Run("Menu_ExportAttachments");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool stopped = false, heldAfterStop = false;
        QTimer poll;
        poll.setInterval(5);
        // Runs in the event loop of the long call. It tries again at each tick until the dialog is
        // there and has been stopped, and then does its work once, as stopped guards against a
        // second round.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (stopped || !qmapptest::StopLongCall(*form_, c.how, heldAfterStop)) return;
            stopped = true;
            // The user clicks another item and types while the call ends.
            const QPoint at =
                tree->viewport()->mapTo(form_.get(), tree->visualItemRect(other).center());
            // Sent to the window and not straight to the tree, so the events pass through Qt's
            // modal check like real input. Sent directly to the widget they would get past the
            // dialog that the test relies on.
            QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::keyClick(form_->windowHandle(), Qt::Key_X);
        });
        poll.start();
        // Returns when the call has ended, so the timer does its work inside this line.
        c.start();
        poll.stop();
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(heldAfterStop);
        EXPECT_EQ(current, form_->Outline().CurrentItem());
        EXPECT_EQ(noteText, note->toPlainText());
        EXPECT_FALSE(note->isReadOnly());
        EXPECT_FALSE(form_->Session().ViewOnly);
        EXPECT_FALSE(form_->Session().LibraryBusy);
        EXPECT_TRUE(Messages().empty()) << Messages().back().Text.toStdString();
        // Holds for the export cases too, since the stopped add is the first case and must have
        // left no entry.
        EXPECT_EQ(QByteArray("<missing>"), Stored("big.bin"));
        EXPECT_EQ(nullptr, Row("big.bin"));
        // Hidden files are listed as well, so a partly written target under a temporary name would
        // be found.
        EXPECT_TRUE(QDir(exportDir)
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
        EXPECT_TRUE(tmp.Empty());
    }

    // Left alone, the same calls go through whole.
    prompt_->AnswerOpenFiles({big});
    Run("Menu_AddAttachments");
    EXPECT_TRUE(Stored("big.bin") == bytes);
    Select({"stored.bin"});
    prompt_->AnswerFolder(exportDir);
    Run("Menu_ExportAttachments");
    EXPECT_TRUE(ReadAll(QDir(exportDir).filePath("stored.bin")) == bytes);
    EXPECT_TRUE(tmp.Empty());
}

// The enabling of the commands that need a selected file, which the window's
// table cannot reach (it has no files).
TEST_F(AttachmentsTest, SelectionCommandsFollowTheSelection) {
    Store(QStringLiteral("a.txt"), "a");
    ASSERT_NO_FATAL_FAILURE(Open());
    // Enabling is worked out in IdleUpdate(), so it is called before each look; otherwise the
    // state from before the last selection would be read.
    auto enabled = [&](const char *id) {
        form_->IdleUpdate();
        return form_->Command(QString::fromLatin1(id))->isEnabled();
    };
    EXPECT_TRUE(enabled("Menu_SelectAllFiles"));
    EXPECT_FALSE(enabled("Menu_ExportAttachments"));
    Select({"a.txt"});
    for (const char *id :
         {"Menu_RenameAttachment", "Menu_DeleteAttachments", "Menu_AttachmentComment",
          "Menu_ExportAttachments", "Menu_OpenAttachmentsDefault", "Menu_OpenWithEditor"})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled("Menu_UndeleteAttachments")); // one selected, not removed
    EXPECT_EQ(QStringLiteral("Open/Edit"), form_->Command("Menu_OpenAttachments")->text());
    ASSERT_NO_FATAL_FAILURE(Open(true));
    Select({"a.txt"});
    // Reading is still possible in a read-only document: export stays enabled while renaming does
    // not, and the caption changes from Edit to View.
    EXPECT_FALSE(enabled("Menu_RenameAttachment"));
    EXPECT_TRUE(enabled("Menu_ExportAttachments"));
    EXPECT_EQ(QStringLiteral("Open/View"), form_->Command("Menu_OpenAttachments")->text());
}

// Files from the file manager dropped on the outline: onto the item under the
// pointer, except a single document, which opens.
TEST_F(AttachmentsTest, ShellDropsOnTheOutline) {
    // Two documents, because the number of files dropped decides what happens: several are
    // attached, a single one is opened.
    const QString one = Path(QStringLiteral("one.qmf")), notes = Path(QStringLiteral("notes.qmf"));
    ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, one));
    ASSERT_NO_FATAL_FAILURE(MakeDocument(dll_, notes, {"0c00"}));
    // Sends the enter and drop events by hand to the viewport at the centre of the current item.
    // No real drag is running, so acceptance is checked after each event instead of being enforced
    // by Qt.
    auto drop = [&](const QStringList &files) {
        QTreeWidget *tree = form_->Outline().Tree();
        QTreeWidgetItem *target = form_->Outline().CurrentItem();
        const QPoint at = tree->visualItemRect(target).center();
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    };
    ASSERT_NO_FATAL_FAILURE(Open(true));
    // Shown so that the rows are laid out and the drop position falls on the item. Open() makes a
    // new window, so this is repeated after each one.
    form_->show();
    drop({one, notes});
    EXPECT_EQ(QStringLiteral("Can not modify the Readonly document !"), Messages().back().Text);
    EXPECT_EQ(TMsgIcon::Error, Messages().back().Icon);

    ASSERT_NO_FATAL_FAILURE(Open(false));
    form_->show();
    drop({one, notes}); // two documents are files to attach
    EXPECT_EQ(QStringList({"one.qmf", "notes.qmf"}), Names(List()));
    EXPECT_EQ(ReadAll(one), Stored("one.qmf"));

    // The documents attached above left the open one modified, so opening another first asks about
    // saving.
    prompt_->AnswerMessage(TMsgResult::No); // the open one is modified: not saved
    drop({notes});                          // one document opens
    EXPECT_EQ(QFileInfo(notes).absoluteFilePath(),
              QFileInfo(form_->Session().Path()).absoluteFilePath());
}

// A drag of files that enters the outline over empty space is taken, so that
// its moves keep coming: moved onto a row and dropped, it attaches there.
TEST_F(AttachmentsTest, ShellDragEnteringOverEmptyOutlineSpaceStillDropsOnARow) {
    const QString file = Path(QStringLiteral("dropped.txt"));
    WriteFile(file, "dropped words");
    ASSERT_NO_FATAL_FAILURE(Open());
    form_->show();
    QTreeWidget *tree = form_->Outline().Tree();
    QTreeWidgetItem *row = form_->Outline().CurrentItem();
    // Five pixels above the lower edge of the view, below the last row. The two assertions that
    // follow make sure that one point is really empty and the other lies on the item.
    const QPoint empty(5, tree->viewport()->height() - 5),
        onRow = tree->visualItemRect(row).center();
    ASSERT_EQ(nullptr, tree->itemAt(empty));
    ASSERT_EQ(row, tree->itemAt(onRow));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(empty, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    // In a real drag Qt sends no further moves to a widget that ignored the enter event, so
    // refusing it here would make the row below unreachable.
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(onRow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent dropped(onRow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_EQ(QStringList({"dropped.txt"}), Names(List()));
    EXPECT_EQ(QByteArray("dropped words"), Stored(QStringLiteral("dropped.txt")));
}

// The list style hides the header and the other columns without removing them, so going back to
// the details style must bring them back with the rows unchanged.
TEST_F(AttachmentsTest, ViewStylesAndColumnOrderFollowTheOptions) {
    Store(QStringLiteral("a.txt"), "a");
    ASSERT_NO_FATAL_FAILURE(Open());
    Run("Menu_ViewStyleList");
    EXPECT_EQ(2, form_->Options().ListView.ViewStyle);
    EXPECT_TRUE(List()->isHeaderHidden());
    EXPECT_TRUE(List()->isColumnHidden(colSize));
    // The check marks are refreshed by the idle update, not by the command itself.
    form_->IdleUpdate();
    EXPECT_TRUE(form_->Command("Menu_ViewStyleList")->isChecked());
    EXPECT_FALSE(form_->Command("Menu_ViewStyleDetails")->isChecked());
    Run("Menu_ViewStyleDetails");
    EXPECT_FALSE(List()->isHeaderHidden());
    EXPECT_FALSE(List()->isColumnHidden(colLinkTo));
    EXPECT_EQ(1, List()->topLevelItemCount());

    // A dragged column is stored by identifier; applying the options puts it back.
    List()->header()->moveSection(List()->header()->visualIndex(colType), 1);
    // A copy of the order with the type column second. The next move changes the stored list, and
    // the copy is put back later as if read from the settings.
    const QList<int> ids = form_->Options().ListView.ColumnIDs;
    ASSERT_EQ(kAttachmentColumnCount, ids.size());
    EXPECT_EQ(colName, ids[0]);
    EXPECT_EQ(colType, ids[1]);
    List()->header()->moveSection(1, 5); // moved on, and stored again
    EXPECT_EQ(colType, form_->Options().ListView.ColumnIDs[5]);
    form_->Options().ListView.ColumnIDs = ids; // as read from the settings
    A().ApplyOptions();
    // The column stood at position 5 before the options were applied, so position 1 can only come
    // from the restored list.
    EXPECT_EQ(1, List()->header()->visualIndex(colType));
}

// The associated program comes from the desktop's own lists: the default of
// the file's type, its Exec line with the field codes filled.
TEST_F(AttachmentsTest, LauncherFindsTheDesktopEntryOfTheType) {
    const QStringList vars{"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    // The environment belongs to the whole process, so the old values are kept and put back. A
    // null array marks a variable that was not set, which differs from one set to an empty text.
    QList<QByteArray> saved;
    for (const QString &v : vars)
        saved.push_back(qgetenv(v.toLatin1()));
    for (const QString &v : vars)
        qputenv(v.toLatin1(), Path(v).toUtf8());
    // The MIME database itself stays where the system keeps it.
    qputenv("XDG_DATA_DIRS", (Path("XDG_DATA_DIRS") + ":/usr/local/share:/usr/share").toUtf8());
    ASSERT_TRUE(QDir().mkpath(Path("XDG_DATA_HOME/applications")));
    ASSERT_TRUE(QDir().mkpath(Path("XDG_CONFIG_HOME")));
    // The entry tests several rules at once: %U becomes the file as a URL, %i disappears as there
    // is no icon, a quoted argument stays in one piece, and the Exec line of the later group is
    // not used.
    WriteFile(Path("XDG_DATA_HOME/applications/myedit.desktop"),
              "[Desktop Entry]\nType=Application\nName=My editor\n"
              "Exec=myedit --flag %U \"quoted arg\" %i\n[Desktop Action x]\nExec=wrong\n");
    // The first default names an entry that does not exist, so the next one is taken. The added
    // association must not win over the defaults.
    WriteFile(Path("XDG_CONFIG_HOME/mimeapps.list"),
              "[Added Associations]\ntext/plain=other.desktop;\n"
              "[Default Applications]\ntext/plain=missing.desktop;myedit.desktop;\n");
    const TLaunchCommand c = TProgramLauncher::DesktopEntryCommand("/tmp/x y.txt");
    const TLaunchCommand none = TProgramLauncher::DesktopEntryCommand("/tmp/x.qqqzzz");
    // The environment is restored before anything is checked, so a failing check cannot leave the
    // changed values to other tests.
    for (qsizetype i = 0; i < vars.size(); ++i)
        saved[i].isNull() ? qunsetenv(vars[i].toLatin1()) : qputenv(vars[i].toLatin1(), saved[i]);
    EXPECT_EQ(QStringLiteral("myedit"), c.Program);
    EXPECT_EQ(QStringList({"--flag", "file:///tmp/x%20y.txt", "quoted arg"}), c.Arguments);
    EXPECT_TRUE(none.Program.isEmpty());
    // Inside quotes a blank does not split and a backslash keeps the quote that follows it, so the
    // second argument is c"d.
    EXPECT_EQ(QStringList({"a b", "c\"d", "e"}),
              TProgramLauncher::SplitExec("\"a b\" \"c\\\"d\" e"));
}
