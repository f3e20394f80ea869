// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's own widgets: the outline's tree control, the error dialog, the
// about box, the status messages and the toolbar glyphs.
#include "app_test_support.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>

#include <vector>

#include "about_box.h"
#include "app_icons.h"
#include "err_msg_form.h"
#include "hint_line.h"
#include "my_exception.h"
#include "my_tree_view.h"
#include "status_panel.h"

using qmapptest::AppTest;

namespace {

// Sends a press and its release straight to the target, without the event queue, so a handler has
// already run when the call returns. The point is in the target's own coordinates; for a tree the
// target must be the viewport, as that is what item rectangles refer to.
void Press(QWidget *target, QPoint at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(target->mapToGlobal(at)),
                      button, button, modifiers);
    QCoreApplication::sendEvent(target, &press);
    // After a release no button is held any more, so the set of held buttons is empty here, while
    // the press names its button as held.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(target->mapToGlobal(at)),
                        button, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(target, &release);
}

struct TreeFixture {
    TMyTreeView tree;
    // Both items belong to the tree they were created with and are deleted by it.
    QTreeWidgetItem *first, *second;
    TreeFixture() {
        tree.setColumnCount(1);
        first = new QTreeWidgetItem(&tree, {"first"});
        second = new QTreeWidgetItem(&tree, {"second"});
        tree.resize(200, 200);
        tree.show();
        // The tree has to be shown and laid out before visualItemRect gives usable positions for
        // At.
        QCoreApplication::processEvents();
    }
    QPoint At(QTreeWidgetItem *item) { return tree.visualItemRect(item).center(); }
};

} // namespace

