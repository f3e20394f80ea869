// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that pick an item's web page and fill the album template.
#include <gtest/gtest.h>

#include "web_page_rules.h"

using namespace WebPageRules;

TEST(WebPageRulesTest, PatternsMatchNamesWithWildcardsAndFoldedLetters) {
    struct Case {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"*.htm*", "index.html", true},
        {"*.htm*", "INDEX.HTM", true},
        {"*.html", "index.htm", false},
        {"index.???", "Index.Htm", true},
        {"index.???", "index.html", false},
        {"*", "", true},
        {"?", "", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*.jpg", "photo.jpg.txt", false},
        {"*.jpg", "/home/u/Photo.JPG", true}, // a shortcut's target path
        {"page", "pagex", false},
        {"ä*", "Ä.html", false}, // only a-z fold
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.match, PatternMatches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)))
            << c.pattern << " / " << c.name;
}

TEST(WebPageRulesTest, AlbumPicturesByLoweredExtension) {
    EXPECT_TRUE(IsAlbumPicture(QStringLiteral("A.JPG")));
    EXPECT_TRUE(IsAlbumPicture(QStringLiteral("b.Png")));
    EXPECT_TRUE(IsAlbumPicture(QStringLiteral("c.gif")));
    EXPECT_FALSE(IsAlbumPicture(QStringLiteral("d.jpeg")));
    // A bare "jpg" has no dot and so no extension to compare.
    EXPECT_FALSE(IsAlbumPicture(QStringLiteral("jpg")));
    EXPECT_TRUE(IsHtmlPage(QStringLiteral("x.HTM")));
    EXPECT_FALSE(IsHtmlPage(QStringLiteral("x.mht")));
}

TEST(WebPageRulesTest, AlbumTemplateFillsEveryPlaceholderAsText) {
    TAlbumPicture p;
    p.FilePath = QStringLiteral("/tmp/b/A.JPG");
    p.FileName = QStringLiteral("A.JPG");
    // The title holds markup and the name of another placeholder, so the result shows whether
    // inserted text is escaped and whether it is scanned again.
    p.Title = QStringLiteral("<script>alert(1)</script> %PICTUREHINT%");
    p.Hint = AlbumHint(QStringLiteral("sunny & warm"), QStringLiteral("1/2/03"));
    const QString page = FillAlbumTemplate(
        QStringLiteral("<img src=\"%PICTUREFILEPATH%\"><h1>%PICTURETITLE%</h1>%PICTURETITLE%"
                       "<p>%PICTUREHINT%</p>%PICTUREFILENAME%%picturehint%"),
        p);
    // The %PICTUREHINT% that came in with the title stays as it is, while the one in the template
    // is filled. The lower-case %picturehint% also stays, since placeholder names match by exact
    // case.
    EXPECT_EQ(QStringLiteral("<img src=\"/tmp/b/A.JPG\"><h1>&lt;script&gt;alert(1)&lt;/script&gt; "
                             "%PICTUREHINT%</h1>&lt;script&gt;alert(1)&lt;/script&gt; %PICTUREHINT%"
                             "<p>sunny &amp; warm  [1/2/03]</p>A.JPG%picturehint%"),
              page);

    // Without a title the file name takes its place.
    p.Title.clear();
    EXPECT_EQ(QStringLiteral("A.JPG"), FillAlbumTemplate(QStringLiteral("%PICTURETITLE%"), p));
    // With no hint text, the two blanks before the bracket are left out too.
    EXPECT_EQ(QStringLiteral("[]"), AlbumHint(QString(), QString()));
}
