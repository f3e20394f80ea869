// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// An HTML page written out with the attachments it references.
#include "app_test_support.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include "page_export.h"

using qmapptest::AppTest;

TEST(PageExportRefs, FindsReferencedAttachmentsOnly) {
    const QStringList names = {QStringLiteral("a.gif"),     QStringLiteral("b c.css"),
                               QStringLiteral("next.html"), QStringLiteral("back.png"),
                               QStringLiteral("R&D.jpg"),   QStringLiteral("note.rtf")};
    struct Case {
        const char *html;
        QStringList want;
    } cases[] = {
        {"<img src=\"a.gif\">", {"a.gif"}},
        {"<IMG SRC='a.gif'>", {"a.gif"}},
        {"<img src=a.gif alt=x>", {"a.gif"}},
        {"<link rel=stylesheet href=\"b%20c.css\">", {"b c.css"}},
        {"<a href=\"./next.html#top\">n</a>", {"next.html"}},
        {"<a href=\"next.html?x=1\">n</a>", {"next.html"}},
        {"<body background=\"back.png\">", {"back.png"}},
        {"<img src=\"R&amp;D.jpg\">", {"R&D.jpg"}},
        {"<img src=\"A.GIF\">", {"a.gif"}}, // names compare as the container does
        // Order of the page, each once; unknown and outside names are not attachments.
        {"<a href=next.html></a><img src=a.gif><img src=a.gif><img src=\"../a.gif\">"
         "<img src=\"/etc/passwd\"><img src=\"http://x/a.gif\">",
         {"next.html", "a.gif"}},
        // Comments and other attributes and text are not references.
        {"<!-- <img src=a.gif> --><p title=\"a.gif\">src=note.rtf</p><img data-src=a.gif>", {}},
        // A damaged page ends without a closing quote or bracket.
        {"<img src=\"a.gif", {"a.gif"}},
        {"<img src=", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, PageExport::ReferencedNames(QByteArray(c.html), names)) << c.html;
}

class PageExportTest : public AppTest {
  protected:
    TQBX_DllWrapper dll_{QM_TEST_LIBQBX};
};

// A page and its pictures land in the chosen folder, each under a name that
// stays one path component there, whatever the document calls them.
TEST_F(PageExportTest, WritesPageAndReferencesInsideTheFolder) {
    const QString docPath = Path(QStringLiteral("d.qmf"));
    WriteFile(docPath, QByteArray());
    QBX_DOC doc = dll_.qbx_open(docPath.toUtf8().constData(), 0, nullptr);
    ASSERT_NE(nullptr, doc);
    ASSERT_NE(nullptr, dll_.qbx_get_folder(doc, "\\I\\", 1));
    const QString body = Path(QStringLiteral("body"));
    // The container takes ".." as a file name: outside it would be the parent folder.
    const char *hostile = "..";
    WriteFile(body, QByteArray("<img src=\"pic.gif\"><img src=\"") + hostile + "\">");
    ASSERT_LE(0, dll_.qbx_import_file(doc, "\\I\\page.html", body.toUtf8().constData()));
    WriteFile(body, "GIF");
    ASSERT_LE(0, dll_.qbx_import_file(doc, "\\I\\pic.gif", body.toUtf8().constData()));
    ASSERT_LE(0, dll_.qbx_import_file(doc, "\\I\\..", body.toUtf8().constData()))
        << dll_.LastError().Msg;

    QTemporaryDir outer;
    const QString dir = outer.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QStringList names = {QStringLiteral("page.html"), QStringLiteral("pic.gif"),
                               QStringLiteral("..")};
    QStringList written;
    ASSERT_TRUE(PageExport::ExportPage(dll_, doc, QStringLiteral("\\I\\"),
                                       QStringLiteral("page.html"), names, dir, written));
    const QStringList want = {QDir(dir).filePath(QStringLiteral("page.html")),
                              QDir(dir).filePath(QStringLiteral("pic.gif")),
                              QDir(dir).filePath(QStringLiteral("_"))};
    EXPECT_EQ(want, written);
    for (const QString &w : written)
        EXPECT_EQ(QDir(dir).absolutePath(), QFileInfo(w).absolutePath()) << w.toStdString();
    // Nothing anywhere else below the outer folder.
    QStringList all;
    QDirIterator it(outer.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    EXPECT_EQ(3, all.size()) << all.join(' ').toStdString();

    // A referenced attachment that cannot be exported fails the page, and what
    // was already written is reported so that it can be deleted.
    WriteFile(body, "<img src=\"gone.gif\"><img src=\"pic.gif\">");
    ASSERT_LE(0, dll_.qbx_import_file(doc, "\\I\\p2.html", body.toUtf8().constData()));
    written.clear();
    EXPECT_FALSE(PageExport::ExportPage(
        dll_, doc, QStringLiteral("\\I\\"), QStringLiteral("p2.html"),
        {QStringLiteral("p2.html"), QStringLiteral("gone.gif"), QStringLiteral("pic.gif")}, dir,
        written));
    EXPECT_EQ(QStringList{QDir(dir).filePath(QStringLiteral("p2.html"))}, written);
    EXPECT_TRUE(dll_.qbx_close(doc));
}