TEST(MyTreeView, AHandlerThatRefusesThePressKeepsTheSelection) {
    TreeFixture f;
    f.tree.setCurrentItem(f.first);
    int calls = 0;
    TShiftState shift = 0;
    QPoint seen;
    // The permission arrives as true and is a reference, so a handler refuses by clearing it. The
    // second item is pressed, and because of the refusal the first one must still be current.
    f.tree._OnLButtonDown = [&](TMyTreeView *sender, TShiftState s, int x, int y, bool &allow) {
        EXPECT_EQ(&f.tree, sender);
        EXPECT_TRUE(allow);
        ++calls;
        shift = s;
        seen = QPoint(x, y);
        allow = false;
    };
    QPoint at = f.At(f.second);
    Press(f.tree.viewport(), at, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(unsigned(ssShift | ssLeft), shift); // Alt is never reported
    // The handler gets the position in viewport coordinates, the same ones the press was sent
    // with.
    EXPECT_EQ(at, seen);
    EXPECT_EQ(f.first, f.tree.currentItem());
}

TEST(MyTreeView, WithoutAHandlerOrWhenAllowedThePressSelects) {
    TreeFixture f;
    f.tree.setCurrentItem(f.first);
    Press(f.tree.viewport(), f.At(f.second), Qt::LeftButton);
    EXPECT_EQ(f.second, f.tree.currentItem());

    int calls = 0;
    // This handler leaves the permission as it came, which counts as consent: it is called once
    // and the selection still moves back to the first item.
    f.tree._OnLButtonDown = [&](TMyTreeView *, TShiftState, int, int, bool &) { ++calls; };
    Press(f.tree.viewport(), f.At(f.first), Qt::LeftButton);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(f.first, f.tree.currentItem());
}

// The two buttons have separate handlers, and a right press must not reach the left one. Refusing
// works the same way for both: the first item stays current although the second was pressed.
TEST(MyTreeView, RightPressGoesToItsOwnHandler) {
    TreeFixture f;
    f.tree.setCurrentItem(f.first);
    int left = 0, right = 0;
    TShiftState shift = 0;
    f.tree._OnLButtonDown = [&](TMyTreeView *, TShiftState, int, int, bool &) { ++left; };
    f.tree._OnRButtonDown = [&](TMyTreeView *, TShiftState s, int, int, bool &allow) {
        ++right;
        shift = s;
        allow = false;
    };
    Press(f.tree.viewport(), f.At(f.second), Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(0, left);
    EXPECT_EQ(1, right);
    EXPECT_EQ(unsigned(ssCtrl | ssRight), shift);
    EXPECT_EQ(f.first, f.tree.currentItem());
}

TEST(ErrMsgForm, DetailsToggleFlipsTheOptionAndTheView) {
    TLibraryError e{"TStructStorage.BadHeader", "The header is damaged.", "TStructStorage::load()",
                    "Offset = 0", ""};
    // The dialog writes the user's choice back into this variable, so it must outlive the dialog.
    // Two clicks take it from false to true and back to false.
    bool details = false;
    TDlgBox_ErrMsgForm dlg(e, details);
    EXPECT_EQ(QStringLiteral("The header is damaged."), dlg.Label_Msg->text());
    EXPECT_EQ(TDlgBox_ErrMsgForm::PlainHeight, dlg.height());
    EXPECT_EQ(QStringLiteral("&More >>"), dlg.Btn_Details->text());
    // The dialog is never shown in this test, so isVisible would be false in both states. isHidden
    // tells whether the memo itself was hidden.
    EXPECT_TRUE(dlg.Memo1->isHidden());
    // The memo is filled from the start, while still hidden, so the toggle only has to change the
    // view.
    EXPECT_EQ(TDlgBox_ErrMsgForm::MemoLines(e).join('\n'), dlg.Memo1->toPlainText());
    EXPECT_EQ(QPlainTextEdit::NoWrap, dlg.Memo1->lineWrapMode());
    EXPECT_TRUE(dlg.Memo1->isReadOnly());
    EXPECT_EQ(QStringLiteral("&Support ..."), dlg.Btn_TechSupport->text());

    dlg.Btn_Details->click();
    EXPECT_TRUE(details);
    EXPECT_EQ(TDlgBox_ErrMsgForm::DetailsHeight, dlg.height());
    EXPECT_EQ(QStringLiteral("&Less <<"), dlg.Btn_Details->text());
    EXPECT_FALSE(dlg.Memo1->isHidden());
    dlg.Btn_Details->click();
    EXPECT_FALSE(details);
    EXPECT_EQ(TDlgBox_ErrMsgForm::PlainHeight, dlg.height());

    bool supported = false;
    dlg.OnTechSupport = [&] { supported = true; };
    dlg.Btn_TechSupport->click();
    EXPECT_TRUE(supported);
}

class AboutBoxTest : public AppTest {};

// The path points to a file that was not written. The box must still open with its texts in place,
// and only the acknowledgements stay empty.
TEST_F(AboutBoxTest, OpensWithoutTheAcknowledgementFile) {
    TDlgBox_About box(nullptr, Path("acknowledgment.txt"));
    EXPECT_EQ(QStringLiteral("About Quillmark"), box.windowTitle());
    EXPECT_EQ(QSize(298, 301), box.size());
    EXPECT_EQ(QStringLiteral("Quillmark"), box.ProductName->text());
    EXPECT_EQ(QStringLiteral("Version 1.51"), box.Label_Version->text());
    EXPECT_EQ(QString(), box.RxRichEdit1->toPlainText());
    EXPECT_EQ(QStringLiteral("&Close"), box.OKButton->text());
    EXPECT_EQ(100, box.Timer1->interval());
}

TEST_F(AboutBoxTest, ShowsTheAcknowledgementsWithTheirLinks) {
    // The sample mixes the three link forms with characters that mean something in HTML. The angle
    // brackets and the ampersand must be escaped on the way in, or they would be missing from the
    // plain text checked below.
    WriteFile(Path("acknowledgment.txt"),
              "Qt - https://www.qt.io/.\nzlib <see www.zlib.net> & friends\nmail: mailto:a@b.org");
    TDlgBox_About box(nullptr, Path("acknowledgment.txt"));
    QString text = box.RxRichEdit1->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Qt - https://www.qt.io/.")));
    EXPECT_TRUE(text.contains(QStringLiteral("zlib <see www.zlib.net> & friends")));
    QString html = box.RxRichEdit1->toHtml();
    EXPECT_TRUE(
        html.contains(QStringLiteral("href=\"https://www.qt.io/\""))); // the full stop stays text
    // The link keeps the address as written, without a scheme, and the closing angle bracket is
    // not taken into it.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"www.zlib.net\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"mailto:a@b.org\"")));

    QStringList opened;
    box.OnOpenLink = [&](const QString &url) { opened << url; };
    emit box.RxRichEdit1->anchorClicked(QUrl(QStringLiteral("www.zlib.net")));
    EXPECT_EQ(QStringList({"http://www.zlib.net"}), opened);
}

// The acknowledgements that ship with the program state its licences first.
TEST_F(AboutBoxTest, TheShippedAcknowledgementsNameTheLicences) {
    TDlgBox_About box(nullptr, QStringLiteral(QM_TEST_DATA_DIR "/acknowledgment.txt"));
    const QString text = box.RxRichEdit1->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Quillmark is free software")))
        << text.toStdString();
    for (const char *named : {"GPL-3.0-or-later", "MIT license", "qbx library"})
        EXPECT_TRUE(text.contains(QLatin1String(named))) << named;
    EXPECT_TRUE(box.RxRichEdit1->toHtml().contains(
        QStringLiteral("href=\"https://www.gnu.org/licenses/gpl-3.0.html\"")));
}

TEST_F(AboutBoxTest, LinksLightUpUnderThePointerAndRunTheirCommands) {
    TDlgBox_About box(nullptr, QString());
    // The labels need their final places before positions on them can be mapped to the screen.
    box.show();
    QCoreApplication::processEvents();
    QLabel *web = box.Label_WebSite;
    // Colour, bold and underline are compared as one value, so a link that changes or restores
    // only some of them fails.
    auto style = [](QLabel *l) {
        return std::make_tuple(l->palette().color(QPalette::WindowText), l->font().bold(),
                               l->font().underline());
    };
    const auto hot = std::make_tuple(QColor(128, 0, 0), true, true);
    const auto plain = std::make_tuple(QColor(0, 0, 128), false, false);
    EXPECT_EQ(plain, style(web));
    // The position is given in screen coordinates and passed in directly, so the test does not
    // move the real pointer.
    box.UpdateLinkHover(web->mapToGlobal(QPoint(2, 2)));
    EXPECT_EQ(hot, style(web));
    EXPECT_EQ(plain, style(box.Label_Email));
    // A label's own pixels end at width - 1 and height - 1, so the area that lights up reaches one
    // pixel further right and down. At width + 1 the link goes plain again.
    box.UpdateLinkHover(
        web->mapToGlobal(QPoint(web->width(), web->height()))); // the edge is inside
    EXPECT_EQ(hot, style(web));
    box.UpdateLinkHover(web->mapToGlobal(QPoint(web->width() + 1, web->height())));
    EXPECT_EQ(plain, style(web));

    int site = 0, mail = 0;
    box.OnWebSite = [&] { ++site; };
    box.OnEmail = [&] { ++mail; };
    // A press on one label must run that label's command alone, hence both counters are checked.
    Press(box.Label_Email, QPoint(3, 3), Qt::LeftButton);
    EXPECT_EQ(0, site);
    EXPECT_EQ(1, mail);
}

TEST_F(AboutBoxTest, TheAboutCommandShowsTheBoxThroughThePromptService) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    QString caption;
    // The answer has to be queued before the command is triggered, because the box is answered
    // while the trigger call is still running. The callback also gives the test its one chance to
    // read the dialog.
    prompt_->AnswerDialog([&](QDialog &dlg) {
        caption = dlg.windowTitle();
        return int(QDialog::Accepted);
    });
    form->Command("Menu_About")->trigger();
    EXPECT_EQ(QStringLiteral("About Quillmark"), caption);
    ASSERT_EQ(1u, prompt_->RecordsOf(TPromptKind::Dialog).size());
    // The record of a dialog carries its class name as text, not its caption.
    EXPECT_EQ(QStringLiteral("TDlgBox_About"), prompt_->Records()[0].Text);
}

class FrameTest : public AppTest {};

TEST_F(FrameTest, AutoHintLineShowsAndClearsItsMessage) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    form->SetHintLine(QStringLiteral("before"), false, false);
    {
        // The message lasts as long as this object: the constructor remembers the old text, shows
        // the new one and sets the wait cursor, and leaving the block undoes the cursor and clears
        // the line.
        TAutoHintLine hint(*form, QStringLiteral("Loading file ..."), true, false);
        // The remembered text is the line as shown, with the two blanks in front.
        EXPECT_EQ(QStringLiteral("  before"), hint.PreviousText());
        EXPECT_EQ(QStringLiteral("  Loading file ..."), form->HintLine());
        ASSERT_NE(nullptr, QApplication::overrideCursor());
        EXPECT_EQ(Qt::WaitCursor, QApplication::overrideCursor()->shape());
        EXPECT_FALSE(form->Session().ViewOnly);
        // Highlighted messages use the prompt-line colour (maroon by default).
        EXPECT_EQ(QColor(128, 0, 0),
                  W<TStatusPanel>(*form, "Panel_HintLine")->palette().color(QPalette::WindowText));
        // The text can be replaced during the object's life without creating a second one.
        hint.Message(QStringLiteral("Step 2"));
        EXPECT_EQ(QStringLiteral("  Step 2"), form->HintLine());
    }
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    // The line ends up empty; the remembered "before" is not put back.
    EXPECT_EQ(QString(), form->HintLine());
}

TEST_F(FrameTest, ToolbarGlyphsAreLoadedAndBadFilesReportedOnce) {
    // The glyph folder and its files must be in place before the window is started, since loading
    // happens during the start.
    QDir(dir_.path()).mkdir("glyphs");
    // Three states side by side; the bottom-left pixel gives the transparent colour.
    QImage bmp(48, 16, QImage::Format_RGB32);
    bmp.fill(QColor(255, 0, 0));
    QPainter p(&bmp);
    // Each state is 16 pixels wide and has its own colour: red for normal, green for disabled from
    // x = 16, blue for the third from x = 32. A colour seen later thus tells which part was used.
    p.fillRect(16, 0, 16, 16, QColor(0, 255, 0));
    p.fillRect(32, 0, 16, 16, QColor(0, 0, 255));
    // The painter has to let go of the image before its pixels are set directly and it is saved.
    p.end();
    bmp.setPixel(0, 15, qRgb(255, 0, 255));
    // A second pixel in the key colour, beside the corner that defines it, shows that the colour
    // is cleared elsewhere too and not just at the sampled point.
    bmp.setPixel(1, 15, qRgb(255, 0, 255));
    ASSERT_TRUE(bmp.save(Path("glyphs/new_32x16.bmp"), "BMP"));
    WriteFile(Path("glyphs/save_32x16.bmp"), "not a bitmap");
    WriteFile(Path("glyphs/close_32x16.bmp"), "BM broken");

    std::unique_ptr<TMainForm> form = StartSecondTime();
    auto messages = prompt_->RecordsOf(TPromptKind::Message);
    // Two files are unreadable, yet a single message covers both.
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(QStringLiteral("Error occurs while loading toolbar glyphs."), messages[0].Text);
    EXPECT_EQ(TMsgIcon::Information, messages[0].Icon);

    QImage normal = form->Button("Menu_NewDoc")->icon().pixmap(16, 16).toImage();
    // The middle of the glyph lies clear of the key-coloured pixels, so it shows the plain colour
    // of the state.
    EXPECT_EQ(QColor(255, 0, 0), normal.pixelColor(8, 8));
    EXPECT_EQ(0, normal.pixelColor(1, 15).alpha());
    QImage disabled = form->Button("Menu_NewDoc")->icon().pixmap(16, 16, QIcon::Disabled).toImage();
    EXPECT_EQ(QColor(0, 255, 0), disabled.pixelColor(8, 8));
}

TEST_F(FrameTest, NoGlyphFilesNoMessage) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    EXPECT_TRUE(prompt_->Records().empty());
    // Without glyph files the button still has an icon, so their absence counts as normal and is
    // not reported.
    EXPECT_FALSE(form->Button("Menu_NewDoc")->icon().isNull());
}

namespace {

// An object whose event handler fails, as a command handler might.
class Failing : public QObject {
  public:
    // Only the user event throws; other events, such as those Qt sends by itself, take the usual
    // path.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw EMyLocaleException("T.X", "Raised in an event handler", "", "", "");
        return QObject::event(e);
    }
};

} // namespace

TEST_F(FrameTest, WhatEscapesAnEventHandlerIsShownAndTheLoopGoesOn) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    Failing failing;
    QEvent e(QEvent::User);
    // Getting past this call at all shows that the exception was caught on its way out of the
    // handler. The event then counts as not handled, hence false.
    EXPECT_FALSE(QCoreApplication::sendEvent(&failing, &e));
    ASSERT_EQ(1u, prompt_->Records().size());
    // The user sees the message alone; the identity "T.X" is not part of the shown text.
    EXPECT_EQ(QStringLiteral("Raised in an event handler"), prompt_->Records()[0].Text);
    EXPECT_EQ(TMsgIcon::Error, prompt_->Records()[0].Icon);
}

TEST_F(FrameTest, WithoutATrayMinimizingKeepsTheWindowInTheTaskBar) {
    std::unique_ptr<TMainForm> form = StartSecondTime();
    // Whether there is a tray depends on the desktop running the test, so this can only be decided
    // at run time.
    if (form->TrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
    form->showNormal();
    // Pending window events are handled after each step, so that the next toggle and the checks
    // see the new state.
    QCoreApplication::processEvents();
    form->ToggleWindowVisible();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isMinimized());
    // Qt counts a minimized window as visible. A hidden one would fail here, and without a tray
    // the user could not bring it back.
    EXPECT_TRUE(form->isVisible());
    form->ToggleWindowVisible();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

// The editing glyphs are what they name: never the style's look-alikes that
// once stood in for them (a trash can for Cut, a page with a magnifier for
// Copy, a check mark for Paste), and every format glyph is there.
TEST(AppIcons, EditingGlyphsAreNotTheStylesLookAlikes) {
    QStyle *style = QApplication::style();
    const struct {
        // The name under which ToolIcon is asked for the glyph.
        const char *Role;
        std::vector<QStyle::StandardPixmap> Wrong;
    } cases[] = {
        {"cut", {QStyle::SP_TrashIcon, QStyle::SP_DialogDiscardButton}},
        {"copy", {QStyle::SP_FileDialogContentsView}},
        {"paste", {QStyle::SP_DialogApplyButton}},
    };
    for (const auto &c : cases) {
        // Glyph and look-alike are drawn at the same requested size, because images of different
        // sizes compare as unequal and would hide a match.
        const QImage glyph = AppIcons::ToolIcon(c.Role).pixmap(16, 16).toImage();
        // A missing glyph would differ from all the look-alikes and pass the loop below, so it has
        // to be ruled out first.
        ASSERT_FALSE(glyph.isNull()) << c.Role;
        for (QStyle::StandardPixmap wrong : c.Wrong)
            EXPECT_NE(style->standardIcon(wrong).pixmap(16, 16).toImage(), glyph) << c.Role;
    }
    // For the format glyphs only their presence is checked, not what they look like.
    for (const char *role : {"bold", "italic", "underline", "strikeout", "superscript", "subscript",
                             "alignleft", "aligncenter", "alignright"})
        EXPECT_FALSE(AppIcons::ToolIcon(role).pixmap(16, 16).toImage().isNull()) << role;
}
